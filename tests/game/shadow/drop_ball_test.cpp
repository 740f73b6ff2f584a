// The ball dropper: a copy of its ball every 76 fixed steps (the single-precision timer reaching
// 1.5), under the dropper, where the ball stood before the first frame, whatever the play gate
// says; a bound `Drop` adds a ball at once without moving the rhythm.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/fields.h"
#include "game/shadow/drop_ball.h"
#include "game/shadow/game_controll.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// Counts the fixed steps run so far.
class StepCounter : public Component {
  TINTO_COMPONENT(StepCounter)
 public:
  int steps = 0;
  void onFixedUpdate() override { ++steps; }
};

// A dropper away from the origin and scaled, so that world and local places differ, and its ball
// elsewhere at the root, under a controller whose play gate is `stop`.
struct DropperScene {
  explicit DropperScene(bool stop) {
    registerShadowComponents(h.engine.registry());
    h.engine.registry().add<StepCounter>();
    const nlohmann::json nodes = {
        {{"name", "GameControll"}, {"components", {{{"type", "GameControll"}, {"stop", stop}, {"levelControl", "Level"}}}}},
        {{"name", "Level"}, {"components", {{{"type", "LevelControl"}}, {{"type", "StepCounter"}}}}},
        {{"name", "Ball"}, {"position", {3, 4, 0}}},
        {{"name", "Dropper"},
         {"position", {-2, 1, 0}},
         {"scale", {2, 2, 1}},
         {"components", {{{"type", "DropBall"}, {"ball", "Ball"}}}}}};
    auto built = buildObjects(h.engine, nodes, "dropper");
    EXPECT_TRUE(built) << built.error();
    if (!built) return;
    for (GameObject* root : *built) h.engine.world().enterScene(root);
    dropper = h.engine.find("Dropper");
    ball = h.engine.find("Ball");
    counter = h.engine.find("Level")->getComponent<StepCounter>();
  }
  ~DropperScene() { h.engine.world().clear(); }
  int copies() const { return static_cast<int>(dropper->transform().childCount()); }

  Harness h{testing::fixtureAssets(), 0.02};
  GameObject* dropper = nullptr;
  GameObject* ball = nullptr;
  StepCounter* counter = nullptr;
};

TEST(DropBall, ABallEverySeventySixStepsAtTheStartPlaceUnderTheDropperWhateverTheGate) {
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "play gate closed" : "play gate open");
    DropperScene s(stop);
    ASSERT_TRUE(s.dropper && s.ball && s.counter);
    s.h.frame();
    s.ball->transform().setPosition({7, -1, 0});  // the start place was taken before the first frame
    // The number of balls after each fixed step, from the first up to the fourth ball.
    const std::vector<std::pair<int, int>> table = {{1, 0}, {75, 0}, {76, 1}, {77, 1}, {151, 1},
                                                    {152, 2}, {227, 2}, {228, 3}, {303, 3}, {304, 4}};
    for (const auto& [step, balls] : table) {
      while (s.counter->steps < step) s.h.frame();
      ASSERT_EQ(s.counter->steps, step) << "one fixed step per frame";
      EXPECT_EQ(s.copies(), balls) << "after fixed step " << step;
    }
    for (int i = 0; i < s.copies(); ++i) {
      GameObject* copy = s.dropper->transform().child(i);
      EXPECT_EQ(copy->transform().parent(), s.dropper);
      EXPECT_EQ(copy->name(), "Ball(Clone)");
      const glm::vec3 at = copy->transform().position();
      EXPECT_NEAR(at.x, 3, 1e-5f);
      EXPECT_NEAR(at.y, 4, 1e-5f);
    }
    EXPECT_EQ(s.h.engine.find("Level")->getComponent<LevelControl>()->over, false) << "the dropper never ends a level";
  }
}

TEST(DropBall, ABoundDropAddsABallAtOnceAndLeavesTheRhythmAsItWas) {
  DropperScene s(false);
  ASSERT_TRUE(s.dropper);
  s.h.frame();
  while (s.counter->steps < 40) s.h.frame();
  auto* dropBall = s.dropper->getComponent<DropBall>();
  ASSERT_TRUE(s.h.engine.registry().invoke(*dropBall, "Drop", CallArg{}));
  EXPECT_EQ(s.copies(), 1);
  EXPECT_NEAR(s.dropper->transform().child(0)->transform().position().y, 4, 1e-5f);
  while (s.counter->steps < 75) s.h.frame();
  EXPECT_EQ(s.copies(), 1);
  s.h.frame();
  EXPECT_EQ(s.copies(), 2) << "the timed ball still comes on step 76";
}

}  // namespace
}  // namespace tinto
