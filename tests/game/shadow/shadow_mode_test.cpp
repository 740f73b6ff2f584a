// The whole shadow mode from its start, played through pointer input by the scripted player: every
// level of the book won in turn (the first one lost once on purpose and retried with the fail
// button), the page turned after each, and round to the first level again. What reached the
// analytics service is read back from the data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/runtime/engine.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"
#include "game/shadow/book_control.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

TEST(ShadowMode, AChildWinsEveryLevelRetriesALostOneAndComesRoundToTheFirst) {
  const fs::path data = fs::temp_directory_path() / ("tinto-shadow-mode-" + std::to_string(::getpid()));
  fs::remove_all(data);
  RunOptions o;
  o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
  o.dataDir = data;
  std::ostringstream err;
  std::size_t levels = 0;
  {
    std::unique_ptr<Engine> engine = makeGameEngine(o, err);
    ASSERT_TRUE(engine);
    engine->setScreenSize({1280, 720});
    ASSERT_TRUE(engine->loadSceneNow(kShadowScene));
    AutoPlayer player(0, /*loseShadowLevel=*/0);
    const Ticks step = toTicks(1.0 / 30);
    Ticks t = 0;
    std::vector<int> played;  // the level index of every level instance, in order
    std::uint64_t current = 0;
    for (; t < toTicks(15 * 60); t += step) {
      player.beforeFrame(*engine);
      engine->frame(t);
      ASSERT_TRUE(engine->dataErrors().empty()) << engine->dataErrors().front();
      const GameControll* c = GameControll::Instance(*engine).get();
      ASSERT_NE(c, nullptr);
      levels = c->levelControls.size();
      if (const LevelControl* level = c->levelControl.get(); level && level->ownerKey() != current) {
        current = level->ownerKey();
        played.push_back(level->index);
      }
      if (levels > 0 && static_cast<std::size_t>(player.shadow().won()) == levels && played.size() > levels) break;
    }
    ASSERT_GE(levels, 5u);
    ASSERT_EQ(static_cast<std::size_t>(player.shadow().won()), levels) << "by " << toSeconds(t) << " s";
    std::vector<int> expected;
    for (std::size_t i = 0; i <= levels; ++i) expected.push_back(static_cast<int>(i % levels));
    EXPECT_EQ(played, expected) << "each level once in book order, then the first again";
    const auto& acts = player.shadow().actions();
    const auto retry = std::find_if(acts.begin(), acts.end(), [](const std::string& a) { return a.ends_with("tap retry"); });
    std::string said;
    for (const std::string& a : acts) said += a + "\n";
    EXPECT_NE(retry, acts.end()) << "the first level was lost once and retried; the player did:\n" << said;
    const GameControll* c = GameControll::Instance(*engine).get();
    const BookControl* book = c ? c->bookControl.get() : nullptr;
    ASSERT_NE(book, nullptr);
    const Book* pages = book->pageBook.get();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentPaper, 0) << "after the last page the book is back at its first";
    engine->world().clear();
    GlobalEvent::of(*engine).clearAll();
  }
  std::ifstream events(data / "analytics.jsonl");
  std::vector<std::string> won;
  for (std::string line; std::getline(events, line);) {
    auto j = nlohmann::json::parse(line);
    if (j["call"] == "logAppEvent" && j["name"] == "fb_mobile_level_achieved") won.push_back(j["parameters"][0][1].get<std::string>());
  }
  std::vector<std::string> expected;
  for (std::size_t i = 1; i <= levels; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(won, expected) << "one level event per won level, fb_level = index + 1";
  std::ifstream logFile(data / "log.txt");
  std::stringstream log;
  log << logFile.rdbuf();
  for (std::size_t i = 0; i < levels; ++i) EXPECT_NE(log.str().find("关卡结束:" + std::to_string(i) + "\n"), std::string::npos) << i;
  fs::remove_all(data);
}

}  // namespace
}  // namespace tinto
