// A frame and an unload cost time in proportion to the objects in the scene: four times the roots
// cost about four times as long, never the sixteen times of work that grows with their square.
// Each figure is the best of a few tries, so a busy machine slows both counts alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/graphics/sprite.h"
#include "engine/render/render.h"
#include "support/harness.h"

namespace tinto {
namespace {

struct Costs {
  double frame = 1e9, unload = 1e9;  // seconds, the best of the tries
};

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

Costs costsOf(int roots) {
  Costs best;
  for (int attempt = 0; attempt < 3; ++attempt) {
    testing::Harness h;
    testing::addMainCamera(h.engine.world(), {0, 0, -10})->orthographicSize = 540;
    for (int i = 0; i < roots; ++i) {
      GameObject* o = h.engine.world().createObject("O" + std::to_string(i));
      o->transform().setPosition({static_cast<float>(i % 1900 - 950), static_cast<float>(i / 1900 % 1000 - 500), 0});
      if (i % 10 == 0) o->addComponent<SpriteRenderer>()->size = {4, 4};
    }
    Framebuffer fb;
    h.frame();
    h.engine.renderer().renderScreen(h.engine.world(), fb);
    for (int f = 0; f < 3; ++f) {
      const auto t = std::chrono::steady_clock::now();
      h.frame();
      h.engine.renderer().renderScreen(h.engine.world(), fb);
      best.frame = std::min(best.frame, since(t));
    }
    const auto t = std::chrono::steady_clock::now();
    h.engine.world().unloadScene();
    best.unload = std::min(best.unload, since(t));
    EXPECT_EQ(h.engine.world().objectCount(), 0u);
  }
  return best;
}

TEST(WorldScale, AFrameAndAnUnloadGrowInProportionToTheRoots) {
  const Costs small = costsOf(20000), large = costsOf(80000);
  EXPECT_LT(large.frame / small.frame, 8) << small.frame << " s at 20k roots, " << large.frame << " s at 80k";
  EXPECT_LT(large.unload / small.unload, 8) << small.unload << " s at 20k roots, " << large.unload << " s at 80k";
}

}  // namespace
}  // namespace tinto
