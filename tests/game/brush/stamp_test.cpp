#include "game/brush/stamp.h"

#include <gtest/gtest.h>

#include <random>

#include "../../../bench/reference_stamp.h"
#include "engine/core/texture.h"
#include "game/brush/test_mask.h"

namespace tinto {
namespace {

// A soft 95 x 85 brush: an ellipse whose alpha falls off toward the rim, so some pixels are at or
// below 0.1 and do not count.
Texture softBrush() {
  Texture b(95, 85);
  for (int y = 0; y < 85; ++y)
    for (int x = 0; x < 95; ++x) {
      const float dx = (static_cast<float>(x) - 47) / 47.5f, dy = (static_cast<float>(y) - 42) / 42.5f;
      const float d = std::sqrt(dx * dx + dy * dy);
      b.setPixel(x, y, {255, 255, 255, static_cast<std::uint8_t>(255 * std::clamp(1.2f - d, 0.0f, 1.0f))});
    }
  return b;
}

TEST(Stamp, MatchesTheStraightforwardStampPixelForPixelAcrossTheEdges) {
  const Texture brush = softBrush();
  const Footprint fp = Footprint::of(brush);
  for (bool erase : {true, false}) {
    Texture fast(300, 200), slow(300, 200);
    std::mt19937 rng(erase ? 7 : 8);
    for (std::size_t i = 0; i < fast.pixels().size(); ++i) {  // a patchy layer: some pixels clear already
      const Color32 c{static_cast<std::uint8_t>(rng() % 256), 90, 200, static_cast<std::uint8_t>(rng() % 3 ? 255 : 0)};
      fast.pixels()[i] = slow.pixels()[i] = c;
    }
    std::vector<Color32> uploaded;
    // A random stroke that wanders over every edge, wrapping around them.
    int col = 250, row = 150, total = 0;
    for (int k = 0; k < 200; ++k) {
      col += static_cast<int>(rng() % 61) - 30;
      row += static_cast<int>(rng() % 61) - 30;
      const int a = stampFootprint(fast, fp, col, row, erase);
      const int b = referenceStamp(slow, brush, col, row, erase, uploaded);
      ASSERT_EQ(a, b) << "stamp " << k << " at " << col << ", " << row;
      total += a;
    }
    EXPECT_GT(total, 1000);
    EXPECT_EQ(fast.pixels(), slow.pixels());
  }
}

TEST(Stamp, MarksOnlyTheRectangleItTouched) {
  const Texture brush = softBrush();
  const Footprint fp = Footprint::of(brush);
  Texture layer(1024, 768);
  layer.apply();
  stampFootprint(layer, fp, 100, 200, true);
  layer.apply();
  const IntRect r = layer.lastUpload();
  EXPECT_GE(r.x0, 100);
  EXPECT_LE(r.x1, 195);
  EXPECT_GE(r.y0, 200);
  EXPECT_LE(r.y1, 285);
  EXPECT_GT(r.width() * r.height(), 0);
}

}  // namespace
}  // namespace tinto
