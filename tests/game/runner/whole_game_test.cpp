// The whole colouring game from a fresh data folder, played through pointer input by the scripted
// player: the launch, the level select, every picture coloured step by step, next after each finish.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"
#include "support/game.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

TEST(WholeGame, AChildColoursAllFivePicturesAndEveryOneIsRecorded) {
  const fs::path data = fs::temp_directory_path() / ("tinto-whole-game-" + std::to_string(::getpid()));
  fs::remove_all(data);
  RunOptions o;
  o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
  o.dataDir = data;
  std::ostringstream err;
  {
    std::unique_ptr<Engine> engine = makeGameEngine(o, err);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->loadSceneNow(0));
    AutoPlayer player(5);
    const Ticks step = toTicks(1.0 / 30);
    Ticks t = 0;
    // Five pictures of four or five steps take a few minutes of play; stop well after that.
    for (; t < toTicks(30 * 60) && !(player.done() && engine->sceneIndex() == 1); t += step) {
      player.beforeFrame(*engine);
      engine->frame(t);
      ASSERT_TRUE(engine->dataErrors().empty()) << engine->dataErrors().front();
    }
    ASSERT_TRUE(player.done()) << "finished " << player.finished() << " pictures by " << toSeconds(t) << " s";
    for (int i = 0; i < 10; ++i, t += step) engine->frame(t);  // the level select sets itself up
    EXPECT_EQ(engine->sceneIndex(), 1);
    Prefs& p = engine->prefs();
    EXPECT_EQ(p.getInt("FinishAllLevel", 0), 1);
    EXPECT_EQ(p.getInt("UserLevel", 0), 5);
    EXPECT_EQ(p.getInt("LevelCount", 0), 5);
    for (int a = 1; a <= 5; ++a) {
      GameObject* b = engine->find("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_" + std::to_string(a));
      ASSERT_NE(b, nullptr);
      auto tex = b->getComponent<RawImage>()->texture;
      ASSERT_NE(tex, nullptr);
      EXPECT_EQ(tex->resourcePath(), "UiButton/WelcomeUI/SelectLevel_" + std::to_string(a)) << "every picture done";
    }
  }
  // What reached the analytics service and the log, as files on disk.
  std::ifstream events(data / "analytics.jsonl");
  std::vector<std::string> levels;
  for (std::string line; std::getline(events, line);) {
    auto j = nlohmann::json::parse(line);
    if (j["call"] == "logAppEvent" && j["name"] == "fb_mobile_level_achieved")
      levels.push_back(j["parameters"][0][1].get<std::string>());
  }
  EXPECT_EQ(levels, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  std::ifstream logFile(data / "log.txt");
  std::stringstream log;
  log << logFile.rdbuf();
  for (int a = 1; a <= 5; ++a)
    EXPECT_NE(log.str().find("DEBUG tavo Facebook lvl:" + std::to_string(a) + "\n"), std::string::npos) << a;
  fs::remove_all(data);
}

// With every picture done, the player in turn starts again from the first one (a long run colours
// all five round and round); the plain player keeps pressing the newest one.
TEST(WholeGame, ThePlayerInTurnStartsAgainFromTheFirstPicture) {
  struct Case {
    bool inTurn;
    int userLevel, expectLevel;
  };
  for (const Case c : {Case{false, 5, 5}, Case{true, 5, 1}, Case{true, 1, 1}}) {
    SCOPED_TRACE(std::string(c.inTurn ? "in turn" : "plain") + ", unlocked " + std::to_string(c.userLevel));
    testing::Game g;
    g.prefs().setInt("IsFirst", 1);
    g.prefs().setInt("UserLevel", c.userLevel);
    g.prefs().setInt("LevelCount", c.userLevel);
    g.open(1);
    AutoPlayer player;
    if (c.inTurn) player.playInTurn();
    for (int i = 0; i < 90 && player.actions().empty(); ++i) {
      player.beforeFrame(g.engine);
      g.frame();
    }
    ASSERT_EQ(player.actions().size(), 1u);
    EXPECT_NE(player.actions()[0].find("tap level " + std::to_string(c.expectLevel)), std::string::npos)
        << player.actions()[0];
    EXPECT_EQ(g.prefs().getInt("LevelCount", 0), c.expectLevel) << "the pressed level is the one played";
  }
}

}  // namespace
}  // namespace tinto
