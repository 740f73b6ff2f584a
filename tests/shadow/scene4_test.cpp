// Scene 4, the catch game, played from its file through the game's engine with the committed input
// script: the basket dragged under the falling fruits catches four of them, the level is won once,
// the hedgehog hops aside, turns round and cheers, and "Well done!" shows.
#include <gtest/gtest.h>

#include "platform/input_script.h"
#include "platform/skeleton.h"
#include "shadow/catch_fruits.h"
#include "shadow/game_controll.h"
#include "support/game.h"

namespace tinto {
namespace {

TEST(Scene4, TheChildCatchesFourFruitsAndTheHedgehogCheers) {
  testing::Game g;
  g.open(4);
  ASSERT_EQ(g.engine.sceneName(), "CatchFruits");
  ASSERT_TRUE(GameControll::Instance && !GameControll::Instance->stop) << "play is open from the first frame";
  auto* game = g.engine.find("Level/Spawner")->getComponent<CatchFruits>();
  auto* level = g.engine.find("Level")->getComponent<LevelControl>();
  GameObject& basket = *g.engine.find("Level/Basket");
  const float basketY = basket.transform().position().y;
  EXPECT_EQ(g.engine.find("Canvas/WellDone"), nullptr) << "hidden until the win";

  auto script = readInputScript(testing::sourceDir() / "tests/fixtures/shadow/scene4-catch.txt");
  ASSERT_TRUE(script) << script.error();
  std::size_t next = 0;
  double wonAt = -1;
  while (g.time() < 10) {
    for (; next < script->size() && toTicks((*script)[next].time) <= g.next; ++next) {
      const InputEvent& e = (*script)[next];
      const glm::vec2 p(e.x, e.y);
      if (e.kind == InputEvent::Kind::Down) g.engine.pointerDown(p);
      if (e.kind == InputEvent::Kind::Move) g.engine.pointerMove(p);
      if (e.kind == InputEvent::Kind::Up) g.engine.pointerUp(p);
    }
    g.frame();
    if (wonAt < 0 && level->over) wonAt = g.time();
  }
  ASSERT_GT(wonAt, 0) << "the level is won";
  EXPECT_TRUE(level->won);
  EXPECT_TRUE(game->isOver);
  EXPECT_EQ(game->count, 4) << "four fruits in the basket at once";
  EXPECT_NE(basket.transform().position().x, 1.5f) << "the child moved the basket";
  EXPECT_EQ(basket.transform().position().y, basketY) << "along x only";
  EXPECT_TRUE(GameControll::Instance->stop);
  ASSERT_NE(g.engine.find("Canvas/WellDone"), nullptr);

  GameObject& hedgehog = *g.engine.find("Level/Hedgehog");
  EXPECT_FLOAT_EQ(hedgehog.transform().localPosition().x, -7.25f);
  EXPECT_NEAR(hedgehog.transform().localEulerAngles().y, 180, 1e-3);
  EXPECT_EQ(hedgehog.getComponent<SkeletonAnimation>()->AnimationState().current(0)->animation, "happy");
}

}  // namespace
}  // namespace tinto
