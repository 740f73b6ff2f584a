// Level 1's first step coloured by a committed input file of real pointer events, through the
// headless runner as a process: the mask reaches its threshold and the pictures show the strokes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "engine/io/image_io.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

TEST(ScriptedStep, TheFirstStepOfLevelOneIsRubbedAwayByRealStrokes) {
  const fs::path dir = fs::temp_directory_path() / ("tinto-step-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path input = fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/input/level1-step1.txt";
  const std::string cmd = std::string(TINTO_BINARY) + " run --headless --seconds 11 --input " +
                          input.string() + " --data-dir " + (dir / "data").string() + " --screenshot 2.4:" +
                          (dir / "fly-in.png").string() + " --screenshot 3.6:" + (dir / "outline.png").string() +
                          " --screenshot 6.5:" + (dir / "rubbing.png").string() + " --screenshot 11:" +
                          (dir / "done.png").string() + " >/dev/null 2>" + (dir / "err.txt").string();
  fs::create_directories(dir);
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  std::ifstream prefsFile(dir / "data" / "prefs.json");
  const auto prefs = nlohmann::json::parse(prefsFile);
  EXPECT_EQ(prefs["shunxu"], 2) << "the first step's mask reached its threshold and handed over to step 2";

  auto at = [&](const char* name, int x, int topY) {  // a pixel, counted from the picture's top-left
    auto png = loadPng(dir / name);
    EXPECT_TRUE(png) << png.error();
    return png ? (*png)->getPixel(x, (*png)->height() - 1 - topY) : Color32{};
  };
  // The step's grey is a light lilac grey: blue at least as strong as red.
  auto grey = [](Color32 c) { return c.r > 150 && c.g > 150 && c.b + 2 >= c.r && std::abs(c.r - c.g) < 30; };
  auto orange = [](Color32 c) { return c.r > 200 && c.g > 100 && c.g < 200 && c.b < 110; };
  // The forehead, rubbed by the first strokes, and the cheek below it, not yet.
  EXPECT_NE(at("fly-in.png", 922, 330), at("outline.png", 922, 330)) << "the grey is still on its way at 2.4 s";
  EXPECT_TRUE(grey(at("outline.png", 922, 330))) << "and in place, its outline blinking, at 3.6 s";
  EXPECT_TRUE(orange(at("rubbing.png", 922, 330))) << "the colour shows where the strokes went";
  EXPECT_TRUE(grey(at("rubbing.png", 922, 527))) << "and the grey stays where they did not yet";
  EXPECT_FALSE(grey(at("done.png", 922, 527))) << "the finished step shows its colour (under step 2's veil)";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tinto
