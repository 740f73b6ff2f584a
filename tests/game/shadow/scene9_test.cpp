// Scene 9, the pencils, played from its file: the shadow control is set up as the mode's is, the
// writing pencil comes in from the pencil start and scribbles, and each level pencil plays the
// moment its label names, again every 3 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/core/log.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/shadow_control.h"
#include "support/game.h"

namespace tinto {
namespace {

std::string playing(GameObject& o) {
  const auto cur = o.getComponentInChildren<SkeletonAnimation>()->AnimationState().current(0);
  return cur ? cur->animation : "";
}

TEST(Scene9, TheWritingPencilComesInAndEachPencilPlaysItsMoment) {
  testing::Game g;
  g.open(9);
  ASSERT_EQ(g.engine.sceneName(), "Pencils");
  auto* shadow = g.engine.find("ShadowControl")->getComponent<ShadowControl>();
  ASSERT_TRUE(shadow && shadow->nowPencil);
  EXPECT_EQ(shadow->nowPencil->gameObject().name(), "Red") << "level 0's pencil";
  GameObject& writer = *g.engine.find("ShadowControl/WritePencil");
  EXPECT_GT(glm::length(writer.transform().localPosition() - shadow->startPosPen), 1.0f) << "starts off the page";

  g.wait(1.1);
  EXPECT_LT(glm::length(writer.transform().localPosition() - shadow->startPosPen), 1e-4f);
  EXPECT_EQ(playing(writer), "PencilWrite");
  const std::vector<std::pair<std::string, std::string>> row = {
      {"Red", "Pen_Start"}, {"Orange", "Pen_Write"}, {"Yellow", "Pen_Fail"},
      {"Green", "Pen_Win"}, {"Blue", "Pen_Start"},   {"Purple", "Pen_Win"}};
  for (const auto& [name, clip] : row) {
    GameObject& pencil = *g.engine.find("ShadowControl/Pencils/" + name);
    EXPECT_EQ(playing(pencil), clip) << name;
    EXPECT_TRUE(pencil.findChild("Anim")->activeSelf()) << name;
  }
  for (const auto& e : g.engine.log().entries()) EXPECT_NE(e.level, Log::Level::Error) << e.message;
}

}  // namespace
}  // namespace tinto
