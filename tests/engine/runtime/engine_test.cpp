/*
 * Steps an engine through whole frames on a test harness and compares what scripts, systems,
 * timers and routines wrote down with the expected lists. Timed supplies timers and a timed
 * routine; Joined gathers a probe's calls, the noted systems and the callbacks in one journal, so
 * that order across phases can be checked as one list. Tests start tweens and routines between
 * frames, and their later effects appear as frame or runUntil moves the time on. Destroys and
 * scene loads asked for in play take effect late in a frame, so their results are checked after
 * it. The remaining tests cover fixture scenes, templates and the asset pack service.
 */
#include "engine/runtime/engine.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/texture.h"
#include "engine/core/tween.h"
#include "engine/io/packs.h"
#include "engine/ui/ui.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;
using testing::Probe;

// A script with the timing tools the game uses: timer tweens and timed routines.
struct Timed : Script {
  TINTO_COMPONENT(Timed)
 public:
  // A timer is a tween of this value, which stands at 1 when the timer has completed. Several
  // timers may run on it at once.
  float timeCount = 0;
  // Kept outside the component so that tests can read them after it is destroyed.
  std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
  // Must stay declared after journal, because members are initialised in the order of their
  // declaration and this one binds to what journal points at. Giving journal another vector later
  // would leave log on the old one.
  std::vector<std::string>& log = *journal;
  std::vector<double> at;

  // Adds to both lists, so at[i] is the engine time of log[i]. A Guard writes to the journal
  // alone, so after one has run log is an entry longer than at.
  void mark(const std::string& what) {
    log.push_back(what);
    at.push_back(engine().time());
  }
  // Notes when a routine's frame is torn down, whether it ran to its end or was stopped. It holds
  // its own share of the journal, so it can still write when the component is already gone.
  struct Guard {
    std::shared_ptr<std::vector<std::string>> journal;
    ~Guard() { journal->push_back("guard"); }
  };
  // Expected entries are "first" at the start, "after 1.5" in the frame that reaches the wait's
  // end, then "next frame" one frame later. The wait of 10 gives the tests time to stop it before
  // "never". It calls mark on the component, so it must not be resumed once that is destroyed.
  Routine Steps() {
    Guard g{journal};
    mark("first");
    co_await Wait(1.5f);
    mark("after 1.5");
    co_await NextFrame();
    mark("next frame");
    co_await Wait(10);
    mark("never");
  }
};

// With one step done and the time at 3f + 5, two steps are owed and the 5 ticks left over stay for
// a later frame. At 20f + 7 twenty are owed but the limit is 8; doneAfter still moves to 20f, so
// the other twelve are dropped rather than run later.
TEST(Frames, FixedStepsPerFrameAreCappedAndDropTheBacklog) {
  struct Case {
    Ticks done, now;
    int count;
    Ticks after;
  };
  const Ticks f = kFixedStepTicks;
  for (const Case& c : std::vector<Case>{{0, 0, 0, 0},
                                         {0, f - 1, 0, 0},
                                         {0, f, 1, f},
                                         {f, 3 * f + 5, 2, 3 * f},
                                         {0, 20 * f + 7, 8, 20 * f}}) {
    const FixedSteps s = fixedStepsFor(c.done, c.now, 8);
    EXPECT_EQ(s.count, c.count) << c.now;
    EXPECT_EQ(s.doneAfter, c.after) << c.now;
  }
}

// Systems that note each run, with the fixed step they ran in, into one journal with a probe's
// lifecycle calls, a timer's completion and a routine's steps.
struct Joined : Harness {
  explicit Joined(double dt) : Harness(testing::fixtureAssets(), dt) {
    GameObject* o = engine.world().createObject("p");
    probe = o->addComponent<Probe>();
    probe->journal = &journal;
    // Unlike the probe, this component keeps its own journal. Its timer and routine reach the
    // shared one because the test passes a callback and a routine that write there.
    timed = o->addComponent<Timed>();
  }
  // Outside the fixed steps fixedStep is negative and the bare name is noted. Inside them the step
  // and the frame's count are added, so the first of two steps of "physics" reads "physics 0/2".
  SystemFn note(std::string what) {
    return [this, what](FrameContext& f) {
      journal.push_back(f.fixedStep < 0 ? what : what + " " + std::to_string(f.fixedStep) + "/" + std::to_string(f.fixedSteps));
    };
  }
  // Has no end of its own, so it lasts until it is stopped from outside. Its first entry is
  // written as it is started, before any frame; the test clears the journal after that.
  Routine resumeEachFrame() {
    for (;;) {
      journal.push_back("routine");
      co_await NextFrame();
    }
  }
  std::vector<std::string> journal;
  Probe* probe = nullptr;
  Timed* timed = nullptr;
};

TEST(Systems, RunInTheirPhaseInOrderEveryFrameAndOncePerFixedStep) {
  Joined h(0.04);  // two fixed steps a frame after the first
  h.engine.addSystem(Phase::Physics, "physics", h.note("physics"));
  h.engine.addSystem(Phase::Update, "audio", h.note("audio"));
  h.engine.addSystem(Phase::Input, "after input", h.note("after input"));
  h.engine.addSystem(Phase::FixedUpdate, "after fixed", h.note("after fixed"));
  h.engine.addSystem(Phase::Update, "after audio", h.note("after audio"));
  h.engine.addSystem(Phase::Tweens, "after tweens", h.note("after tweens"));
  h.engine.addSystem(Phase::SceneChange, "last", h.note("last"));
  // The systems were added with their phases mixed up: the phase decides first, then the order of
  // adding. Within a phase the engine's own work comes before what was added.
  EXPECT_EQ(h.engine.frameOrder(),
            (std::vector<std::string>{"Start: set-up", "Input: pointer", "Input: after input", "FixedUpdate: fixed updates",
                                      "FixedUpdate: after fixed", "Physics: 2D physics", "Physics: 3D triggers",
                                      "Physics: physics", "Update: updates",
                                      "Update: audio", "Update: after audio", "Tweens: tweens",
                                      "Tweens: after tweens", "Routines: routines", "Layout: lay out grids again",
                                      "Destroy: destroys", "SceneChange: scene change",
                                      "SceneChange: picture cache", "SceneChange: last"}));
  h.frame();  // t = 0: no fixed step is owed yet
  EXPECT_EQ(h.journal, (std::vector<std::string>{"p:start", "after input", "p:update",
                                                 "audio", "after audio", "after tweens", "last"}));
  // Started after the frame at 0, it ends at 0.01 and so completes in the next frame, at 0.04. The
  // call comes from the tween step, which places "timer" between "after audio" and "after tweens"
  // in that frame alone.
  h.timed->after(&Timed::timeCount, 0.01f, [&] { h.journal.push_back("timer"); });
  h.timed->startRoutine(h.resumeEachFrame());
  for (int frame = 0; frame < 3; ++frame) {
    h.journal.clear();
    h.frame();
    std::vector<std::string> expect{"after input",  "p:fixed",    "after fixed 0/2", "physics 0/2",
                                    "p:fixed",      "after fixed 1/2", "physics 1/2", "p:update",
                                    "audio",        "after audio"};
    if (frame == 0) expect.push_back("timer");
    for (const char* rest : {"after tweens", "routine", "last"}) expect.push_back(rest);
    EXPECT_EQ(h.journal, expect) << "frame " << frame;
  }
}

TEST(Systems, JoinAfterTheFrameTheyWereAddedInAndStopAtOnceWhenTakenOut) {
  Joined h(0.005);  // no fixed step is owed in these three frames
  bool joined = false;
  h.engine.addSystem(Phase::Update, "joiner", [&](FrameContext& f) {
    h.journal.push_back("joiner");
    // The changes below are made in the first run only; without this flag another "joined" would
    // be added each frame.
    if (joined) return;
    joined = true;
    f.engine.addSystem(Phase::Start, "joined", h.note("joined"));
    EXPECT_TRUE(f.engine.removeSystem("late")) << "taken out of this very frame";
    EXPECT_FALSE(f.engine.removeSystem("updates")) << "the engine's own work stays";
  });
  // Layout comes after Update, so this system's turn is still ahead when joiner takes it out, and
  // it never writes an entry.
  h.engine.addSystem(Phase::Layout, "late", h.note("late"));
  h.frame();
  EXPECT_EQ(h.journal, (std::vector<std::string>{"p:start", "p:update", "joiner"}));
  h.journal.clear();
  h.frame();
  EXPECT_EQ(h.journal, (std::vector<std::string>{"joined", "p:update", "joiner"}));
  EXPECT_TRUE(h.engine.removeSystem("joined"));
  EXPECT_FALSE(h.engine.removeSystem("joined"));
  h.journal.clear();
  h.frame();
  EXPECT_EQ(h.journal, (std::vector<std::string>{"p:update", "joiner"}));
}

TEST(Tweens, TimerCompletesInTheFirstFrameAtOrAfterItsEnd) {
  Harness h;  // frames of 1/60 s
  GameObject* o = h.engine.world().createObject("o");
  auto* t = o->addComponent<Timed>();
  h.frame();  // t = 0
  t->after(&Timed::timeCount, 0.3f, [t] { t->mark("0.3"); });
  // Stops half a frame short, at 0.2917, so that rounding cannot decide the result: the last frame
  // run is the 17th, at 0.2833, and the next one lands on 0.3.
  h.runUntil(0.3 - 1.0 / 120);
  EXPECT_TRUE(t->log.empty());
  h.frame();
  ASSERT_EQ(t->log.size(), 1u);
  EXPECT_NEAR(t->at[0], 0.3, 1e-9);
  EXPECT_FLOAT_EQ(t->timeCount, 1);

  // Several timers on one value fire once each, in their own frames.
  const double start = h.time();
  t->log.clear();
  t->at.clear();
  // The timers are started out of order, 0.1, 0.4, 0.3, yet must complete by their ends. The
  // callback copies d because the loop variable is gone by the time it runs.
  for (float d : {0.1f, 0.4f, 0.3f}) t->after(&Timed::timeCount, d, [t, d] { t->mark(std::to_string(d)); });
  h.runUntil(start + 1);
  ASSERT_EQ(t->log.size(), 3u);
  EXPECT_NEAR(t->at[0] - start, 0.1, 1.0 / 60);
  EXPECT_NEAR(t->at[1] - start, 0.3, 1.0 / 60);
  EXPECT_NEAR(t->at[2] - start, 0.4, 1.0 / 60);
}

TEST(Tweens, DieWithTheirOwnerOrTheirTargetWithoutCompleting) {
  Harness h;
  World& w = h.engine.world();
  GameObject* a = w.createObject("a");
  GameObject* b = w.createObject("b");
  auto* ta = a->addComponent<Timed>();
  bool completedByOwner = false, completedByTarget = false;
  tweenLocalPosition(*ta, *b, {100, 0, 0}, 1).ease(Ease::Linear).onComplete([&] { completedByOwner = true; });
  h.runUntil(0.5);
  EXPECT_NEAR(b->transform().localPosition().x, 50, 1e-3) << "linear and not snapped";
  w.destroy(a);  // the owner goes at the end of the next frame, after that frame's tween step
  h.frame();
  // Read only after the frame that destroys the owner, since that frame's tween step still moves
  // b. From here on the position must stay exactly the same.
  const float stoppedAt = b->transform().localPosition().x;
  h.runUntil(2);
  EXPECT_FALSE(completedByOwner);
  EXPECT_EQ(b->transform().localPosition().x, stoppedAt);

  // The other way round: the owner c lives on and the target b goes. This must also drop the
  // tween, or it would go on writing to an object that no longer exists.
  GameObject* c = w.createObject("c");
  auto* tc = c->addComponent<Timed>();
  tweenScale(*tc, *b, {2, 2, 2}, 1).onComplete([&] { completedByTarget = true; });
  w.destroy(b);  // the tweened object goes
  h.runUntil(4);
  EXPECT_FALSE(completedByTarget);
  EXPECT_EQ(h.engine.tweens().activeCount(), 0u);
}

TEST(Tweens, FastRotationTurnsTheShortestWay) {
  Harness h;
  GameObject* o = h.engine.world().createObject("o");
  auto* t = o->addComponent<Timed>();
  o->transform().setLocalEulerAngles({0, 350, 0});
  tweenLocalRotation(*t, *o, {0, 10, 0}, 1).ease(Ease::Linear);
  h.runUntil(0.5);
  EXPECT_NEAR(o->transform().localEulerAngles().y, 0, 0.05) << "350 -> 10 passes through 0, not 180";
  h.runUntil(1.1);
  EXPECT_NEAR(o->transform().localEulerAngles().y, 10, 1e-3);
  o->transform().setLocalEulerAngles({0, 0, 0});
  tweenLocalRotation(*t, *o, {0, 360, 0}, 0.5f);
  // Looks 0.3 s into a turn of 0.5 s on purpose. At the end 360 and 0 are the same angle, so only
  // a look part way can tell a full spin from standing still.
  h.runUntil(1.4);
  EXPECT_NEAR(o->transform().localEulerAngles().y, 0, 1e-3) << "a whole turn is no turn the shortest way";
}

TEST(Routines, WaitResumeAndStopWithTheirComponent) {
  Harness h;
  GameObject* o = h.engine.world().createObject("o");
  auto* t = o->addComponent<Timed>();
  h.frame();  // t = 0
  t->startRoutine(t->Steps());
  ASSERT_EQ(t->log, (std::vector<std::string>{"first"})) << "the first part runs at once";
  h.runUntil(1.5 - 1.0 / 120);
  EXPECT_EQ(t->log.size(), 1u);
  h.frame();
  EXPECT_EQ(t->log.back(), "after 1.5");
  EXPECT_NEAR(t->at.back(), 1.5, 1e-9);
  h.frame();
  EXPECT_EQ(t->log.back(), "next frame");
  EXPECT_NEAR(t->at.back(), 1.5 + 1.0 / 60, 1e-9);
  // Takes a share of the journal before the component is destroyed; t and its log reference must
  // not be used after that.
  auto journal = t->journal;
  h.engine.world().destroy(t);
  // The wait of 10 began just after 1.5, so 20 is well past its end and a routine that was still
  // alive would have written "never". The four entries are the three marks and the guard.
  h.runUntil(20);
  EXPECT_EQ(journal->back(), "guard") << "a stopped routine runs its guards but not its last line";
  EXPECT_EQ(journal->size(), 4u);
  EXPECT_EQ(h.engine.routines().count(), 0u);
}

TEST(Routines, StopWhenTheirObjectIsDeactivated) {
  Harness h;
  GameObject* o = h.engine.world().createObject("o");
  auto* t = o->addComponent<Timed>();
  t->startRoutine(t->Steps());
  o->setActive(false);
  // Runs past the 1.5 s wait, so a routine that had only been paused or left running would show
  // "after 1.5".
  h.runUntil(3);
  EXPECT_EQ(t->log, (std::vector<std::string>{"first", "guard"}));
}

TEST(Scenes, LoadAtTheEndOfTheFrameAndKeepSurvivors) {
  Harness h;
  ASSERT_TRUE(h.engine.loadSceneNow(0)) << h.engine.loadSceneNow(0).error();
  EXPECT_EQ(h.engine.sceneName(), "Fixture");
  GameObject* keeper = h.engine.world().createObject("Keeper");
  keeper->setSurvivesSceneLoad(true);
  std::vector<std::string> j;
  GameObject* doomed = h.engine.world().createObject("Doomed");
  doomed->addComponent<Probe>()->journal = &j;
  h.engine.setScreenSize({960, 540});
  h.frame();
  // Only asks for the change, which is carried out in the SceneChange phase of the next frame.
  // That phase comes after Start, so the new scene's components have to wait one more frame for
  // their starts.
  h.engine.loadScene(1);
  EXPECT_NE(h.engine.find("Canvas/Picture"), nullptr) << "nothing changes before the frame ends";
  h.frame();
  EXPECT_EQ(h.engine.sceneIndex(), 1);
  EXPECT_EQ(h.engine.find("Canvas/Picture"), nullptr);
  EXPECT_NE(h.engine.find("Canvas/Thing"), nullptr);
  EXPECT_NE(h.engine.find("Keeper"), nullptr);
  EXPECT_EQ(j.back(), "Doomed:destroy");
  EXPECT_FLOAT_EQ(h.engine.find("Canvas")->getComponent<Canvas>()->scaleFactor(), 0.5f)
      << "fitted to the screen in the frame that changed the scene";
  EXPECT_FALSE(h.engine.readyToDraw()) << "its starts run in the next frame";
  h.frame();
  EXPECT_TRUE(h.engine.readyToDraw());
  auto* thing = h.engine.find("Canvas/Thing")->getComponent<RawImage>();
  EXPECT_EQ(thing->texture, nullptr) << "a picture that does not exist is simply absent";
  EXPECT_TRUE(h.engine.dataErrors().empty());
}

TEST(Scenes, DataFaultsNameTheFileAndThePlace) {
  struct Case {
    int scene;
    std::string expect;
  };
  // Scene 5 appears twice because the same first error must name both the file and the faulty
  // field.
  for (const Case& c : std::vector<Case>{{5, "5-Broken.json"}, {5, "RawImage has no field \"colour\""},
                                         {9, "no scene with build index 9"}}) {
    Harness h;
    h.engine.loadSceneNow(c.scene);
    ASSERT_FALSE(h.engine.dataErrors().empty()) << c.scene;
    EXPECT_NE(h.engine.dataErrors().front().find(c.expect), std::string::npos) << h.engine.dataErrors().front();
  }
}

TEST(Scenes, APictureThatCannotBeReadIsLoggedByItsPathAndTheSceneStillLoads) {
  Harness h;
  ASSERT_TRUE(h.engine.loadSceneNow(6));
  EXPECT_TRUE(h.engine.dataErrors().empty()) << "the run goes on";
  ASSERT_EQ(h.engine.log().entries().size(), 1u);
  const std::string& e = h.engine.log().entries()[0].message;
  EXPECT_NE(e.find("picture \"Ui/Broken\" cannot be read"), std::string::npos) << e;
  EXPECT_NE(e.find("Broken.png"), std::string::npos) << e;
  EXPECT_NE(e.find("PNG"), std::string::npos) << e;
}

TEST(Scenes, TemplatesAreCopiedNotPlaced) {
  Harness h;
  ASSERT_TRUE(h.engine.loadSceneNow(0));
  GameObject* badge = h.engine.loadTemplate("Prefab/Badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(h.engine.find("Badge"), nullptr) << "a template is not in the scene";
  // The same pointer comes back, so a change made to a template would show in later copies; change
  // the copy that instantiate returns instead.
  EXPECT_EQ(h.engine.loadTemplate("Prefab/Badge"), badge) << "loaded once";
  GameObject* grid = h.engine.find("Canvas/Grid");
  GameObject* copy = h.engine.world().instantiate(*badge, grid);
  EXPECT_EQ(copy->transform().parent(), grid);
  ASSERT_NE(copy->getComponent<RawImage>()->texture, nullptr);
  EXPECT_EQ(copy->getComponent<RawImage>()->texture->resourcePath(), "Ui/Swatch");
  EXPECT_EQ(copy->findChild("Label")->getComponent<Text>()->text, "?");
  EXPECT_EQ(h.engine.loadTemplate("Prefab/Nope"), nullptr);
  EXPECT_EQ(h.engine.loadTemplate("../scenes/0-Fixture"), nullptr) << "resource paths stay inside the assets";
}

}  // namespace
}  // namespace tinto

namespace tinto {
namespace {

// A front's packs: the parts below the runtime reach the one the front handed over, and every
// pack counts as here again once it is taken back.
TEST(Packs, TheFrontsServiceReachesTheWorldAndAnEmptyOneMeansAllHere) {
  // Its answers differ from the built-in service, which reports progress 1 and no failure. The
  // checks can therefore tell which of the two replied.
  struct Coming final : AssetPacks {
    std::vector<std::string> wanted;
    double progress(const std::string& pack) const override { return pack == kShadowPack ? 1 : 0.25; }
    void want(const std::string& pack) override { wanted.push_back(pack); }
    bool failing(const std::string&) const override { return true; }
  };
  Engine engine;
  AssetPacks* seen = engine.world().services().find<AssetPacks>();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->progress(levelPack(3)), 1);
  EXPECT_FALSE(seen->failing(levelPack(3)));

  auto coming = std::make_unique<Coming>();
  // The reference is taken before the move, which leaves coming empty and hands ownership to the
  // engine.
  Coming& front = *coming;
  engine.usePacks(std::move(coming));
  seen = engine.world().services().find<AssetPacks>();
  ASSERT_EQ(seen, &front);
  EXPECT_EQ(&engine.packs(), &front);
  EXPECT_EQ(seen->progress(levelPack(2)), 0.25);
  seen->want(levelPack(2));
  EXPECT_EQ(front.wanted, std::vector<std::string>{"level-2"});

  engine.usePacks(nullptr);
  // Looked up afresh after each usePacks, since a pointer found earlier belongs to the service
  // that was just replaced.
  seen = engine.world().services().find<AssetPacks>();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->progress(levelPack(2)), 1);
  EXPECT_FALSE(seen->failing(levelPack(2)));
}

}  // namespace
}  // namespace tinto
