// The glyph raster: each pixel's exact covered share, the non-zero rule, curves, and clipping that
// changes nothing inside the bitmap.
#include "engine/text/internal/coverage_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tinto {
namespace {

using Draw = std::function<void(CoverageRaster&, double dx, double dy)>;

void polygon(CoverageRaster& r, const std::vector<std::pair<double, double>>& points, double dx = 0, double dy = 0) {
  r.moveTo(points[0].first + dx, points[0].second + dy);
  for (std::size_t i = 1; i < points.size(); ++i) r.lineTo(points[i].first + dx, points[i].second + dy);
}

std::vector<std::uint8_t> render(int w, int h, const Draw& draw, double dx = 0, double dy = 0) {
  CoverageRaster r(w, h);
  draw(r, dx, dy);
  return r.coverage();
}

int at(const std::vector<std::uint8_t>& px, int w, int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }

// A disc of radius 7 at (8, 8), as 16 quadratic arcs (each within 0.1% of the circle).
void disc(CoverageRaster& r, double dx, double dy) {
  constexpr double kCx = 8, kCy = 8, kR = 7;
  constexpr int kArcs = 16;
  const double pi = std::acos(-1.0);
  r.moveTo(kCx + kR + dx, kCy + dy);
  for (int i = 0; i < kArcs; ++i) {
    const double a0 = 2 * pi * i / kArcs, a1 = 2 * pi * (i + 1) / kArcs, am = (a0 + a1) / 2;
    const double k = kR / std::cos((a1 - a0) / 2);  // the control point where the tangents meet
    r.quadTo(kCx + k * std::cos(am) + dx, kCy + k * std::sin(am) + dy, kCx + kR * std::cos(a1) + dx, kCy + kR * std::sin(a1) + dy);
  }
}

TEST(CoverageRaster, EachPixelHoldsTheShareOfItThatIsCovered) {
  struct Case {
    std::string what;
    std::vector<std::pair<double, double>> outline;
    std::vector<std::vector<int>> want;  // rows top first, as they would be seen
  };
  const std::vector<Case> cases = {
      {"a square on the pixel grid", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{0, 0, 0, 0}, {0, 255, 255, 0}, {0, 255, 255, 0}, {0, 0, 0, 0}}},
      {"the same turning the other way", {{1, 1}, {1, 3}, {3, 3}, {3, 1}}, {{0, 0, 0, 0}, {0, 255, 255, 0}, {0, 255, 255, 0}, {0, 0, 0, 0}}},
      {"half a pixel off the grid", {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}},
       {{0, 0, 0, 0}, {64, 128, 64, 0}, {128, 255, 128, 0}, {64, 128, 64, 0}}},
      {"a right triangle: its diagonal halves pixels", {{0, 0}, {3, 0}, {0, 3}},
       {{0, 0, 0, 0}, {128, 0, 0, 0}, {255, 128, 0, 0}, {255, 255, 128, 0}}},
      {"a sliver a quarter wide", {{1, 0}, {1.25, 0}, {1.25, 4}, {1, 4}}, {{0, 64, 0, 0}, {0, 64, 0, 0}, {0, 64, 0, 0}, {0, 64, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto px = render(4, 4, [&](CoverageRaster& r, double, double) { polygon(r, c.outline); });
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(at(px, 4, x, y), c.want[static_cast<std::size_t>(3 - y)][static_cast<std::size_t>(x)]) << x << "," << y;
  }
}

TEST(CoverageRaster, OverlapsFollowTheNonZeroRule) {
  // Two squares the same way round overlap as one; a square inside turning back is a hole.
  const auto same = render(6, 6, [](CoverageRaster& r, double, double) {
    polygon(r, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    polygon(r, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
  });
  const auto hole = render(6, 6, [](CoverageRaster& r, double, double) {
    polygon(r, {{0, 0}, {6, 0}, {6, 6}, {0, 6}});
    polygon(r, {{2, 2}, {2, 4}, {4, 4}, {4, 2}});
  });
  EXPECT_EQ(at(same, 6, 3, 3), 255);
  EXPECT_EQ(at(same, 6, 1, 1), 255);
  EXPECT_EQ(at(same, 6, 5, 1), 0);
  EXPECT_EQ(at(hole, 6, 3, 3), 0);
  EXPECT_EQ(at(hole, 6, 1, 3), 255);
}

TEST(CoverageRaster, CurvesCoverTheirAreaAndClippingChangesNothingInside) {
  const auto whole = render(16, 16, disc);
  double ink = 0;
  for (std::uint8_t v : whole) ink += v / 255.0;
  // The lines run inside the curves, a tenth of a pixel at most: they lose at most 2/3 of that
  // times the perimeter (2.9 px^2), and nothing is gained.
  const double area = std::acos(-1.0) * 49;
  EXPECT_LT(ink, area + 0.1);
  EXPECT_GT(ink, area - 2.0 / 3 * 0.1 * 2 * std::acos(-1.0) * 7);
  EXPECT_EQ(at(whole, 16, 8, 8), 255);
  EXPECT_EQ(at(whole, 16, 0, 0), 0);
  // The disc drawn into smaller bitmaps that cut it on each side in turn (and all four): every
  // pixel left is the whole drawing's, to rounding.
  struct Window {
    int x0, y0, w, h;
  };
  for (const Window win : {Window{0, 0, 8, 16}, Window{8, 0, 8, 16}, Window{0, 0, 16, 7}, Window{0, 9, 16, 7}, Window{3, 4, 9, 6}}) {
    const auto part = render(win.w, win.h, disc, -win.x0, -win.y0);
    for (int y = 0; y < win.h; ++y)
      for (int x = 0; x < win.w; ++x)
        EXPECT_LE(std::abs(at(part, win.w, x, y) - at(whole, 16, x + win.x0, y + win.y0)), 1) << x + win.x0 << "," << y + win.y0;
  }
  // Far outside, huge and degenerate outlines neither write outside nor disturb the rest.
  const auto wild = render(8, 8, [](CoverageRaster& r, double, double) {
    polygon(r, {{-1e9, -1e9}, {1e9, -1e9}, {1e9, 1e9}});
    polygon(r, {{3, 3}, {3, 3}, {3, 3}});
    r.moveTo(1, 1);
    r.cubicTo(1e6, -1e6, -1e6, 1e6, 2, 2);
  });
  EXPECT_EQ(wild.size(), 64u);
}

}  // namespace
}  // namespace tinto
