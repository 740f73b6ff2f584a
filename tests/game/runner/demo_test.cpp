// `tinto play` where no window can open: the headless demo, run as a real process with the display
// taken out of its environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/texture.h"
#include "engine/io/image_io.h"
#include "engine/io/input_script.h"
#include "game/runner/demo.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;
using testing::readText;

class Demo : public testing::TempFolderTest {
 protected:
  /// `tinto play ARGS` without a display; `env` adds variables to the child's environment.
  Outcome play(const std::string& args, const std::string& env = "") {
    return testing::runTinto(dir, "play " + args, "env -u DISPLAY -u WAYLAND_DISPLAY " + env);
  }

  /// Checks the pictures the demo printed and returns their pixels, in order.
  std::vector<std::shared_ptr<Texture>> checkPictures(const Outcome& r, const fs::path& folder) {
    EXPECT_NE(r.out.find("pictures are in " + folder.string()), std::string::npos) << r.out;
    std::vector<std::shared_ptr<Texture>> pictures;
    for (const std::string& name : demoShotNames(demoSteps())) {
      EXPECT_NE(r.out.find(name), std::string::npos) << name << " not listed in:\n" << r.out;
      auto png = loadPng(folder / name);
      EXPECT_TRUE(png) << png.error();
      if (!png) continue;
      EXPECT_EQ((*png)->width(), 1920) << name;
      EXPECT_EQ((*png)->height(), 1080) << name;
      pictures.push_back(*png);
    }
    return pictures;
  }

};

TEST_F(Demo, WritesNumberedPicturesOfThePlayedSessionIntoTheNamedDataFolder) {
  const fs::path data = dir / "data";
  // The demo plays on that folder's progress: what it holds is read and kept beside what it adds.
  fs::create_directories(data);
  std::ofstream(data / "prefs.json") << "{\"KeptFromBefore\": 7}\n";
  Outcome r = play("--data-dir " + data.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no window here"), std::string::npos) << r.out;
  const auto pictures = checkPictures(r, data / "demo");
  ASSERT_EQ(pictures.size(), demoShotNames(demoSteps()).size());
  ASSERT_GE(pictures.size(), 4u);
  EXPECT_EQ(demoShotNames(demoSteps())[0], "01-launch.png");
  EXPECT_EQ(demoShotNames(demoSteps())[1], "02-select.png");
  // Each moment shows something new: launch, select, the press's cover, the play scene.
  for (std::size_t i = 1; i < pictures.size(); ++i)
    EXPECT_NE(pictures[i - 1]->pixels(), pictures[i]->pixels()) << "pictures " << i << " and " << i + 1;
  // The tap on level 1 really happened: the select scene stored the level.
  EXPECT_NE(readText(data / "prefs.json").find("\"LevelCount\": 1"), std::string::npos) << readText(data / "prefs.json");
  EXPECT_NE(readText(data / "prefs.json").find("\"KeptFromBefore\": 7"), std::string::npos) << readText(data / "prefs.json");
}

TEST_F(Demo, KeepsItsRecordOutOfTheChildsDataFolder) {
  const fs::path xdg = dir / "xdg";
  Outcome r = play("", "XDG_DATA_HOME=" + xdg.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(xdg / "tinto")) << "the demo wrote into the real data folder";
  const std::string marker = "pictures are in ";
  const std::size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const fs::path folder = r.out.substr(at + marker.size(), r.out.find('\n', at) - at - marker.size());
  EXPECT_EQ(folder.filename(), "demo");
  checkPictures(r, folder);
  EXPECT_TRUE(fs::exists(folder.parent_path() / "prefs.json"));
  fs::remove_all(folder.parent_path());
}

TEST(DemoTimeline, ItsScriptParsesAndEveryStepFallsInsideTheRun) {
  const auto& steps = demoSteps();
  auto events = parseInputScript(demoInputScript(steps), "demo");
  ASSERT_TRUE(events) << events.error();
  EXPECT_TRUE(events->empty()) << "the scripted player does the pressing and rubbing";

  RunOptions base;
  base.dataDir = "/d";
  const RunOptions o = demoRunOptions(base, steps, "/d/demo");
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.autoplay);
  EXPECT_EQ(o.input, fs::path("/d/demo/input.txt"));
  ASSERT_EQ(o.screenshots.size(), demoShotNames(steps).size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_LT(steps[i].time, o.seconds) << i;
    if (i > 0) {
      EXPECT_LE(steps[i - 1].time, steps[i].time) << "the timeline is out of order at " << i;
    }
  }
  EXPECT_EQ(o.screenshots[1].second, fs::path("/d/demo/02-select.png"));
  EXPECT_DOUBLE_EQ(o.screenshots[1].first, steps[1].time);
}

TEST(DemoTimeline, NumbersPicturesWithTwoDigits) {
  std::vector<DemoStep> steps;
  for (int i = 0; i < 11; ++i) steps.push_back({i * 0.1, i == 3 ? "tap X" : "", i == 3 ? "" : "s"});
  const auto names = demoShotNames(steps);
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[0], "01-s.png");
  EXPECT_EQ(names[9], "10-s.png");
}

}  // namespace
}  // namespace tinto
