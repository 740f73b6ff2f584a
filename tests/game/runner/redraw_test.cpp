// Drawing only what changed must give the pixels of drawing everything: the real game, played by
// the scripted player, drawn every frame by a renderer that redraws changes only (on three
// threads), and now and then checked against a renderer that draws the whole frame afresh (on one).
#include <gtest/gtest.h>

#include <sstream>

#include "engine/render/render.h"
#include "engine/runtime/engine.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

class Redraw : public ::testing::Test {
 protected:
  void SetUp() override {
    data = fs::temp_directory_path() / ("tinto-redraw-" + std::to_string(::getpid()));
    fs::remove_all(data);
    RunOptions o;
    o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
    o.dataDir = data;
    o.size = {640, 360};
    engine = makeGameEngine(o, err);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->loadSceneNow(0));
    whole.setRedrawChangesOnly(false);
    changes.setThreads(3);
  }
  void TearDown() override {
    engine.reset();
    fs::remove_all(data);
  }

  // Plays to `seconds`, drawing every frame from `drawFrom` on and checking every `every`th one
  // against a whole redraw. Returns the number of frames checked.
  int play(double seconds, double drawFrom, int every) {
    int checked = 0;
    for (; t <= toTicks(seconds); t += toTicks(1.0 / 60)) {
      player.beforeFrame(*engine);
      engine->frame(t);
      EXPECT_TRUE(engine->dataErrors().empty());
      if (toSeconds(t) < drawFrom) continue;
      changes.renderScreen(engine->world(), partial);
      if (++frames % every != 0) continue;
      whole.renderScreen(engine->world(), full);
      ++checked;
      EXPECT_EQ(partial.pixels, full.pixels) << "frame at " << toSeconds(t) << " s, scene " << engine->sceneIndex();
      if (partial.pixels != full.pixels) break;
    }
    return checked;
  }

  fs::path data;
  std::ostringstream err;
  std::unique_ptr<Engine> engine;
  AutoPlayer player{1};
  Renderer changes, whole;
  Framebuffer partial, full;
  Ticks t = 0;
  int frames = 0;
};

// The launch, the level select with its fade, a step's fly-in (a scale tween), the brush sliding
// in and the first strokes of rubbing (a picture painted every frame).
TEST_F(Redraw, TheFirstStepsOfALevelDrawTheSameAsWholeFrames) {
  EXPECT_GT(play(14, 0, 3), 200);
  EXPECT_EQ(engine->sceneIndex(), 2);
  EXPECT_LT(changes.lastStats().redrawnPixels, std::size_t{640} * 360) << "a stroke redraws part of the frame";
}

// The end of the level: the last strokes, the pieces gathering and the finish panel's particles.
TEST_F(Redraw, TheFinishPanelWithItsParticlesDrawsTheSameAsWholeFrames) {
  // Play to the finish without drawing, then draw from a little before it.
  for (; t <= toTicks(600) && !engine->find("Canvas/FinishPanel/BtnObj/NextBtn"); t += toTicks(1.0 / 60)) {
    player.beforeFrame(*engine);
    engine->frame(t);
  }
  ASSERT_NE(engine->find("Canvas/FinishPanel/BtnObj/NextBtn"), nullptr) << "the finish panel shows";
  const double at = toSeconds(t);
  EXPECT_GT(play(at + 3, at, 4), 40);
}

// A still screen redraws nothing at all.
TEST_F(Redraw, AStillScreenRedrawsNothing) {
  // The level select once its cover has faded and nothing moves (nobody presses anything).
  for (; t <= toTicks(3); t += toTicks(1.0 / 60)) engine->frame(t);
  ASSERT_EQ(engine->sceneIndex(), 1);
  engine->frame(t);
  changes.renderScreen(engine->world(), partial);
  engine->frame(t);
  changes.renderScreen(engine->world(), partial);
  EXPECT_EQ(changes.lastStats().redrawnPixels, 0u);
  EXPECT_TRUE(changes.lastStats().changed.empty());
  whole.renderScreen(engine->world(), full);
  EXPECT_EQ(partial.pixels, full.pixels);
}

}  // namespace
}  // namespace tinto
