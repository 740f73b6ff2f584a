// Physics values in the game's own scenes and templates that Box2D cannot take: the runner refuses
// the file with one located message (exit 2) instead of stopping inside Box2D, and a body made bad
// only when a template is copied is left out with a logged error while the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/printable.h"
#include "support/harness.h"
#include "support/process.h"

namespace tinto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PhysicsData : public TempFolderTest {
 protected:
  // A copy of the assets' scenes and templates (the rest linked) with `value` at `pointer` of `file`.
  fs::path assetsWith(const std::string& file, const std::string& pointer, const std::string& value) {
    const fs::path from = sourceDir() / "assets", to = dir / "assets";
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
      const fs::path name = entry.path().filename();
      if (name == "scenes" || name == "prefabs") fs::copy(entry.path(), to / name, fs::copy_options::recursive);
      else fs::create_symlink(entry.path(), to / name);
    }
    std::ifstream in(to / file);
    json j = json::parse(in);
    j[json::json_pointer(pointer)] = json::parse(value);
    std::string text = j.dump();
    // A number too large for any float, as a file could hold it (the JSON library writes none).
    if (value == "\"1e400\"") text.replace(text.find("\"1e400\""), 7, "1e400");
    std::ofstream(to / file) << text;
    return to;
  }
};

TEST_F(PhysicsData, AValueOutOfRangeInASceneOrTemplateIsOneLocatedMessageAndExitTwo) {
  struct Case {
    const char* file;
    int scene;
    const char* pointer;
    const char* value;
    std::string message;  // after "<assets>/<file>: "
  };
  const std::string pear = "objects[4].children[2].children[1] (Level/Fruits/Pear)";
  const std::string bear = "objects[3].children[8].children[0] (Level/Path/Bear1)";
  const Case cases[] = {
      {"scenes/6-Bears.json", 6, "/objects/3/children/8/children/0/components/2/offset", "[0, 1e10]",
       bear + ".components[2] BoxCollider2D.offset: [0, 1e+10] is outside -1e+05 .. 1e+05"},
      {"scenes/6-Bears.json", 6, "/objects/3/children/8/children/0/components/2/size", "[160, -1e30]",
       bear + ".components[2] BoxCollider2D.size: [160, -1e+30] is outside 0.001 .. 10000"},
      {"scenes/6-Bears.json", 6, "/objects/3/children/8/children/0/components/1/mass", "-1",
       bear + ".components[1] Rigidbody2D.mass: -1 is outside 0 .. 1e+06"},
      {"scenes/6-Bears.json", 6, "/objects/3/children/8/scale", "[1e30, 1e30, 1]",
       bear + ".components[2] BoxCollider2D.size: [160, 320] at world scale [7.6e+28, 7.6e+28]; in the world "
              "[1.216e+31, 2.432e+31] is outside 0.001 .. 10000"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/2/children/1/components/2/radius", "1e30",
       pear + ".components[2] CircleCollider2D.radius: 1e+30 is outside 0.001 .. 10000"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/2/children/1/components/2/radius", "0",
       pear + ".components[2] CircleCollider2D.radius: 0 is outside 0.001 .. 10000"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/2/children/1/components/1/velocity", "[-1e30, 0]",
       pear + ".components[1] Rigidbody2D.velocity: [-1e+30, 0] is outside -10000 .. 10000"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/2/children/1/scale", "[1e30, 1e30, 1]",
       pear + ".components[2] CircleCollider2D.radius: 0.36 at world scale [1e+30, 1e+30]; in the world 3.6e+29 is "
              "outside 0.001 .. 10000"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/2/children/1/position", "[0, -1e10, 0]",
       pear + ".position: in the world [0, -1e+10] is outside -1e+05 .. 1e+05"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/3/components/2/size", "[0, 0.2]",
       "objects[4].children[3] (Level/Basket).components[2] BoxCollider2D.size: [0, 0.2] is outside 0.001 .. 10000"},
      {"scenes/4-CatchFruits.json", 4, "/objects/4/children/2/children/1/components/2/radius", "\"1e400\"",
       "a number too large at line 1, column "},
      {"prefabs/Shadow/LevelBears.json", 3, "/children/8/children/0/components/2/offset", "[0, -1e10]",
       "objects[0].children[8].children[0] (Level/Path/Bear1).components[2] BoxCollider2D.offset: [0, -1e+10] is "
       "outside -1e+05 .. 1e+05"},
  };
  for (const Case& c : cases) {
    const fs::path assets = assetsWith(c.file, c.pointer, c.value);
    const Outcome o = runTinto(dir, "run --headless --assets " + assets.string() + " --data-dir " +
                                        (dir / "data").string() + " --scene " + std::to_string(c.scene) +
                                        " --seconds 1");
    EXPECT_EQ(o.status, 2) << c.file << c.pointer << " = " << c.value << "\n" << o.err;
    // One line, cut as every message is; a bad template's says where it was placed after it.
    const std::string line = o.err.substr(0, o.err.find('\n'));
    const std::string want = "tinto: " + (assets / c.file).string() + ": " + c.message;
    const std::string kept = line.substr(0, line.find("... ("));  // what the cut left of it
    EXPECT_TRUE((kept.starts_with(want) || want.starts_with(kept)) && kept.size() >= std::min<std::size_t>(want.size(), 200) && line.size() <= kMessageLimit)
        << c.file << c.pointer << "\n" << line << "\n" << want;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    fs::remove_all(dir / "assets");
    fs::remove_all(dir / "data");
  }
}

TEST_F(PhysicsData, ACopyMadeTooLargeByWhereItIsPutHasNoBodyAndTheCatchGameGoesOn) {
  // The fruit templates are fine; the spawner they are copied under scales them out of range.
  const fs::path assets = assetsWith("scenes/4-CatchFruits.json", "/objects/4/children/1/scale", "[1e30, 1e30, 1]");
  const Outcome o = runTinto(dir, "run --headless --assets " + assets.string() + " --data-dir " +
                                      (dir / "data").string() + " --scene 4 --seconds 10 --input " +
                                      (sourceDir() / "tests/fixtures/shadow/scene4-catch.txt").string());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("to 10 s of virtual time"), std::string::npos) << o.out;
  const std::string log = readText(dir / "data" / "log.txt");
  int errors = 0;
  for (std::size_t at = log.find(" ERROR "); at != std::string::npos; at = log.find(" ERROR ", at + 1)) {
    ++errors;
    const std::string line = log.substr(at + 7, log.find('\n', at) - at - 7);
    EXPECT_EQ(line.rfind("Level/Spawner/", 0), 0u) << line;
    EXPECT_NE(line.find("(Clone): CircleCollider2D.radius: 0.36 at world scale [1.2000001e+30, 1.2000001e+30]; in "
                        "the world 4.3200005e+29 is outside 0.001 .. 10000; it has no 2D body"),
              std::string::npos)
        << line;
  }
  EXPECT_GE(errors, 3) << "one for each fruit that fell in ten seconds\n" << log;
}

}  // namespace
}  // namespace tinto::testing
