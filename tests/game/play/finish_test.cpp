/*
 * Runs the end of a level in the game's real play scene and checks it against a timeline counted
 * from the call that starts it. Each test builds a Finish, which stores the preferences, loads the
 * scene and runs one frame of set-up, then calls the driver and advances the clock. Progress is
 * read back from object scales, alphas, particles, preferences, the log and the recorded
 * analytics. The tests cover the finish panel and its sounds, unlocking, scene changes, the
 * gathering animations and the brush finale.
 */
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/io/analytics.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"
#include "game/brush/test_mask.h"
#include "game/play/spine_tes.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::Game;

// The play scene of `level`, set up, with the app-events service started so reports go out.
struct Finish : Game {
  // The order matters: the preferences must be stored before the scene loads and picks its level.
  // A test record must replace the built-in one after the load, when the driver exists, but before
  // the first frame, which runs the set-up.
  explicit Finish(int level, int userLevel = 5, const std::string& record = {}) {
    prefs().setInt("IsFirst", 1);
    prefs().setInt("UserLevel", userLevel);
    prefs().setInt("LevelCount", level);
    engine.appEvents().init([] {});
    engine.analytics().poll();
    EXPECT_TRUE(engine.loadSceneNow(2));
    driver = engine.world().findWithTag("Pbase")->getComponent<spineTes>();
    // Levels count from 1 and the records from 0, so level 3 is entry 2.
    if (!record.empty()) driver->MyLeve[static_cast<std::size_t>(level - 1)] = record;
    frame();  // the set-up
  }
  // These three helpers dereference what they find, so the path must exist and carry the
  // component. Panels are shown and hidden by scale in this scene, so 0 means hidden and 1 shown,
  // and x stands for all axes.
  float scale(const std::string& path) { return engine.find(path)->transform().localScale().x; }
  float alpha(const std::string& path) { return engine.find(path)->getComponent<Graphic>()->color.a; }
  bool playing(const std::string& path) { return engine.find(path)->getComponent<ParticleSystem>()->isPlaying(); }
  spineTes* driver = nullptr;
};

TEST(FinishSequence, FollowsItsTimelineFrameByFrame) {
  Finish f(3, 3);
  f.driver->ShowFinish();
  // ShowFinish runs outside a frame, so T is the exact start of its timeline.
  const double T = f.time();
  EXPECT_EQ(f.scale("FinishPanel"), 1);
  EXPECT_EQ(f.scale("Canvas/UIPanel/FinshiTex"), 1);
  EXPECT_EQ(f.scale("Canvas/FinishPanel/Glow"), 1);
  // The thumbnails carry the finished picture but start hidden, so nothing covers the page yet.
  for (const char* thumb : {"Canvas/FinishPanel/Thumb1", "Canvas/FinishPanel/Thumb2"}) {
    EXPECT_EQ(f.alpha(thumb), 0) << thumb;
    EXPECT_EQ(f.engine.find(thumb)->getComponent<RawImage>()->texture->resourcePath(), "Ui/Level_3/FinishTex") << thumb;
  }
  // Half a frame before the second stage, so the next single frame is the one that reaches T + 1.
  // The 1e-9 added to later times keeps rounding from stopping a frame early.
  f.runUntil(T + 1 - 1.0 / 120);
  EXPECT_EQ(f.prefs().getInt("UserLevel", 0), 3) << "nothing is unlocked before the second stage";
  EXPECT_EQ(f.scale("Canvas/FinishPanel/Bg"), 0);
  f.frame();  // T + 1: FinishCallBack
  EXPECT_EQ(f.prefs().getInt("UserLevel", 0), 4);
  EXPECT_EQ(f.scale("Canvas/FinishPanel/Bg"), 1);
  // The path has changed: the picture was under UIPanel when the sequence began.
  EXPECT_NE(f.engine.find("Canvas/FinishPanel/finishAni/FinshiTex"), nullptr) << "the picture hangs under finishAni";
  EXPECT_TRUE(f.playing("Leftcaidai"));
  EXPECT_TRUE(f.playing("Rightcaidai"));
  EXPECT_TRUE(f.engine.log().contains("tavo Facebook lvl:3"));
  auto events = f.engine.analytics().recordsOf("app-events", "logAppEvent");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["parameters"].dump(), R"([["fb_level","3"]])") << "the finished level, not the unlocked one";
  f.runUntil(T + 1.5 + 1e-9);
  EXPECT_EQ(f.alpha("Canvas/FinishPanel/finishAni/FinshiTex"), 1);
  f.runUntil(T + 2 + 1e-9);  // playAni
  EXPECT_EQ(f.scale("Canvas/FinishPanel/finishAni/rope"), 1);
  EXPECT_TRUE(f.engine.find("Canvas/FinishPanel/finishAni")->getComponent<Animation>()->enabled());
  EXPECT_TRUE(f.engine.find("Canvas/FinishPanel/finishAni/Pin")->activeSelf());
  EXPECT_NEAR(f.alpha("Canvas/FinishPanel/Dimmer"), 0.5f, 1e-4);
  // Checked at 2 s and again at 2.3 s, so the sparkles must start between the two.
  EXPECT_FALSE(f.playing("Canvas/Sparkles"));
  f.runUntil(T + 2.3 + 1e-9);
  EXPECT_TRUE(f.playing("Canvas/Sparkles"));
  EXPECT_LT(f.alpha("Canvas/FinishPanel/Glow"), 1) << "the glow takes 3 s";
  f.runUntil(T + 3.4 - 1.0 / 120);
  EXPECT_EQ(f.scale("FinishPanel/BtnObj/NextBtn"), 0);
  EXPECT_EQ(f.alpha("Canvas/FinishPanel/Thumb1"), 1) << "the first thumbnail fades in from 2 s";
  EXPECT_EQ(f.alpha("Canvas/FinishPanel/Thumb2"), 0) << "the second one stays hidden";
  f.frame();
  // Scale and alpha are checked apart because the button is already at full size while still
  // invisible.
  EXPECT_EQ(f.scale("FinishPanel/BtnObj/NextBtn"), 1) << "next is at scale one at 3.4 s";
  EXPECT_EQ(f.alpha("FinishPanel/BtnObj/NextBtn"), 0) << "and fades in from 3.5 s";
  EXPECT_EQ(f.scale("Canvas/FinishPanel/BtnObj/MenuBtn"), 0);
  f.runUntil(T + 4 + 1e-9);
  EXPECT_EQ(f.scale("FinishPanel/BtnObj"), 1);
  EXPECT_EQ(f.scale("Canvas/FinishPanel/BtnObj/MenuBtn"), 1);
  EXPECT_EQ(f.alpha("FinishPanel/BtnObj/NextBtn"), 1);
  EXPECT_EQ(f.alpha("Canvas/FinishPanel/Glow"), 1);
}

// A step's layers fly in with a whoosh; the finish panel opens with the fanfare and its cheer.
TEST(FinishSequence, TheLayersWhooshInAndTheFinishPanelCheers) {
  Finish f(1, 1);
  WavRecorder speakers;
  f.engine.setAudioOutput(&speakers);
  using Sounds = std::vector<std::string>;
  // Samples just before and just after the one second mark, at 0.9 s and 1.1 s.
  f.wait(0.9);
  EXPECT_EQ(f.engine.audio().playingSounds(), Sounds()) << "nothing before the first step";
  f.wait(0.2);
  EXPECT_EQ(f.engine.audio().playingSounds(), Sounds({"whoosh"})) << "step 1 flies in one second after the start";
  // Lets the whoosh run out, so that the fanfare is the only sound playing below.
  f.wait(1);
  f.driver->ShowFinish();
  EXPECT_EQ(f.engine.audio().playingSounds(), Sounds({"fanfare"}));
  f.frame();
  // Looks at the newest 300 samples and wants more than 100 that are not zero, which a silent
  // output or a few stray samples would not give.
  EXPECT_GT(std::count_if(speakers.samples().end() - 300, speakers.samples().end(), [](std::int16_t s) { return s != 0; }), 100)
      << "and it is heard from its frame on";
  EXPECT_TRUE(f.engine.log().entries().empty()) << "the sounds are found";
}

TEST(FinishSequence, ReplayingALevelNeverLowersTheUnlockedLevel) {
  struct Case {
    int level, user, expect;
  };
  // Level 3 replayed with 4 unlocked keeps 4, level 5 has no successor and stays at 5, and level 1
  // finished for the first time unlocks 2.
  for (const Case& c : std::vector<Case>{{3, 4, 4}, {5, 5, 5}, {1, 1, 2}}) {
    Finish f(c.level, c.user);
    f.driver->ShowFinish();
    // Just past the second stage at 1 s, where the unlocking happens.
    f.wait(1.1);
    EXPECT_EQ(f.prefs().getInt("UserLevel", 0), c.expect) << c.level << " " << c.user;
  }
}

TEST(Navigation, NextGoesOnAndAfterTheLastLevelReturnsToTheMenu) {
  Finish two(2);
  two.driver->NextClick();
  const double T = two.time();
  two.runUntil(T + 0.3 + 1e-9);
  EXPECT_EQ(two.alpha("Canvas/Cover"), 1) << "the cover is up at 0.3 s";
  EXPECT_EQ(two.scale("Canvas/paper"), 0);
  EXPECT_EQ(two.engine.sceneIndex(), 2);
  two.runUntil(T + 0.5 + 1e-9);
  EXPECT_EQ(two.prefs().getInt("LevelCount", 0), 3);
  two.frame();
  // Looks the driver up again, since the earlier pointer belongs to the scene that the reload
  // replaced.
  EXPECT_EQ(two.engine.world().findWithTag("Pbase")->getComponent<spineTes>()->Level, 3) << "the reload plays level 3";

  Finish five(5);
  five.driver->NextClick();
  five.wait(0.6);
  EXPECT_EQ(five.prefs().getInt("FinishAllLevel", 0), 1);
  // The level is not raised to 6; the game goes to the menu scene instead.
  EXPECT_EQ(five.prefs().getInt("LevelCount", 0), 5);
  EXPECT_EQ(five.engine.sceneIndex(), 1);

  for (int arg : {1, 7}) {  // menu, and any other non-zero argument
    Finish menu(2);
    // Takes the keys and values before leaving, so that a key added, removed or changed by going
    // to the menu shows up. The default of -1 makes a missing value differ from a stored 0.
    const auto before = menu.prefs().keys();
    std::vector<int> values;
    for (const auto& k : before) values.push_back(menu.prefs().getInt(k, -1));
    arg == 1 ? menu.driver->MenutClick() : menu.driver->WhiteScene(arg);
    menu.wait(0.6);
    EXPECT_EQ(menu.engine.sceneIndex(), 1);
    EXPECT_EQ(menu.prefs().keys(), before);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(menu.prefs().getInt(before[i], -1), values[i]);
  }
}

TEST(FinishSequence, GatheringFinishesMoveThePiecesThenFinish) {
  Finish f(1);
  GameObject* t = f.engine.find("Canvas/TestObj");
  f.driver->FinishPlay1();
  const double T = f.time();
  // Copied before time moves on, as the first piece's place is where the other pieces must gather.
  const glm::vec3 first = t->transform().child(0)->transform().localPosition();
  f.runUntil(T + 1.7 + 0.5 + 1e-9);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t->transform().child(i)->transform().localPosition(), first) << i;
  EXPECT_TRUE(f.engine.log().contains("走到这里啦"));
  EXPECT_TRUE(f.engine.log().contains("走到这里啦111Piece4"));
  f.runUntil(T + 3.05);
  EXPECT_TRUE(f.engine.log().contains("走到这里啦22"));
  EXPECT_NEAR(t->transform().localScale().x, 2.34102f, 1e-4);
  EXPECT_EQ(t->transform().localPosition(), glm::vec3(-110, 111, 0));
  EXPECT_EQ(f.scale("FinishPanel"), 1) << "ShowFinish at 3 s";

  Finish g(1);
  GameObject* u = g.engine.find("Canvas/TestObj");
  g.driver->FinishPlay();
  const double S = g.time();
  // Lies between the first departure at 1.7 s and the second at 1.8 s. At that pace the fifth
  // piece leaves at 2.1 s, so by 2.45 s all five slots are empty.
  g.runUntil(S + 1.75);
  EXPECT_EQ(u->transform().child(0)->transform().childCount(), 0) << "the first piece left at 1.7 s";
  EXPECT_EQ(u->transform().child(1)->transform().childCount(), 1) << "the second leaves at 1.8 s";
  g.runUntil(S + 2.45);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(u->transform().child(i)->transform().childCount(), 0);
  EXPECT_EQ(g.scale("FinishPanel"), 1);
  EXPECT_EQ(g.engine.find("Canvas/UIPanel/Top/Piece")->transform().parent()->name(), "Top");
}

TEST(FinishSequence, TheBrushFinalePaintsTheResultInThenFinishes) {
  Finish f(1, 1, "1|5|1");  // a test record: one step, then the brush finale
  ASSERT_EQ(f.driver->IsShowBrush, 1);
  // Waits until the first step's layer has its mask, which the next lines look up.
  f.wait(3.1);
  GameObject* top = f.engine.find("Canvas/UIPanel/Top/Top01");
  auto* mask = top->getComponent<TestMask>();
  ASSERT_NE(mask, nullptr);
  // Lowers the rate so far that the first stamp completes the step, and the same is done for the
  // finale's mask below.
  mask->rate = 0.01f;
  const auto r = top->getComponent<RawImage>()->screenRect();
  f.engine.pointerDown({(r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
  f.frame();
  f.engine.pointerUp({(r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
  GameObject* finale = f.engine.find("Canvas/UIPanel/Top/Top07");
  ASSERT_NE(finale, nullptr) << "the finale's layer comes at once";
  // Being the last child, the finale's layer is drawn over its siblings.
  EXPECT_EQ(finale->transform().siblingIndex(), f.engine.find("Canvas/UIPanel/Top")->transform().childCount() - 1);
  // The layer appears at once but gets its mask about a second later, so the mask is looked up
  // only now.
  f.wait(1.05);
  auto* paint = finale->getComponent<TestMask>();
  ASSERT_NE(paint, nullptr);
  EXPECT_TRUE(paint->isFinishTex);
  EXPECT_EQ(paint->rate, 74);
  // The relay must have moved from the first step's mask to this one, or presses on the brush
  // would still reach the finished layer.
  EXPECT_EQ(f.engine.find("Canvas/UIPanel/Testburin/RawImage/Image")->getComponent<BrushClick>()->ScriptMask.get(), paint);
  paint->rate = 0.01f;
  f.engine.pointerDown({(r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
  f.frame();
  EXPECT_EQ(f.scale("FinishPanel"), 1) << "the finale's mask finishes at once";
  EXPECT_EQ(f.scale("Canvas/UIPanel/Testburin"), 0);
}

}  // namespace
}  // namespace tinto
