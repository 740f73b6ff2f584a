// Every file the game reads, with something else in its place: a named pipe (which would hold the
// open up for ever), a device of endless bytes, a folder, a socket, a link to a folder or to
// nothing, or a file far over its limit. The run ends, one message names the file and what it is,
// and the thing is left exactly as it was (a store is neither kept aside as damaged nor saved over).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/io/file_read.h"
#include "support/in_the_way.h"
#include "support/patched_assets.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  const char* asset;      // the file's path under a copy of the assets, or null
  const char* dataFile;   // or its name in the data folder, or null (then it is the input script)
  const char* args;       // what makes the run read it
  int status;             // how the run ends: a store or a sound only costs its feature
  std::uint64_t limit;
};

const Target kTargets[] = {
    {"prefs", nullptr, "prefs.json", "", 0, readLimit::kStore},
    {"settings", nullptr, "settings.json", "", 0, readLimit::kStore},
    {"sound", nullptr, "sound.json", "", 0, readLimit::kStore},
    {"scene", "scenes/0-Launch.json", nullptr, "--scene 0", 2, readLimit::kScene},
    {"input", nullptr, nullptr, "", 2, readLimit::kInputScript},
    {"music", "sounds/music.ogg", nullptr, "--audio AUDIO", 0, readLimit::kSound},
    {"skeleton", "skeletons/Shadow/hedgehog.json", nullptr, "--scene 4", 2, readLimit::kScene},
};

// A short folder of its own (a socket's path has room for about 100 bytes).
void PrintTo(const Target& t, std::ostream* out) { *out << t.name; }

class FilesInTheWay : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tinto-way-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_P(FilesInTheWay, TheRunEndsWithOneMessageAndTheThingIsLeftAsItWas) {
  const Target& t = GetParam();
  std::vector<testing::InTheWay> things = testing::thingsInTheWay();
  const std::string over = std::to_string(t.limit + 1);
  const std::string tooLarge = "is too large: " + over + " bytes, over the limit of " + std::to_string(t.limit) + " bytes";
  things.push_back({"too-large", tooLarge.c_str()});
  std::string skipped;
  for (const auto& thing : things) {
    SCOPED_TRACE(std::string(t.name) + " as " + thing.name);
    const fs::path data = dir / thing.name / "data";
    fs::create_directories(data);
    std::unique_ptr<testing::PatchedAssets> assets;
    fs::path file = dir / thing.name / "in.txt";
    if (t.asset != nullptr) {
      assets = std::make_unique<testing::PatchedAssets>(testing::AssetFile{t.asset});
      file = assets->file();
    } else if (t.dataFile != nullptr) {
      file = data / t.dataFile;
    }
    if (std::string(thing.name) == "too-large") {
      std::ofstream(file) << "{";
      fs::resize_file(file, t.limit + 1);  // sparse: no disk, and nothing to read unless it is read
    } else if (const std::string why = testing::putInTheWay(thing.name, file); !why.empty()) {
      if (std::string(thing.name) != "socket") ADD_FAILURE() << why;
      skipped = why;
      continue;
    }
    const std::string before = testing::stateOf(file);

    std::string args = "run --headless --seconds 0.1 --data-dir " + data.string() + " " + t.args;
    if (assets) args += " --assets " + assets->root().string();
    if (t.asset == nullptr && t.dataFile == nullptr) args += " --input " + file.string();
    if (const auto at = args.find("AUDIO"); at != std::string::npos) args.replace(at, 5, (dir / "out.wav").string());
    // A run that waits on what is in the way is killed, and fails here, rather than hanging the suite.
    const testing::Outcome r = testing::runTinto(dir, args, "timeout -s KILL 60");
    ASSERT_NE(r.status, 128 + 9) << "the run hung";
    EXPECT_EQ(r.status, t.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
    EXPECT_NE(r.err.find(file.string() + " " + thing.says), std::string::npos) << r.err;
    EXPECT_EQ(testing::stateOf(file), before);
    EXPECT_EQ(testing::namesWith(file.parent_path(), "damaged"), std::vector<std::string>{});
    EXPECT_EQ(testing::namesWith(file.parent_path(), ".tmp"), std::vector<std::string>{});
  }
  if (!skipped.empty()) GTEST_SKIP() << "the socket case: " << skipped;
}

INSTANTIATE_TEST_SUITE_P(EveryFileTheGameReads, FilesInTheWay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tinto
