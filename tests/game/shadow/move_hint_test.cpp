// The move hint on every page, as the game plays it from the scene files: the hand comes after the
// idle delay with no input, shows the page's move (it presses on what to move and reaches the
// goal, goes round the dial's ring, or taps the tree), is gone in the frame of a press, stays away
// while the pointer is held and comes back a delay after the release; it never shows while play is
// stopped or once the level is won. In the book it waits for the start sequence, keeps away under
// the win panel and the page turn, and on the needle page goes round the mode's own dial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/graphics/camera.h"
#include "engine/ui/ui.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"
#include "game/shadow/drag_trun_circle.h"
#include "game/shadow/drop_ball.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/move_hint.h"
#include "game/shadow/scripted_input.h"
#include "game/shadow/ui_centre.h"

namespace tinto {
namespace {

constexpr glm::vec2 kScreen{1920, 1080};
constexpr glm::vec2 kAside{1700, 950};  // a press that moves nothing that matters on any page
constexpr float kNear = 24;             // pixels: the fingertip on a place (the lifted hand is off by ~19)

// What the hint of the level in play shows.
struct Hand {
  bool shown = false;
  glm::vec2 tip{0};                  // the fingertip, in screen pixels
  std::array<float, 4> rect{0, 0, 0, 0};  // the picture's screen rect
};

MoveHint* hintOf(Engine& e) {
  const GameControll* c = GameControll::Instance(e).get();
  LevelControl* level = c ? c->levelControl.get() : nullptr;
  return level ? level->gameObject().getComponentInChildren<MoveHint>(true) : nullptr;
}

Hand handOf(Engine& e) {
  Hand h;
  const MoveHint* hint = hintOf(e);
  const GameObject* o = hint ? hint->hand.get() : nullptr;
  if (!o || !o->activeInHierarchy()) return h;
  h.shown = true;
  h.tip = rootCanvasOf(*o)->worldToScreen(o->transform().position());
  h.rect = o->getComponent<Graphic>()->screenRect();
  return h;
}

// Where an object is on the screen: a UI object through its canvas, a world object through the
// main camera.
glm::vec2 screenOf(Engine& e, const GameObject& o) {
  if (const Canvas* c = rootCanvasOf(o)) return c->worldToScreen(o.transform().position());
  return glm::vec2(Camera::main(e.world())->worldToScreenPoint(o.transform().position()));
}

bool onScreen(const Hand& h) {
  return h.rect[0] >= 0 && h.rect[1] >= 0 && h.rect[2] <= kScreen.x && h.rect[3] <= kScreen.y && h.rect[2] > h.rect[0];
}

struct Page {
  const char* name;
  int scene;
  const char* from;  // what the hand presses on first (below the level)
  const char* to;    // where it goes (the same for a tap); empty for the dial
  const char* winning;  // the input fixture that wins the page
  double wonBy;
};

void PrintTo(const Page& p, std::ostream* os) { *os << p.name; }

const Page kPages[] = {
    {"Catch", 4, "Basket", "HintRight", "scene4-catch.txt", 9},
    {"Needle", 5, "", "", "scene5-wake-the-owl.txt", 5},
    {"Bears", 6, "Tree", "Tree", "scene6_taps.txt", 10},
    {"BirdHome", 7, "Bird", "House", "scene7-visits.txt", 7},
    {"Lantern", 8, "DragPoint", "Grapes", "scene8-light-win.txt", 2.5},
};

class MoveHintPage : public ::testing::TestWithParam<Page> {
 protected:
  void SetUp() override {
    g.engine.setScreenSize(kScreen);
    g.open(GetParam().scene);
    ASSERT_NE(hintOf(g.engine), nullptr);
    delay = static_cast<double>(hintOf(g.engine)->idleDelay);
    ASSERT_GT(delay, 1);
  }
  // The hand in each frame up to `seconds` from now.
  std::vector<Hand> watch(double seconds) {
    std::vector<Hand> seen;
    const double until = g.time() + seconds;
    while (g.time() < until - 1e-9) {
      g.frame();
      seen.push_back(handOf(g.engine));
    }
    return seen;
  }
  static bool anyShown(const std::vector<Hand>& seen) {
    return std::any_of(seen.begin(), seen.end(), [](const Hand& h) { return h.shown; });
  }
  GameObject& level() { return GameControll::Instance(g.engine)->levelControl->gameObject(); }
  // The bears page wins by itself as its balls roll (in about 8 s): without them it waits for
  // the child as the other pages do.
  void holdStill() {
    for (DropBall* d : level().getComponentsInChildren<DropBall>(true)) d->setEnabled(false);
  }

  testing::Game g;
  double delay = 0;
};

TEST_P(MoveHintPage, ComesWhenIdleAndShowsTheMove) {
  EXPECT_FALSE(anyShown(watch(delay - 0.1))) << "not before the idle delay";
  g.wait(0.15);
  const std::vector<Hand> loop = watch(static_cast<double>(hintOf(g.engine)->loopSeconds));
  float travel = 0;
  for (const Hand& h : loop) {
    ASSERT_TRUE(h.shown) << "shown all through its loop";
    EXPECT_TRUE(onScreen(h)) << h.rect[0] << " " << h.rect[1] << " " << h.rect[2] << " " << h.rect[3];
    travel = std::max(travel, glm::length(h.tip - loop.front().tip));
  }
  EXPECT_GT(travel, 10) << "the hand moves";

  auto closest = [&](glm::vec2 p) {
    float best = 1e9f;
    for (const Hand& h : loop) best = std::min(best, glm::length(h.tip - p));
    return best;
  };
  const Page& page = GetParam();
  if (*page.from) {
    EXPECT_LT(closest(screenOf(g.engine, *level().findChild(page.from))), kNear) << "presses on " << page.from;
    EXPECT_LT(closest(screenOf(g.engine, *level().findChild(page.to))), kNear) << "reaches " << page.to;
    return;
  }
  // The dial: the fingertip goes round the ring the ball rests on, most of the way.
  const DragTrunCircle* dial = hintOf(g.engine)->dial.get();
  ASSERT_NE(dial, nullptr);
  const glm::vec2 centre = screenOf(g.engine, *dial->turnPoint.get());
  const float radius = glm::length(screenOf(g.engine, *dial->show.get()) - centre);
  float leftmost = 1e9f;
  for (const Hand& h : loop) leftmost = std::min(leftmost, h.tip.x);
  EXPECT_NEAR(leftmost, centre.x - radius, kNear) << "round to the far side of the ring";
  EXPECT_LT(closest(centre + glm::vec2(0, radius)), kNear) << "over the top first: counter-clockwise";
}

TEST_P(MoveHintPage, GoesAtAPressAndComesBackAfterTheRelease) {
  holdStill();
  g.wait(delay + 0.5);
  ASSERT_TRUE(handOf(g.engine).shown);
  g.engine.pointerDown(kAside);
  g.frame();
  EXPECT_FALSE(handOf(g.engine).shown) << "gone in the frame of the press";
  EXPECT_FALSE(anyShown(watch(delay + 0.5))) << "away while the pointer is held";
  g.engine.pointerUp(kAside);
  EXPECT_FALSE(anyShown(watch(delay - 0.1))) << "away for the idle delay after the release";
  EXPECT_TRUE(anyShown(watch(0.4))) << "back after it";
  // A press and release within one frame counts too.
  g.engine.pointerDown(kAside);
  g.engine.pointerUp(kAside);
  g.frame();
  EXPECT_FALSE(handOf(g.engine).shown);
  EXPECT_FALSE(anyShown(watch(delay - 0.1)));
}

TEST_P(MoveHintPage, NeverWhilePlayIsStopped) {
  holdStill();
  GameControll::Instance(g.engine)->stop = true;
  EXPECT_FALSE(anyShown(watch(2 * delay)));
  GameControll::Instance(g.engine)->stop = false;
  EXPECT_FALSE(anyShown(watch(delay - 0.1))) << "the delay counts from play opening";
  EXPECT_TRUE(anyShown(watch(0.4)));
}

TEST_P(MoveHintPage, NeverAfterTheWin) {
  const auto& control = GameControll::Instance(g.engine)->levelControl;
  bool shownAfterWin = false;
  testing::playScript(g, GetParam().winning, GetParam().wonBy + delay + 3, [&] {
    if (control->won && handOf(g.engine).shown) shownAfterWin = true;
  });
  ASSERT_TRUE(control->won) << "the fixture still wins with the hint on the page";
  EXPECT_FALSE(shownAfterWin);
  EXPECT_FALSE(hintOf(g.engine)->showing);
}

INSTANTIATE_TEST_SUITE_P(Pages, MoveHintPage, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<Page>& i) { return std::string(i.param.name); });

// The book: the hand waits for the start sequence, never shows under the win panel or the page
// turn, and on the needle page goes round the mode's own dial (the template names none).
TEST(MoveHintBook, WaitsForPlayAndFindsTheModesDial) {
  testing::Game g;
  g.engine.setScreenSize(kScreen);
  g.open(kShadowScene);
  const GameControll* c = GameControll::Instance(g.engine).get();
  ASSERT_NE(c, nullptr);
  double opened = -1;
  bool shownWhileStopped = false;
  while (g.time() < 20 && opened < 0) {
    g.frame();
    if (c->stop && handOf(g.engine).shown) shownWhileStopped = true;
    if (!c->stop) opened = g.time();
  }
  ASSERT_GT(opened, 1) << "the start sequence holds play shut";
  g.runUntil(opened + static_cast<double>(hintOf(g.engine)->idleDelay) - 0.1);
  EXPECT_FALSE(handOf(g.engine).shown);
  g.wait(0.5);
  EXPECT_TRUE(handOf(g.engine).shown) << "on the lantern page after the start sequence and the delay";

  // The scripted player wins the lantern page and presses next; it is let go once the needle page
  // is in place.
  AutoPlayer player;
  while (g.time() < 60 && c->index != 1) {
    player.beforeFrame(g.engine);
    g.frame();
    if (c->stop && handOf(g.engine).shown) shownWhileStopped = true;
  }
  ASSERT_EQ(c->index, 1);
  if (g.engine.pointerHeld()) g.engine.pointerUp(g.engine.pointerPosition());
  while (g.time() < 80 && c->stop) {
    g.frame();
    if (handOf(g.engine).shown) shownWhileStopped = true;
  }
  EXPECT_FALSE(shownWhileStopped) << "never under the win panel, the page turn or a start sequence";
  ASSERT_FALSE(c->stop);

  const MoveHint* hint = hintOf(g.engine);
  ASSERT_NE(hint, nullptr);
  EXPECT_FALSE(hint->dial) << "the template names no dial";
  const DragTrunCircle* dial = c->uiCentre->dragTrun.get();
  ASSERT_NE(dial, nullptr);
  g.wait(static_cast<double>(hint->idleDelay) + 0.5);  // pressed on the ball by now
  const glm::vec2 centre = screenOf(g.engine, *dial->turnPoint.get());
  const float radius = glm::length(screenOf(g.engine, *dial->show.get()) - centre);
  ASSERT_GT(radius, 20);
  int onRing = 0;
  glm::vec2 first{-1};
  float travel = 0;
  for (int i = 0; i < 60; ++i) {
    g.frame();
    const Hand h = handOf(g.engine);
    ASSERT_TRUE(h.shown);
    if (first.x < 0) first = h.tip;
    travel = std::max(travel, glm::length(h.tip - first));
    if (std::abs(glm::length(h.tip - centre) - radius) < 3) ++onRing;
  }
  EXPECT_GT(travel, radius) << "the hand goes round";
  EXPECT_GT(onRing, 50) << "on the ring of the mode's dial while it carries";
}

}  // namespace
}  // namespace tinto
