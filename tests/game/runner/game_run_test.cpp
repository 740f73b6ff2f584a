// The game's own start, run as a real process from a fresh data folder, as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

// The fixture text is read through the same helper the other runner tests use; what comes back
// goes straight to the JSON parser.
std::string slurp(const fs::path& p) { return testing::readText(p); }

// Two runs share one data folder: the first shows what a fresh start writes, the second that a tap
// adds to it without losing anything.
TEST(GameRun, TheLevelSelectComesUpAndAPressOnLevelOneStartsItAndTheRecordStays) {
  // The process id keeps test processes running at the same time apart, and the folder is cleared
  // first because an earlier process may have left one under the same id.
  const fs::path dir = fs::temp_directory_path() / ("tinto-game-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string data = " --data-dir " + (dir / "data").string();
  auto tinto = [&](const std::string& args) { return testing::runTinto(dir, args).status; };
  // No --scene is given, so the scene index in the dump is the game's own choice. The dump at 0.9
  // s falls inside the 1 s run.
  ASSERT_EQ(tinto("run --headless --seconds 1 --dump 0.9:" + (dir / "d.json").string() + data), 0);
  const auto dump = nlohmann::json::parse(slurp(dir / "d.json"));
  EXPECT_EQ(dump["scene"]["index"], 1);
  std::vector<std::string> pictures;
  for (const auto& o : dump["objects"]) {
    const std::string path = o["path"];
    // The prefix also matches the buttons' children, so paths with "/Text" are dropped, leaving
    // one texture for each button in dump order.
    if (path.rfind("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_", 0) == 0 && path.find("/Text") == std::string::npos)
      pictures.push_back(o["texture"]);
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{
                          "UiButton/WelcomeUI/SelectLevel_1_mask", "UiButton/WelcomeUI/SelectLevel_2_graymask",
                          "UiButton/WelcomeUI/SelectLevel_3_graymask", "UiButton/WelcomeUI/SelectLevel_4_graymask",
                          "UiButton/WelcomeUI/SelectLevel_5_graymask"}));
  auto prefs = nlohmann::json::parse(slurp(dir / "data" / "prefs.json"));
  // The whole object is compared, so an extra key fails too. LevelCount is therefore known to be
  // absent before the tap.
  EXPECT_EQ(prefs, nlohmann::json({{"IsFirst", 1}, {"UserLevel", 1}}));
  // The log holds one JSON value a line, and only the first line is cut out and parsed.
  const auto first = nlohmann::json::parse(slurp(dir / "data" / "analytics.jsonl").substr(0, slurp(dir / "data" / "analytics.jsonl").find('\n')));
  EXPECT_EQ(first["service"], "attribution");
  EXPECT_EQ(first["call"], "start");
  EXPECT_EQ(first["appToken"], "qa5m1ztc9hve");

  std::ofstream(dir / "tap.txt") << "1.5 tap Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1\n";
  // With the tap at 1.5 s, the dumps at 1.78 s and 1.8 s stand 0.28 s and 0.3 s after it, on
  // either side of the scene change.
  ASSERT_EQ(tinto("run --headless --seconds 2 --input " + (dir / "tap.txt").string() + " --dump 1.78:" +
                  (dir / "before.json").string() + " --dump 1.8:" + (dir / "after.json").string() + data),
            0);
  EXPECT_EQ(nlohmann::json::parse(slurp(dir / "before.json"))["scene"]["index"], 1) << "not before 0.3 s";
  EXPECT_EQ(nlohmann::json::parse(slurp(dir / "after.json"))["scene"]["index"], 2) << "the play scene 0.3 s later";
  prefs = nlohmann::json::parse(slurp(dir / "data" / "prefs.json"));
  EXPECT_EQ(prefs["LevelCount"], 1);
  EXPECT_EQ(prefs["IsFirst"], 1) << "the second run kept the record";
  EXPECT_EQ(prefs["UserLevel"], 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tinto
