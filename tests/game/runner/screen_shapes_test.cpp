// Both games on every shape of screen a child holds: phones upright, a 4:3 tablet, 16:9 and 21:9.
// The scripted player finds its targets through the scene, so each of its presses must land on
// the screen; the shadow mode's book is won to its end with its page whole on the screen and its
// hint large enough to read, and the colouring game's picture is as large as the screen allows,
// the finish panel's buttons on the screen too (a tablet steps back for them at the finish).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using Box = std::array<float, 4>;  // x0, y0, x1, y1 in screen pixels

// The name labels failures through SCOPED_TRACE, and the size, width then height in pixels, goes
// to setScreenSize.
struct Shape {
  const char* name;
  glm::ivec2 size;
};

constexpr Shape kShapes[] = {
    {"phone upright", {1080, 2340}}, {"taller phone upright", {1170, 2532}}, {"tablet 4:3", {2048, 1536}},
    {"16:9", {1920, 1080}},          {"21:9", {2560, 1080}},
};

std::string show(const Box& b) {
  std::ostringstream s;
  s << "[" << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3] << "]";
  return s.str();
}

// A box may overhang each edge by up to one pixel, so rounding in the layout does not fail a fit
// that is exact. On a 1080 wide screen a right edge of 1080.6 passes and 1081.5 does not.
bool onScreen(const Box& b, glm::ivec2 screen) {
  constexpr float kSlack = 1;
  return b[0] >= -kSlack && b[1] >= -kSlack && b[2] <= static_cast<float>(screen.x) + kSlack &&
         b[3] <= static_cast<float>(screen.y) + kSlack;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "  " + l + "\n";
  return all;
}

// One engine with its own data directory for one shape. The destructor also runs when an ASSERT
// leaves the test early, so nothing saved for one shape reaches the next.
struct ShapedRun {
  fs::path data;
  std::unique_ptr<Engine> engine;

  ShapedRun(const Shape& shape, const std::string& tag) {
    // The process id keeps test processes running at once apart, and the tag does so for the two
    // tests. Shapes within a test share the path, so one run must end before the next begins.
    data = fs::temp_directory_path() / ("tinto-shapes-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(data);
    RunOptions o;
    o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
    o.dataDir = data;
    std::ostringstream err;
    engine = makeGameEngine(o, err);
    // A constructor cannot use ASSERT, which returns from the function. A failure is only recorded
    // here and engine stays null, so each test asserts on it before use.
    EXPECT_TRUE(engine) << err.str();
    if (engine) engine->setScreenSize(shape.size);
  }
  ~ShapedRun() {
    if (engine) {
      // Members are destroyed after this body, so the engine is still alive while its world and
      // its events are cleared.
      engine->world().clear();
      GlobalEvent::of(*engine).clearAll();
    }
    fs::remove_all(data);
  }
};

TEST(ScreenShapes, TheBookIsWonToItsEndWithEveryPageWholeAndItsHintReadable) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    ShapedRun run(shape, "book");
    ASSERT_TRUE(run.engine);
    Engine& engine = *run.engine;
    ASSERT_TRUE(engine.loadSceneNow(kShadowScene));
    AutoPlayer player;
    std::vector<int> looked;  // the level indices whose page was checked in play
    const Ticks step = toTicks(1.0 / 30);
    std::size_t levels = 0;
    Ticks t = 0;
    // The limit is eight minutes of game time, not of real time: 14400 frames at 30 a second. t
    // outlives the loop because the message below reports when it stopped.
    for (; t < toTicks(8 * 60); t += step) {
      player.beforeFrame(engine);
      engine.frame(t);
      ASSERT_TRUE(engine.dataErrors().empty()) << engine.dataErrors().front();
      const GameControll* c = GameControll::Instance(engine).get();
      ASSERT_NE(c, nullptr);
      levels = c->levelControls.size();
      // Without the check for levels above zero, a list still empty would equal zero wins and end
      // the run on its first frame.
      if (levels > 0 && static_cast<std::size_t>(player.shadow().won()) == levels) break;
      const LevelControl* level = c->levelControl.get();
      // Frames with no current level, or with play stopped, are passed over, and a level already
      // in looked is not measured again.
      if (!level || c->stop || std::find(looked.begin(), looked.end(), level->index) != looked.end()) continue;
      looked.push_back(level->index);
      // In play: the page under its mask, and the level's hint, are whole on the screen.
      const GameObject* mask = engine.find("GameControll/UI/BookMask");
      ASSERT_NE(mask, nullptr);
      const Box page = mask->getComponent<Graphic>()->screenRect();
      EXPECT_TRUE(onScreen(page, shape.size)) << "page " << show(page) << " on level " << level->index + 1;
      // The widest 16:9 page that fits is the smaller of the screen's width and 16/9 of its
      // height. At 1080x2340 that is 1080, so the page must exceed 918 pixels; at 2560x1080 it is
      // 1920, so 1632.
      EXPECT_GT(page[2] - page[0], 0.85f * static_cast<float>(std::min(shape.size.x, shape.size.y * 16 / 9)))
          << "the page fills the screen's width or height: " << show(page);
      const GameObject* hintObject = engine.find(level->gameObject().path() + "/Canvas/Hint");
      ASSERT_NE(hintObject, nullptr) << "level " << level->index + 1;
      const Text* hint = hintObject->getComponent<Text>();
      ASSERT_NE(hint, nullptr);
      const Box hintRect = hint->screenRect();
      const glm::vec2 box = hintObject->transform().rectMax() - hintObject->transform().rectMin();
      // The ratio of the hint's height on the screen to its height in layout units turns the font
      // size into pixels. A size of 40 in a box 100 units high, drawn 50 pixels high, gives 20.
      const float em = hint->fontSize * (hintRect[3] - hintRect[1]) / box.y;
      EXPECT_GE(em, 0.03f * static_cast<float>(shape.size.y)) << "\"" << hint->text << "\"";
      EXPECT_TRUE(onScreen(hintRect, shape.size)) << "hint " << show(hintRect);
    }
    ASSERT_GE(levels, 5u);
    // The loop also ends when time runs out, so the win count is what tells a finished book from a
    // timeout.
    EXPECT_EQ(static_cast<std::size_t>(player.shadow().won()), levels) << "by " << toSeconds(t) << " s";
    EXPECT_EQ(looked.size(), levels) << "every page was seen in play";
    const Aims& aims = player.shadow().aims();
    // An empty list of misses proves nothing if hardly anything was pressed, so a real number of
    // aims is required first.
    EXPECT_GT(aims.total(), 100);
    EXPECT_TRUE(aims.offScreen().empty()) << "pressed off the screen at:\n" << listed(aims.offScreen());
  }
}

TEST(ScreenShapes, ThePictureIsAsLargeAsTheScreenAllowsAndTheFinishPanelFitsOnIt) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    ShapedRun run(shape, "picture");
    ASSERT_TRUE(run.engine);
    Engine& engine = *run.engine;
    ASSERT_TRUE(engine.loadSceneNow(0));
    AutoPlayer player(1);
    const glm::vec2 screen(shape.size);
    // The whole 1920x1080 layout fitted in: the least the picture may be.
    const float letterbox = std::min(screen.x / 1920, screen.y / 1080);
    bool measured = false, buttonsSeen = false;
    const Ticks step = toTicks(1.0 / 30);
    for (Ticks t = 0; t < toTicks(120) && !player.done(); t += step) {
      player.beforeFrame(engine);
      engine.frame(t);
      ASSERT_TRUE(engine.dataErrors().empty()) << engine.dataErrors().front();
      if (engine.sceneIndex() != 2) continue;
      if (!measured) {
        const GameObject* paper = engine.find("Canvas/paper");
        ASSERT_NE(paper, nullptr);
        const Box r = paper->getComponent<Graphic>()->screenRect();
        // Set before the expectations, so a picture that fails them is reported once and not on
        // every later frame.
        measured = true;
        EXPECT_TRUE(onScreen(r, shape.size)) << "the picture " << show(r);
        // At 1080x2340 the letterbox scale is 0.5625, so the picture must be at least about 618
        // pixels wide; the 0.999 absorbs float rounding.
        EXPECT_GE(r[2] - r[0], 1100 * letterbox * 0.999f) << "no smaller than the letterboxed layout " << show(r);
        // Three cases by shape: upright, then 16:9 or wider, then the rest. 1920x1080 gives 17280
        // on both sides of the second test and counts as wide; 2048x1536 gives 18432 against 24576
        // and falls to the last.
        if (shape.size.y > shape.size.x) {
          EXPECT_GE(r[2] - r[0], 0.9f * screen.x) << "upright, it spans the width";
        } else if (screen.x * 9 >= screen.y * 16) {
          EXPECT_GE(r[3] - r[1], 0.75f * screen.y) << "wide, it spans most of the height";
        } else {
          EXPECT_GE(r[2] - r[0], 0.7f * screen.x) << "on a tablet, it spans most of the width";
        }
      }
      const GameObject* next = engine.find("FinishPanel/BtnObj/NextBtn");
      // The buttons are measured only once the next button is almost opaque, and then on every
      // such frame until the player is done.
      if (!next || next->getComponent<Graphic>()->color.a < 0.99f) continue;
      buttonsSeen = true;
      for (const char* path : {"FinishPanel/BtnObj/NextBtn", "FinishPanel/BtnObj/MenuBtn", "FinishPanel/CameraBtn"}) {
        const GameObject* b = engine.find(path);
        ASSERT_NE(b, nullptr) << path;
        EXPECT_TRUE(onScreen(b->getComponent<Graphic>()->screenRect(), shape.size))
            << path << " " << show(b->getComponent<Graphic>()->screenRect());
      }
    }
    // The checks inside the loop are skipped if their scene or panel never appears; these flags
    // make such a run fail instead of passing unseen.
    EXPECT_TRUE(measured);
    EXPECT_TRUE(buttonsSeen);
    EXPECT_TRUE(player.done()) << "the first picture coloured to its finish and next pressed";
    EXPECT_TRUE(player.aims().offScreen().empty()) << "pressed off the screen at:\n" << listed(player.aims().offScreen());
  }
}

}  // namespace
}  // namespace tinto
