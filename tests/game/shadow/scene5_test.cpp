// Scene 5, the needle level, loaded from the game's assets and played with real pointer drags round
// the dial: the dial turns the needle and the sun-and-moon disc through the hub; the needle turned
// into its window (4.5 to 5 degrees, pointing at the owl) wins, the owl wakes, the party shows and
// the night lifts. The headless runner wins it with the input script under tests/fixtures/shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/graphics/camera.h"
#include "engine/graphics/sprite.h"
#include "game/shadow/drag_trun_circle.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/result_animation.h"
#include "support/game.h"
#include "support/process.h"

namespace tinto {
namespace {

constexpr int kScene = 5;

// The needle level as a child finds it, with a hand on the dial's ball.
struct NeedleLevel {
  testing::Game g;

  NeedleLevel() {
    g.engine.setScreenSize({1920, 1080});
    g.open(kScene);
  }
  ~NeedleLevel() {
    g.engine.world().clear();
    // The scene went and took its controller and its hub handlers along.
    EXPECT_FALSE(GameControll::Instance(g.engine));
    const GlobalEvent& hub = GlobalEvent::of(g.engine);
    EXPECT_TRUE(hub.onReset.empty() && hub.onDragValue.empty());
  }

  GameObject& at(const std::string& path) {
    GameObject* o = g.engine.find(path);
    if (!o) ADD_FAILURE() << "no active " << path;
    return *o;
  }
  LevelControl& level() { return *at("Level").getComponent<LevelControl>(); }
  float needle() { return at("Level/Clock/Needle").transform().localEulerAngles().z; }
  float nightAlpha() { return at("Level/Night").getComponent<SpriteRenderer>()->material.color.a; }
  SkeletonAnimation::State& owl() { return at("Level/Owl").getComponent<SkeletonAnimation>()->AnimationState(); }
  /// The party, hidden until the win: reached through the level's handles, as inactive objects are
  /// not found by path.
  GameObject& party() { return at("Level").getComponent<ResultAnimationLevelBirthday>()->winAnimation->gameObject(); }
  GameObject& winShow() { return *level().winShow.get(); }

  glm::vec2 screenOf(const std::string& path) {
    const Canvas& c = *at("Canvas").getComponent<Canvas>();
    return c.worldToScreen(at(path).transform().position());
  }
  /// The screen point `degrees` round the dial (counter-clockwise from the right), on the ring
  /// where the ball rests.
  glm::vec2 onRing(float degrees) {
    const glm::vec2 centre = screenOf("Canvas/DragTrunCircle/TurnPoint");
    const float radius = glm::distance(screenOf("Canvas/DragTrunCircle/Show"), centre);
    return centre + radius * glm::vec2(std::cos(glm::radians(degrees)), std::sin(glm::radians(degrees)));
  }
  void send(void (Engine::*what)(glm::vec2), glm::vec2 p) {
    (g.engine.*what)(p);
    g.frame();
  }
};

class Scene5 : public testing::TempFolderTest {};

TEST_F(Scene5, OpensAtNightWithTheOwlAsleepAndPlayOpen) {
  NeedleLevel s;
  ASSERT_TRUE(GameControll::Instance(s.g.engine));
  EXPECT_FALSE(GameControll::Instance(s.g.engine)->stop) << "play is open from the first frame";
  EXPECT_EQ(GameControll::Instance(s.g.engine)->levelControl.get(), &s.level());
  EXPECT_FALSE(s.level().over);
  EXPECT_NEAR(s.needle(), 300, 1e-3f) << "the needle starts pointing down and right, away from the owl";
  EXPECT_NEAR(s.at("Level/Clock/SunMoon").transform().localEulerAngles().z, 60, 1e-3f);
  EXPECT_FLOAT_EQ(s.nightAlpha(), 1) << "the night is at its darkest";
  ASSERT_TRUE(s.owl().current(0));
  EXPECT_EQ(s.owl().current(0)->animation, "sleep");
  EXPECT_FALSE(s.party().activeSelf()) << "the party waits for the win";
  EXPECT_FALSE(s.winShow().activeSelf());
  EXPECT_FALSE(s.at("Canvas/Hint").getComponent<Text>()->text.empty());
  EXPECT_LT(glm::distance(s.screenOf("Canvas/DragTrunCircle/DragPoint"), s.onRing(0)), 0.01f) << "the ball at rest";
}

// A whole drag from the ball round the ring, 5 degrees a move, up to five turns. Counter-clockwise
// brings the needle up to the owl and wins within three turns; no move turns the needle by more
// than 0.4 degrees (so none can jump the window), and the night lifts as it goes. Clockwise takes
// the needle away: no win.
TEST_F(Scene5, DraggingTheBallRoundTurnsTheNeedleToTheOwlAndWakesIt) {
  struct Case {
    const char* what;
    float direction;
    bool wins;
  };
  for (const Case c : {Case{"counter-clockwise", 1, true}, Case{"clockwise", -1, false}}) {
    SCOPED_TRACE(c.what);
    NeedleLevel s;
    s.send(&Engine::pointerDown, s.onRing(0));
    int moves = 0, backward = 0;
    float before = s.needle(), night = s.nightAlpha();
    while (!s.level().over && moves < 5 * 72) {
      ++moves;
      s.send(&Engine::pointerMove, s.onRing(c.direction * 5.0f * static_cast<float>(moves)));
      const float turned = wrapDegrees(s.needle() - before + 180) - 180;
      EXPECT_LE(std::abs(turned), 0.4f + 1e-3f) << "move " << moves;
      if (c.direction * turned < -1e-3f) {
        ++backward;  // the dial's own reading where the ball crosses the ring's top or bottom
      } else if (!s.level().over) {
        EXPECT_LE(s.nightAlpha(), night + 1e-6f) << "the night lifts as the needle goes, move " << moves;
      }
      before = s.needle();
      night = s.nightAlpha();
    }
    EXPECT_EQ(s.level().over, c.wins);
    EXPECT_LE(backward, 2 * (moves / 72 + 1)) << "the needle goes the ball's way but at the crossings";
    if (!c.wins) {
      EXPECT_NEAR(s.needle(), 300 - 5 * 24, 2) << "five turns the wrong way: 24 degrees a turn";
      EXPECT_EQ(s.owl().current(0)->animation, "sleep");
      EXPECT_FALSE(s.party().activeSelf());
      continue;
    }
    EXPECT_TRUE(s.level().won);
    EXPECT_GT(moves, 2 * 72) << "a few turns, not one";
    EXPECT_LE(moves, 3 * 72);
    EXPECT_GE(s.needle(), 4.5f);
    EXPECT_LE(s.needle(), 5.0f);
    EXPECT_TRUE(GameControll::Instance(s.g.engine)->stop) << "the win closes play";
    EXPECT_TRUE(s.winShow().activeInHierarchy());
    EXPECT_EQ(s.winShow().getComponent<Text>()->text, "Well done!");
    EXPECT_EQ(s.owl().current(0)->animation, "sleepH");
    EXPECT_TRUE(s.owl().current(0)->loop);
    ASSERT_TRUE(s.party().activeInHierarchy());
    SkeletonAnimation::State& party = s.party().getComponent<SkeletonAnimation>()->AnimationState();
    EXPECT_EQ(party.current(0)->animation, "all");
    EXPECT_FLOAT_EQ(s.nightAlpha(), 0) << "daylight";

    // The needle points at the owl: its line passes through the owl's height where the owl stands.
    const glm::vec3 pivot = s.at("Level/Clock/Needle").transform().position();
    const glm::vec3 feet = s.at("Level/Owl").transform().position();
    const float y = pivot.y + (feet.x - pivot.x) * std::tan(glm::radians(s.needle()));
    EXPECT_GT(y, feet.y + 1.0f) << "above the owl's feet";
    EXPECT_LT(y, feet.y + 3.0f) << "below the top of its head";

    // The dial is stopped: more turning moves nothing; the release puts the ball back.
    const float won = s.needle();
    for (int k = 1; k <= 20; ++k) s.send(&Engine::pointerMove, s.onRing(5.0f * static_cast<float>(moves + k)));
    EXPECT_FLOAT_EQ(s.needle(), won);
    s.send(&Engine::pointerUp, s.onRing(5.0f * static_cast<float>(moves + 20)));
    EXPECT_LT(glm::distance(s.screenOf("Canvas/DragTrunCircle/DragPoint"), s.onRing(0)), 0.01f);
    s.g.wait(2);
    EXPECT_EQ(party.current(0)->animation, "all_stand") << "the party settles after its burst";
  }
}

// The input script wins the level in the game's headless runner, run as the real program.
TEST_F(Scene5, TheHeadlessInputScriptWins) {
  const std::string script = (testing::sourceDir() / "tests/fixtures/shadow/scene5-wake-the-owl.txt").string();
  const testing::Outcome r = testing::runTinto(dir, "run --headless --scene " + std::to_string(kScene) + " --data-dir " +
                                                        (dir / "data").string() + " --seconds 8 --input " + script +
                                                        " --dump 8:" + (dir / "end.json").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json dump = nlohmann::json::parse(testing::readText(dir / "end.json"));
  auto object = [&](const std::string& path) {
    for (const auto& e : dump["objects"])
      if (e["path"] == path) return e;
    ADD_FAILURE() << "no " << path << " in the dump";
    return nlohmann::json();
  };
  EXPECT_EQ(object("Level")["fields"][0]["won"], true);
  EXPECT_EQ(object("Canvas/WinShow")["activeInHierarchy"], true);
  EXPECT_EQ(object("Level/Party")["activeInHierarchy"], true);
  const float needle = object("Level/Clock/Needle")["localEuler"][2].get<float>();
  EXPECT_GE(needle, 4.5f);
  EXPECT_LE(needle, 5.0f);
}

}  // namespace
}  // namespace tinto
