// The shadow mode's controller and level root on the mode's own scene: the start sequence of a
// level frame by frame, the end of a level (won and lost), the win menu's buttons, the page turn
// and the switch to the next level, the wrap after the last one, a one-level list and a second
// controller.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/skeleton.h"
#include "engine/core/log.h"
#include "engine/io/analytics.h"
#include "game/runner/runner.h"
#include "game/shadow/book.h"
#include "game/shadow/book_control.h"
#include "game/shadow/drag_trun_circle.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/light_control.h"
#include "game/shadow/shadow_control.h"
#include "game/shadow/ui_centre.h"
#include "game/shadow/win_menu.h"
#include "support/game.h"

namespace tinto {
namespace {

// The mode's scene, opened on a 1920 x 1080 screen at 60 frames a second.
struct Mode {
  testing::Game g;

  explicit Mode(bool firstFrame = true) {
    g.engine.setScreenSize({1920, 1080});
    EXPECT_TRUE(g.engine.loadSceneNow(kShadowScene));
    if (firstFrame) g.frame();
  }
  ~Mode() {
    g.engine.world().clear();
    GlobalEvent::of(g.engine).clearAll();
  }
  GameControll& controller() { return *GameControll::Instance(g.engine); }
  LevelControl& level() { return *controller().levelControl; }
  Book& book() { return *controller().bookControl->pageBook; }
  Image& mask() { return *controller().bookControl->bookMask; }
  WinMenu& menu() { return *g.engine.world().findComponent<WinMenu>(); }
  bool shown(const ObjectRef& o) { return o && o->activeInHierarchy(); }
  GameObject& dial() { return controller().uiCentre->dragTrun->gameObject(); }
  PencilControl& pencil() { return *controller().shadowControl->nowPencil; }
  std::string pencilClip() {
    SkeletonAnimation* a = pencil().animationV.get();
    if (!a || !a->gameObject().activeInHierarchy()) return "(hidden)";
    const auto cur = a->AnimationState().current(0);
    return cur ? cur->animation : "";
  }
  int levelEvents() { return static_cast<int>(g.engine.analytics().recordsOf("app-events", "logAppEvent").size()); }
  /// Runs frames until `seconds` after `from` (inclusive).
  void at(double from, double seconds) { g.runUntil(from + seconds + 1e-9); }
  /// Wins the level in play and presses next once the win panel is up.
  void winAndNext() {
    level().OverLevel(true);
    g.wait(level().index == 0 ? 2.5 : 1.5);
    g.wait(1.05);
    ASSERT_TRUE(shown(menu().nextBtn));
    menu().OnNext();
    g.frame();
  }
  /// Runs frames until the level in play is a new one (at most `seconds`).
  bool untilNewLevel(double seconds) {
    const std::uint64_t old = level().ownerKey();
    const double end = g.time() + seconds;
    while (g.time() < end) {
      g.frame();
      if (controller().levelControl && level().ownerKey() != old) return true;
    }
    return false;
  }
};

TEST(GameControll, ALevelStartsInStepsAndOpensPlayAtThreeAndAHalfSeconds) {
  Mode m;
  GameControll& c = m.controller();
  ASSERT_GE(c.levelControls.size(), 5u);
  EXPECT_EQ(c.index, 0);
  EXPECT_EQ(m.level().index, 0);
  // t = 0: the start banner and the full mask, the pencil hidden, play stopped.
  EXPECT_TRUE(c.stop);
  EXPECT_TRUE(m.shown(c.startAnimation));
  EXPECT_FLOAT_EQ(m.mask().fillAmount, 1);
  EXPECT_EQ(m.pencilClip(), "(hidden)");
  EXPECT_EQ(m.dial().activeSelf(), m.level().haveDragCircle);
  EXPECT_TRUE(m.level().gameObject().transform().parent() == c.levelParent.get());
  EXPECT_EQ(m.g.engine.targetFrameRate(), 60);

  m.at(0, 0.79);
  EXPECT_FLOAT_EQ(m.mask().fillAmount, 1) << "the mask waits 0.8 s";
  m.at(0, 0.82);
  const float early = m.mask().fillAmount;
  EXPECT_LT(early, 1);
  m.at(0, 3.49);
  EXPECT_TRUE(c.stop) << "play opens at 3.5 s";
  EXPECT_TRUE(m.shown(c.startAnimation));
  EXPECT_LT(m.mask().fillAmount, early);
  EXPECT_GT(m.mask().fillAmount, 0) << "the mask runs on past the routine";
  m.at(0, 3.5);
  EXPECT_FALSE(c.stop);
  EXPECT_FALSE(m.shown(c.startAnimation));
  EXPECT_EQ(m.pencilClip(), "Pen_Start");
  EXPECT_TRUE(m.dial().activeSelf()) << "the dial shows whatever the level says";
  m.at(0, 4.31);
  EXPECT_FLOAT_EQ(m.mask().fillAmount, 0) << "empty at 0.8 + 3.5 s";
}

TEST(GameControll, AWonLevelIsLoggedReportedAndUnlocksTheBookThenTheWinPanelShows) {
  Mode m;
  m.g.wait(3.6);
  GameControll& c = m.controller();
  const int events = m.levelEvents();
  const double end = m.g.time();
  m.level().OverLevel(true);
  EXPECT_TRUE(c.stop);
  EXPECT_EQ(m.pencilClip(), "Pen_Win") << "the pencil cheers at a win";
  m.at(end, 2.45);
  EXPECT_FALSE(m.g.engine.log().contains("关卡结束:0")) << "the first level waits 2.5 s";
  EXPECT_FALSE(m.book().interactable);
  m.at(end, 2.55);
  EXPECT_TRUE(m.g.engine.log().contains("关卡结束:0"));
  EXPECT_EQ(m.levelEvents(), events + 1);
  EXPECT_TRUE(m.book().interactable);
  EXPECT_FALSE(m.dial().activeSelf()) << "a win hides the dial";
  EXPECT_FALSE(m.shown(m.menu().win));
  m.at(end, 3.45);
  EXPECT_FALSE(m.shown(m.menu().win)) << "the panel comes 1 s after the hub hears";
  m.at(end, 3.6);
  EXPECT_TRUE(m.shown(m.menu().win));
  EXPECT_TRUE(m.shown(m.menu().nextBtn));

  // Next: the page turns, and when it lands the next level starts on the next page.
  m.menu().OnNext();
  m.g.frame();
  EXPECT_EQ(c.index, 1);
  EXPECT_TRUE(m.book().flipping());
  EXPECT_FALSE(m.shown(m.menu().win));
  ASSERT_TRUE(m.untilNewLevel(2));
  EXPECT_FALSE(m.book().flipping());
  EXPECT_EQ(m.level().index, 1);
  EXPECT_EQ(m.book().currentPaper, 1);
  EXPECT_FALSE(m.book().interactable);
  EXPECT_EQ(c.bookControl->gameContent->transform().parent(), c.bookControl->pages[1].get());
  EXPECT_TRUE(c.stop) << "play stays stopped until the next start sequence opens it";

  // A later level waits 1.5 s between its end and the hub's news.
  m.g.wait(3.6);
  const double end2 = m.g.time();
  m.level().OverLevel(true);
  m.at(end2, 1.45);
  EXPECT_FALSE(m.g.engine.log().contains("关卡结束:1"));
  m.at(end2, 1.55);
  EXPECT_TRUE(m.g.engine.log().contains("关卡结束:1"));
}

TEST(GameControll, ALostLevelIsNeitherLoggedNorReportedAndTheFailButtonResetsItInPlace) {
  Mode m;
  m.g.wait(3.6);
  GameControll& c = m.controller();
  const int events = m.levelEvents();
  const std::uint64_t level = m.level().ownerKey();
  LightControl* light = m.level().lightControl.get();
  ASSERT_NE(light, nullptr);
  GameObject* handle = light->dragPoint.get();
  ASSERT_NE(handle, nullptr);
  const glm::vec3 rest = handle->transform().position();
  handle->transform().setPosition(rest + glm::vec3(1, 1, 0));  // where a drag left it
  const double end = m.g.time();
  m.level().OverLevel(false);
  m.at(end, 2.55);
  EXPECT_TRUE(m.shown(m.menu().fail)) << "the fail panel at once";
  EXPECT_FALSE(m.g.engine.log().contains("关卡结束:0"));
  EXPECT_EQ(m.levelEvents(), events);
  EXPECT_FALSE(m.book().interactable);
  EXPECT_TRUE(c.stop);

  m.menu().OnFail();
  m.g.frame();
  EXPECT_FALSE(c.stop) << "play resumes at once";
  EXPECT_EQ(m.level().ownerKey(), level) << "the same level, reset in place";
  EXPECT_FALSE(m.shown(m.menu().fail));
  const glm::vec3 back = handle->transform().position();
  EXPECT_NEAR(back.x, rest.x, 1e-4f);
  EXPECT_NEAR(back.y, rest.y, 1e-4f);
}

TEST(GameControll, AfterTheLastLevelTheBookJumpsBackAndTheFirstLevelStartsAtOnce) {
  Mode m;
  GameControll& c = m.controller();
  const int n = static_cast<int>(c.levelControls.size());
  for (int i = 0; i < n - 1; ++i) {
    m.g.wait(3.6);
    m.winAndNext();
    ASSERT_TRUE(m.untilNewLevel(2)) << "level " << i + 1;
    EXPECT_EQ(m.level().index, i + 1);
  }
  m.g.wait(3.6);
  m.level().OverLevel(true);
  m.g.wait(1.5 + 1.05);
  m.menu().OnNext();  // switches the level within this call: no page turn
  EXPECT_EQ(c.index, 0);
  EXPECT_EQ(m.level().index, 0);
  EXPECT_FALSE(m.book().flipping());
  EXPECT_EQ(m.book().currentPaper, 0);
  EXPECT_FALSE(m.book().interactable);
  EXPECT_EQ(c.bookControl->lastLevel, 0);
  EXPECT_EQ(c.bookControl->gameContent->transform().parent(), c.bookControl->pages[0].get());
}

TEST(GameControll, AOneLevelListPlaysItsLevelAgainAfterEveryPageTurn) {
  Mode m(/*firstFrame=*/false);
  GameControll& c = m.controller();
  c.levelControls.resize(1);
  m.g.frame();
  const std::string name = m.level().gameObject().name();
  for (int round = 0; round < 2; ++round) {
    m.g.wait(3.6);
    m.winAndNext();
    EXPECT_EQ(c.index, 0);
    ASSERT_TRUE(m.untilNewLevel(2));
    EXPECT_EQ(m.level().gameObject().name(), name);
    EXPECT_EQ(m.level().index, 0);
  }
}

TEST(GameControll, ASecondControllerDestroysItselfAndTheFirstPlaysOn) {
  Mode m;
  GameControll* first = GameControll::Instance(m.g.engine).get();
  const std::uint64_t level = m.level().ownerKey();
  ASSERT_TRUE(m.g.engine.loadSceneNow(kShadowScene));  // the mode's scene again: its tree survived
  m.g.frame();
  m.g.frame();
  EXPECT_EQ(GameControll::Instance(m.g.engine).get(), first);
  int controllers = 0;
  m.g.engine.world().forEach([&](GameObject& o) { controllers += o.getComponent<GameControll>() ? 1 : 0; });
  EXPECT_EQ(controllers, 1);
  EXPECT_EQ(m.level().ownerKey(), level);
}

// Two games in one process, each on the mode's scene: each has its own controller, hub and shared
// handle, and the end of a level in one, or the end of the whole game, is nothing to the other.
TEST(GameControll, TwoGamesInOneProcessAreEachTheirOwn) {
  auto a = std::make_unique<Mode>();
  Mode b;
  GameControll* inA = a->g.engine.world().findComponent<GameControll>();
  GameControll* inB = b.g.engine.world().findComponent<GameControll>();
  ASSERT_NE(inA, nullptr);
  ASSERT_NE(inB, nullptr) << "the second game's controller is not a second controller of the first";
  EXPECT_EQ(&a->controller(), inA);
  EXPECT_EQ(&b.controller(), inB);
  a->g.wait(3.6);
  b.g.wait(3.6);
  ASSERT_FALSE(inA->stop || inB->stop) << "both levels are open for play";

  a->level().OverLevel(true);
  EXPECT_TRUE(inA->stop);
  EXPECT_FALSE(inB->stop) << "the other game's play stays open";
  a->g.wait(2.6);
  b.g.wait(2.6);
  EXPECT_TRUE(a->menu().isWin) << "the game whose level ended hears of it";
  EXPECT_FALSE(b.menu().isWin) << "the other does not";

  a.reset();
  b.g.frame();
  ASSERT_EQ(b.g.engine.world().findComponent<GameControll>(), inB);
  EXPECT_EQ(&b.controller(), inB);
  b.level().OverLevel(true);
  EXPECT_TRUE(inB->stop);
  b.g.wait(2.6);
  EXPECT_TRUE(b.menu().isWin) << "the game left standing still hears its own hub";
}

}  // namespace
}  // namespace tinto
