// Scene 4, the catch game, played from its file through the game's engine with the committed input
// script: the basket dragged under the falling fruits catches four of them, the level is won once,
// the hedgehog hops aside, turns round and cheers, and "Well done!" shows.
#include <gtest/gtest.h>

#include "engine/anim/skeleton.h"
#include "engine/physics/physics2d.h"
#include "game/shadow/catch_fruits.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/scripted_input.h"
#include "support/solvers.h"

namespace tinto {
namespace {

// On Box2D and on our own solver alike.
class Scene4 : public ::testing::TestWithParam<Solver2D> {};

TEST_P(Scene4, TheChildCatchesFourFruitsAndTheHedgehogCheers) {
  testing::Game g;
  g.engine.physics2d().useSolver(GetParam());
  g.open(4);
  ASSERT_EQ(g.engine.sceneName(), "CatchFruits");
  const Ref<GameControll>& controller = GameControll::Instance(g.engine);
  ASSERT_TRUE(controller && !controller->stop) << "play is open from the first frame";
  auto* game = g.engine.find("Level/Spawner")->getComponent<CatchFruits>();
  auto* level = g.engine.find("Level")->getComponent<LevelControl>();
  GameObject& basket = *g.engine.find("Level/Basket");
  const float basketY = basket.transform().position().y;
  EXPECT_EQ(g.engine.find("Canvas/WellDone"), nullptr) << "hidden until the win";

  double wonAt = -1;
  testing::playScript(g, "scene4-catch.txt", 10, [&] {
    if (wonAt < 0 && level->over) wonAt = g.time();
  });
  ASSERT_GT(wonAt, 0) << "the level is won";
  EXPECT_TRUE(level->won);
  EXPECT_TRUE(game->isOver);
  EXPECT_EQ(game->count, 4) << "four fruits in the basket at once";
  EXPECT_NE(basket.transform().position().x, 1.5f) << "the child moved the basket";
  EXPECT_EQ(basket.transform().position().y, basketY) << "along x only";
  EXPECT_TRUE(controller->stop);
  ASSERT_NE(g.engine.find("Canvas/WellDone"), nullptr);

  GameObject& hedgehog = *g.engine.find("Level/Hedgehog");
  EXPECT_FLOAT_EQ(hedgehog.transform().localPosition().x, -7.25f);
  EXPECT_NEAR(hedgehog.transform().localEulerAngles().y, 180, 1e-3);
  EXPECT_EQ(hedgehog.getComponent<SkeletonAnimation>()->AnimationState().current(0)->animation, "happy");
}

INSTANTIATE_TEST_SUITE_P(Solvers, Scene4, testing::bothSolvers(), testing::solverName);

}  // namespace
}  // namespace tinto
