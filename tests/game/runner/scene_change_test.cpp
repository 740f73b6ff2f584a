// A scene change happens at the end of a frame, and the runner and the window draw after a frame:
// the first picture of the new scene must already be fitted to the screen and set up.
#include <gtest/gtest.h>

#include "engine/io/prefs.h"
#include "engine/render/render.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::Game;

std::array<float, 4> rectOf(Game& g, const std::string& path) {
  return g.engine.find(path)->getComponent<Graphic>()->screenRect();
}

TEST(SceneChange, ThePlaySceneIsFittedAndSetUpInTheFirstFrameDrawnAfterTheChange) {
  Game g;
  g.engine.setScreenSize({640, 360});  // a third of the reference size: unfitted would be 1:1
  g.prefs().setInt("IsFirst", 1);
  g.prefs().setInt("UserLevel", 1);
  g.open(1);
  g.tap("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1");
  for (int i = 0; i < 60 && g.engine.sceneIndex() != 2 && g.engine.readyToDraw(); ++i) g.frame();
  ASSERT_EQ(g.engine.sceneIndex(), 2);

  // Between the frames: positions read now (a scripted tap) are already the screen's.
  EXPECT_FLOAT_EQ(g.engine.find("Canvas")->getComponent<Canvas>()->scaleFactor(), 1.0f / 3);
  const std::vector<std::string> placed = {"Canvas/Background", "Canvas/paper", "Canvas/UIPanel/InsRawImage"};
  std::vector<std::array<float, 4>> atChange;
  for (const std::string& path : placed) atChange.push_back(rectOf(g, path));
  EXPECT_FALSE(g.engine.readyToDraw()) << "the set-up has not run: this frame is not shown";

  Renderer renderer;
  Framebuffer first, second;
  g.frame();
  ASSERT_TRUE(g.engine.readyToDraw());
  GameObject* top = g.engine.find("Canvas/UIPanel/Top");
  ASSERT_EQ(top->transform().children().size(), 20u) << "level one's five steps of four layers are built";
  EXPECT_EQ(top->transform().children()[1]->transform().size(), glm::vec2(1024, 768)) << "at their native size";
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(rectOf(g, placed[i]), atChange[i]) << placed[i];
  renderer.renderScreen(g.engine.world(), first);
  g.frame();
  renderer.renderScreen(g.engine.world(), second);
  ASSERT_EQ(first.pixels.size(), second.pixels.size());
  // The two pictures differ only where something moves (the doodle's idle animation).
  std::size_t same = 0;
  for (std::size_t i = 0; i < first.pixels.size(); ++i) same += first.pixels[i] == second.pixels[i] ? 1u : 0u;
  EXPECT_GT(static_cast<double>(same) / static_cast<double>(first.pixels.size()), 0.97);
}

}  // namespace
}  // namespace tinto
