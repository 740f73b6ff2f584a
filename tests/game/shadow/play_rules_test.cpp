// The rules that hold whatever the child does, checked after every frame of scripted runs as the
// headless runner plays them (pointer script first, then the scripted player, then the frame):
// - the settled book shows the paper of the level in play (a hand turn never puts it ahead);
// - a level ends once: one "level over" per level instance, one "关卡结束" and one analytics level
//   event per won level, and play stays shut while the win panel is up;
// - the bears page holds a bounded number of balls, all on the page;
// - the level's pencil cheers ("Pen_Win") at a win and droops ("Pen_Fail") at a loss.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/io/analytics.h"
#include "engine/io/input_script.h"
#include "engine/runtime/engine.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"
#include "game/shadow/book.h"
#include "game/shadow/book_control.h"
#include "game/shadow/drop_ball.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/shadow_control.h"
#include "game/shadow/win_menu.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

constexpr int kBearsScene = 6;
constexpr int kMostBalls = 12;  // what the bears page keeps at once

struct Case {
  const char* name;
  int scene;
  bool autoplay;
  int loseShadowLevel;  // the scripted player's level to lose once (-1: none)
  std::string script;   // pointer input, as in an input file
  double seconds;
  int wonAtLeast;       // levels the run must have won
};

// One swipe on the right edge of the page, 6.6 s to 7.3 s: after the first level's win, under its
// win panel.
std::string swipe() {
  std::string s = "6.6 down 1780 540\n";
  for (int i = 1; i <= 7; ++i) s += std::to_string(6.6 + 0.085 * i) + " move " + std::to_string(1780 - 210 * i) + " 540\n";
  return s + "7.3 up 300 540\n";
}

// Taps at (360, 710) every 0.1 s from 39.2 s: the tree of the bears page, before and while it opens.
std::string taps(double from, double to) {
  std::string s;
  for (int k = 0; from + 0.1 * k < to; ++k) {
    const double t = from + 0.1 * k;
    s += std::to_string(t) + " down 360 710\n" + std::to_string(t + 0.05) + " up 360 710\n";
  }
  return s;
}

const Case kCases[] = {
    {"SwipeOverThePageAfterAWin", kShadowScene, true, -1, swipe(), 30, 1},
    {"TapsOnTheTreeBeforeThePageOpens", kShadowScene, true, -1, taps(39.2, 50), 50, 3},
    {"TheBearsPageForFiveMinutes", kBearsScene, false, -1, "", 300, 1},
    {"ALostLevelRetriedAndWon", kShadowScene, true, 0, "", 20, 1},
};

class PlayRules : public ::testing::TestWithParam<Case> {};

std::string clipOf(const PencilControl* pencil) {
  SkeletonAnimation* a = pencil ? pencil->animationV.get() : nullptr;
  if (!a) return "";
  const auto cur = a->AnimationState().current(0);
  return cur ? cur->animation : "";
}

TEST_P(PlayRules, HoldAfterEveryFrame) {
  const Case& k = GetParam();
  const fs::path data = fs::temp_directory_path() / ("tinto-play-rules-" + std::to_string(::getpid()) + "-" + k.name);
  fs::remove_all(data);
  RunOptions o;
  o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
  o.dataDir = data;
  std::ostringstream err;
  std::unique_ptr<Engine> engine = makeGameEngine(o, err);
  ASSERT_TRUE(engine) << err.str();
  engine->setScreenSize({1920, 1080});
  ASSERT_TRUE(engine->loadSceneNow(k.scene));
  auto script = parseInputScript(k.script, k.name);
  ASSERT_TRUE(script) << script.error();
  AutoPlayer player(0, k.loseShadowLevel);

  std::size_t next = 0, logSeen = 0;
  std::uint64_t level = 0;
  bool endOpen = false;  // the level in play has ended and not been reset since
  GlobalEvent::of(*engine).onReset.add(&endOpen, [&](int) { endOpen = false; });
  int winsOfThisLevel = 0, wins = 0, losses = 0, mostBalls = 0;
  std::map<std::string, int> overLogs;  // "关卡结束:i" and how often
  const Ticks step = toTicks(1.0 / 60);
  for (Ticks t = 0; t <= toTicks(k.seconds); t += step) {
    for (; next < script->size() && toTicks((*script)[next].time) <= t; ++next) {
      const InputEvent& e = (*script)[next];
      if (e.kind == InputEvent::Kind::Down) engine->pointerDown({e.x, e.y});
      if (e.kind == InputEvent::Kind::Move) engine->pointerMove({e.x, e.y});
      if (e.kind == InputEvent::Kind::Up) engine->pointerUp({e.x, e.y});
    }
    if (k.autoplay) player.beforeFrame(*engine);
    engine->frame(t);
    ASSERT_TRUE(engine->dataErrors().empty()) << engine->dataErrors().front();
    const double now = toSeconds(t);
    const GameControll* c = GameControll::Instance(*engine).get();
    ASSERT_NE(c, nullptr);
    const LevelControl* lc = c->levelControl.get();
    if (lc && lc->ownerKey() != level) {
      level = lc->ownerKey();
      winsOfThisLevel = 0;
      endOpen = false;
    }
    const PencilControl* pencil = c->shadowControl ? c->shadowControl->nowPencil.get() : nullptr;
    const auto& entries = engine->log().entries();
    for (; logSeen < entries.size(); ++logSeen) {
      const std::string& m = entries[logSeen].message;
      if (m == "level over: won" || m == "level over: lost") {
        const bool won = m == "level over: won";
        ++(won ? wins : losses);
        EXPECT_FALSE(endOpen) << "a level ends once; again at " << now << " s";
        endOpen = true;
        if (won) {
          EXPECT_EQ(++winsOfThisLevel, 1) << "won again at " << now << " s";
        }
        if (pencil) {
          EXPECT_EQ(clipOf(pencil), won ? "Pen_Win" : "Pen_Fail") << m << " at " << now << " s";
        }
      }
      if (m.starts_with("关卡结束:")) {
        EXPECT_EQ(++overLogs[m], 1) << m << " again at " << now << " s";
      }
    }

    // The settled book shows the level in play.
    const BookControl* bookControl = c->bookControl.get();
    const Book* book = bookControl ? bookControl->pageBook.get() : nullptr;
    if (book && !c->levelControls.empty() && !book->flipping()) {
      ASSERT_EQ(book->currentPaper, c->index) << "the book is on another paper than the level at " << now << " s";
    }

    // Play stays shut while the win panel shows.
    if (const WinMenu* menu = engine->world().findComponent<WinMenu>(); menu && menu->win && menu->win->activeInHierarchy()) {
      ASSERT_TRUE(c->stop) << "play open under the win panel at " << now << " s";
    }

    // The ball dropper's copies: few, and on the page.
    if (const DropBall* dropper = engine->world().findComponent<DropBall>()) {
      const Transform& d = dropper->transform();
      const GameObject* parent = d.parent();
      const Transform* page = parent ? &parent->transform() : nullptr;
      int n = 0;  // the copies under the dropper, its template ball aside
      for (int i = 0; i < d.childCount(); ++i) {
        const GameObject* ball = d.child(i);
        if (ball == dropper->ball.get()) continue;
        ++n;
        if (page) {
          ASSERT_LT(page->inverseTransformPoint(ball->transform().position()).y, 5.0f) << "a ball above the page at " << now << " s";
        }
      }
      if (n > kMostBalls && mostBalls <= kMostBalls) ADD_FAILURE() << n << " balls at " << now << " s";
      mostBalls = std::max(mostBalls, n);
    }
  }
  EXPECT_GE(wins, k.wonAtLeast);
  if (k.loseShadowLevel >= 0) {
    EXPECT_GE(losses, 1);
  }
  if (k.scene == kShadowScene) {
    EXPECT_EQ(engine->analytics().recordsOf("app-events", "logAppEvent").size(), overLogs.size())
        << "one level event per won level";
  }
  EXPECT_LE(mostBalls, kMostBalls);
  if (k.scene == kBearsScene) {
    EXPECT_GT(mostBalls, 3) << "the tree drops balls all along";
  }
  engine->world().clear();
  GlobalEvent::of(*engine).clearAll();
  engine.reset();
  fs::remove_all(data);
}

INSTANTIATE_TEST_SUITE_P(Runs, PlayRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tinto
