// Test scene 6, the bears, played from the game's own assets: balls from the tree roll down the
// plank and push the little bear along his line to his friend. Waiting alone wins; taps on the tree
// drop more balls and win sooner; the same play gives the same frames; the headless runner wins it
// with the input script kept in tests/fixtures/shadow.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/core/log.h"
#include "engine/physics/physics2d.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/result_animation.h"
#include "support/game.h"
#include "support/process.h"
#include "support/solvers.h"

namespace tinto {
namespace {

constexpr int kScene = 6;

// The scene open on a 1920x1080 screen with the solver under test, with a look at the parts that matter.
struct BearsScene {
  explicit BearsScene(Solver2D solver) {
    game.engine.setScreenSize({1920, 1080});
    game.engine.physics2d().useSolver(solver);
    game.open(kScene);
    level = game.engine.find("Level");
    bear1 = game.engine.find("Level/Path/Bear1");
    bear2 = game.engine.find("Level/Bear2");
  }
  ~BearsScene() { game.engine.world().clear(); }
  LevelControl& control() { return *level->getComponent<LevelControl>(); }
  float bearX() { return bear1->transform().localPosition().x; }
  std::string playing(GameObject* bear) {
    const auto e = bear->getComponent<SkeletonAnimation>()->AnimationState().current(0);
    return e ? e->animation + (e->loop ? " loop" : "") : "";
  }
  int wins() {
    int n = 0;
    for (const auto& e : game.engine.log().entries()) n += e.message == "level over: won";
    return n;
  }
  int balls() { return game.engine.find("Level/Dropper")->transform().childCount(); }
  /// Runs frames until the level is over or `limit` seconds have passed; the time of the win, or -1.
  double playUntilWon(double limit, const std::vector<double>& taps = {}) {
    std::size_t next = 0;
    while (game.time() < limit) {
      if (next < taps.size() && game.time() >= taps[next]) {
        game.tap("Canvas/DropBtn");
        ++next;
      } else {
        game.frame();
      }
      if (control().over) return game.time();
    }
    return -1;
  }

  testing::Game game;
  GameObject* level = nullptr;
  GameObject* bear1 = nullptr;
  GameObject* bear2 = nullptr;
};

// Every case on Box2D and on our own solver alike.
class Scene6 : public ::testing::TestWithParam<Solver2D> {};

TEST_P(Scene6, WaitingWinsOnceWhenTheBearReachesHisLineAndTheBearsCelebrate) {
  BearsScene s(GetParam());
  ASSERT_TRUE(s.level && s.bear1 && s.bear2);
  ASSERT_NE(GameControll::Instance(s.game.engine).get(), nullptr);
  EXPECT_FALSE(GameControll::Instance(s.game.engine)->stop) << "play is open from the first frame";
  EXPECT_EQ(GameControll::Instance(s.game.engine)->levelControl.get(), &s.control());
  EXPECT_LT(s.bearX(), -25) << "the bear starts left of his goal";
  EXPECT_EQ(s.playing(s.bear1), "question loop");
  EXPECT_EQ(s.playing(s.bear2), "angry loop");
  EXPECT_FALSE(s.game.engine.find("Canvas/WinShow"));
  const glm::vec3 start = s.bear1->transform().localPosition();

  const double won = s.playUntilWon(20);
  ASSERT_GT(won, 0) << "the balls alone push the bear home within 20 s; he stood at x = " << s.bearX();
  EXPECT_GT(won, 3) << "it takes a few balls, not one";
  EXPECT_GE(s.bearX(), -25);
  EXPECT_LT(s.bearX(), -24) << "he is stopped at his goal";
  EXPECT_FLOAT_EQ(s.bear1->transform().localPosition().y, start.y) << "held to his line";
  EXPECT_TRUE(s.control().won);
  EXPECT_TRUE(s.level->getComponent<ResultAnimationLevel5>()->isWin);
  EXPECT_FALSE(s.bear1->getComponent<Rigidbody2D>()->simulated);
  EXPECT_TRUE(GameControll::Instance(s.game.engine)->stop);
  GameObject* show = s.game.engine.find("Canvas/WinShow");
  ASSERT_TRUE(show);
  EXPECT_EQ(show->getComponent<Text>()->text, "Well done!");
  EXPECT_EQ(s.playing(s.bear1), "Shycall loop");
  EXPECT_EQ(s.playing(s.bear2), "girlH loop");

  const int ballsAtWin = s.balls();
  const float xAtWin = s.bearX();
  s.game.wait(6);
  EXPECT_EQ(s.wins(), 1) << "the win is reported once";
  EXPECT_GT(s.balls(), ballsAtWin) << "the tree keeps dropping balls after the win";
  EXPECT_EQ(s.bearX(), xAtWin) << "the balls no longer move the bear";
  EXPECT_EQ(s.playing(s.bear1), "Shycall loop");
}

TEST_P(Scene6, TapsOnTheTreeDropBallsAndWinSooner) {
  double waited = 0;
  {
    BearsScene s(GetParam());
    waited = s.playUntilWon(20);
  }
  ASSERT_GT(waited, 0);
  BearsScene s(GetParam());
  s.game.wait(0.3);
  const int before = s.balls();
  s.game.tap("Canvas/DropBtn");
  EXPECT_EQ(s.balls(), before + 1) << "a tap drops a ball at once";
  const double won = s.playUntilWon(20, {0.6, 0.9, 1.2, 1.5, 1.8});
  ASSERT_GT(won, 0);
  EXPECT_LT(won, waited - 2) << "the child's balls speed it up";
  EXPECT_EQ(s.wins(), 1);
}

TEST_P(Scene6, TheSamePlayGivesTheSameFrames) {
  // The bear's x at each frame, and every ball's place at the end.
  auto run = [&](std::vector<double> taps) {
    BearsScene s(GetParam());
    std::vector<float> trace;
    std::size_t next = 0;
    while (s.game.time() < 10) {
      if (next < taps.size() && s.game.time() >= taps[next]) {
        s.game.tap("Canvas/DropBtn");
        ++next;
      } else {
        s.game.frame();
      }
      trace.push_back(s.bearX());
    }
    GameObject* dropper = s.game.engine.find("Level/Dropper");
    for (int i = 0; i < dropper->transform().childCount(); ++i) {
      const glm::vec3 p = dropper->transform().child(i)->transform().position();
      trace.insert(trace.end(), {p.x, p.y});
    }
    return trace;
  };
  EXPECT_EQ(run({}), run({}));
  EXPECT_EQ(run({1.0, 1.4}), run({1.0, 1.4}));
}

// The runner picks the solver from the environment.
class Scene6Runner : public testing::TempFolderTest, public ::testing::WithParamInterface<Solver2D> {};

TEST_P(Scene6Runner, TheInputScriptWinsHeadless) {
  const std::string script = (testing::sourceDir() / "tests" / "fixtures" / "shadow" / "scene6_taps.txt").string();
  const auto dumpAt = [&](const std::string& t) { return " --dump " + t + ":" + (dir / (t + ".json")).string(); };
  const auto r = testing::runTinto(dir, "run --headless --scene 6 --seconds 4 --input " + script + dumpAt("1") +
                                            dumpAt("4") + " --data-dir " + (dir / "data").string(),
                                   GetParam() == Solver2D::Own ? "env TINTO_PHYSICS2D=own" : "env -u TINTO_PHYSICS2D");
  ASSERT_EQ(r.status, 0) << r.err;
  auto find = [&](const std::string& t, const std::string& path) {
    const auto dump = nlohmann::json::parse(testing::readText(dir / (t + ".json")));
    for (const auto& o : dump["objects"])
      if (o["path"] == path) return o;
    return nlohmann::json();
  };
  EXPECT_LT(find("1", "Level/Path/Bear1")["localPosition"][0].get<float>(), -25);
  EXPECT_TRUE(find("1", "Canvas/WinShow").is_null() || !find("1", "Canvas/WinShow")["activeSelf"].get<bool>());
  EXPECT_GE(find("4", "Level/Path/Bear1")["localPosition"][0].get<float>(), -25);
  EXPECT_TRUE(find("4", "Canvas/WinShow")["activeSelf"].get<bool>()) << "the taps win within 4 s";
}

INSTANTIATE_TEST_SUITE_P(Solvers, Scene6, testing::bothSolvers(), testing::solverName);
INSTANTIATE_TEST_SUITE_P(Solvers, Scene6Runner, testing::bothSolvers(), testing::solverName);

}  // namespace
}  // namespace tinto
