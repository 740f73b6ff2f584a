// The headless runner's command line, run as a real process the way scripts and CI use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include <spng.h>

#include "engine/core/printable.h"
#include "engine/core/texture.h"
#include "engine/io/image_io.h"
#include "game/runner/runner.h"
#include "support/patched_assets.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;

// Starts the real program for each run and looks only at what it leaves: exit status, standard
// output and error, and files. Runs of one test made with fixtureRun share the data folder
// dir/data, so a later run finds what an earlier one saved unless the test removes it.
class Runner : public testing::TempFolderTest {
 protected:
  Outcome run(const std::string& args) { return testing::runTinto(dir, args); }
  std::string fixtureRun(const std::string& extra) {
    return "run --headless --assets " + (fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/assets").string() +
           " --data-dir " + (dir / "data").string() + " " + extra;
  }
  static std::string read(const fs::path& p) { return testing::readText(p); }
  // Unlike the helper of the recording tests this makes no folders: the parent must exist, or the
  // write fails without a word.
  void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  // Goes through the dump's flat list of objects and gives the first with this path, or a JSON
  // null when there is none, so callers can check for null before they read keys.
  nlohmann::json object(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
      if (o["path"] == path) return o;
    return nullptr;
  }
};

TEST_F(Runner, DumpsTheSceneAtTheAskedTime) {
  const fs::path d = dir / "d.json";
  // The dump is asked for in the middle of the run, so it must hold the state at 0.5 s and not the
  // one at the end.
  Outcome r = run(fixtureRun("--scene 0 --seconds 1 --dump 0.5:" + d.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json dump = nlohmann::json::parse(read(d));
  EXPECT_DOUBLE_EQ(dump["time"].get<double>(), 0.5);
  EXPECT_EQ(dump["scene"]["index"], 0);
  EXPECT_EQ(dump["scene"]["name"], "Fixture");
  const auto pic = object(dump, "Canvas/Picture");
  ASSERT_FALSE(pic.is_null());
  EXPECT_EQ(pic["texture"], "Ui/Swatch");
  EXPECT_EQ(pic["alpha"], 1.0);
  EXPECT_EQ(pic["screenRect"], nlohmann::json({360, 540, 760, 740}));
  EXPECT_EQ(pic["components"], nlohmann::json({"RawImage"}));
  for (const char* key : {"name", "activeSelf", "activeInHierarchy", "tag", "localPosition", "localEuler", "localScale"})
    EXPECT_TRUE(pic.contains(key)) << key;
  // An inactive object is still in the dump, marked by its activeSelf.
  const auto hidden = object(dump, "Canvas/Grid/Cell3");
  EXPECT_EQ(hidden["activeSelf"], false);
  EXPECT_EQ(object(dump, "Main Camera")["tag"], "MainCamera");
  EXPECT_TRUE(object(dump, "Main Camera")["texture"].is_null() || !object(dump, "Main Camera").contains("texture"));
  EXPECT_TRUE(fs::exists(dir / "data" / "log.txt"));
  // The frames at 0 and at 1 s both count: 60 steps of 1/60 s make 61 frames.
  EXPECT_NE(r.out.find("ran 61 frames"), std::string::npos) << r.out;
}

TEST_F(Runner, TheSameInputGivesTheSameFrames) {
  // Covers both ways to aim: pointer events at screen coordinates, and a tap that names an object
  // by its path.
  write(dir / "in.txt", "# a stroke across the grid\n0.1 down 700 240\n0.2 move 900 260\n0.3 up 1100 240\n0.4 tap Canvas/Grid/Cell2\n");
  std::string dumps[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path d = dir / ("d" + std::to_string(i) + ".json");
    Outcome r = run(fixtureRun("--seconds 0.6 --dt 0.01 --input " + (dir / "in.txt").string() + " --dump 0.6:" + d.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    dumps[i] = read(d);
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  // Two empty files would be equal as well, so the dump must hold something.
  EXPECT_FALSE(dumps[0].empty());
}

TEST_F(Runner, FrameTimesHaveOneLinePerFrameAndLeaveTheDumpAlone) {
  // The folder "t" does not exist, so the run has to make it before it writes the times.
  const fs::path times = dir / "t" / "times.txt", with = dir / "with.json", without = dir / "without.json";
  const std::string stroke = " --input " + (dir / "in.txt").string();
  write(dir / "in.txt", "0.1 down 700 240\n0.2 move 900 260\n0.3 up 1100 240\n");
  Outcome r = run(fixtureRun("--seconds 1 --dt 0.1 --frame-times " + times.string() + stroke + " --dump 1:" + with.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  // The same run without --frame-times, for a dump to compare with: measuring makes every frame be
  // drawn, and drawing must not change the game's state.
  ASSERT_EQ(run(fixtureRun("--seconds 1 --dt 0.1" + stroke + " --dump 1:" + without.string())).status, 0);
  EXPECT_EQ(read(with), read(without)) << "drawing every frame changes nothing the game does";
  std::istringstream lines(read(times));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    std::istringstream fields(line);
    double t = -1, frameMs = -1, drawMs = -1;
    int scene = -1;
    std::string extra;
    // A line holds the virtual time, the milliseconds of the whole frame, those of its drawing and
    // the scene's index. The next check makes sure that no fifth field follows.
    ASSERT_TRUE(fields >> t >> frameMs >> drawMs >> scene) << line;
    EXPECT_FALSE(fields >> extra) << line;
    EXPECT_NEAR(t, count * 0.1, 1e-6) << line;
    // Drawing is part of the frame's time, so it can never be the larger number. No upper bound is
    // checked, as that would hang on the machine's speed.
    EXPECT_GE(frameMs, drawMs) << line;
    EXPECT_GE(drawMs, 0) << line;
    EXPECT_EQ(scene, 0) << line;
  }
  // 0 to 1 s in steps of 0.1 s, both ends included.
  EXPECT_EQ(count, 11);
  // in.txt is a regular file, so no file can be made beneath it. This fails even for a user whom
  // file permissions would not stop.
  Outcome bad = run(fixtureRun("--seconds 0.1 --frame-times " + (dir / "in.txt" / "x").string()));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot write the frame times"), std::string::npos) << bad.err;
}

TEST_F(Runner, BadInputAndBadDataStopWithOneClearMessage) {
  write(dir / "bad.txt", "0.1 down 10 10\n0.2 wiggle 3 4\n");
  write(dir / "ghost.txt", "0.1 tap Canvas/Nothing\n");
  struct Case {
    std::string args, expect;
  };
  // The cases fail at different stages: while options are read, while the input file or the scene
  // loads, when a tap finds no object at its time, and when an output is written. Whatever the
  // stage, the outcome is the same: status 2 and a single line.
  const std::vector<Case> cases = {
      {fixtureRun("--bogus"), "unknown option \"--bogus\""},
      {fixtureRun("--seconds"), "--seconds needs a value"},
      {fixtureRun("--size 12by4"), "--size takes WxH"},
      {fixtureRun("--dump 3:x.json --seconds 1"), "beyond --seconds"},
      {fixtureRun("--input " + (dir / "bad.txt").string()), "bad.txt:2:"},
      {fixtureRun("--input " + (dir / "missing.txt").string()), "missing.txt"},
      {fixtureRun("--input " + (dir / "ghost.txt").string() + " --seconds 1"), "ghost.txt:1: no active UI object"},
      {fixtureRun("--scene 5"), "5-Broken.json"},
      {fixtureRun("--scene 42"), "no scene with build index 42"},
      {fixtureRun("--seconds 0.1 --screenshot 0:" + (dir / "out.txt" / "s.png").string()), "cannot write the screenshot"},
      {"run --seconds 1", "run needs --headless"},
      {"frobnicate", "unknown command"},
      {fixtureRun("--input " + (dir / "bad.txt").string() + " --input " + (dir / "ghost.txt").string()),
       "--input is given twice"},
      {fixtureRun("--scene 0 --scene=1"), "--scene is given twice"},
      {fixtureRun("--audio a.wav --audio=b.wav"), "--audio is given twice"},
      {"play --seconds 3", "play takes no --seconds (it is an option of `tinto run --headless`"},
      {"play --data-dir " + (dir / "data").string() + " --screenshot=1:s.png", "play takes no --screenshot"},
      {"play --bogus", "unknown option \"--bogus\""},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
    // One newline in all: neither a second message nor a usage text may follow the first.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
  }
}

// What is in the place of an output file and is not a regular file stays as it is, and the one
// message says why nothing was written.
TEST_F(Runner, OutputFilesNeverReplaceWhatIsNotAFile) {
  const fs::path folder = dir / "taken", fifo = dir / "pipe", victim = dir / "victim.txt", link = dir / "link.json";
  fs::create_directories(folder);
  // Opening a named pipe for writing waits until something reads from it. A run that opened the
  // path without looking first would hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write(victim, "precious");
  // The link points at a real file, so writing through it would change victim.txt, and replacing
  // it would lose the link. The checks at the end rule out both.
  fs::create_symlink(victim, link);
  struct Case {
    std::string args, expect;
  };
  // Dump, screenshot, frame times and audio each get a path that is already taken. The expected
  // text has the output's kind, its path and what stands there.
  const std::vector<Case> cases = {
      {"--dump 0:" + folder.string(), "cannot write the dump " + folder.string() + ": " + folder.string() + " is a folder"},
      {"--dump 0:" + link.string(), link.string() + " is a link, not a regular file; it was left as it is"},
      {"--screenshot 0:" + fifo.string(), "cannot write the screenshot " + fifo.string() + ": " + fifo.string() + " is a named pipe"},
      {"--frame-times " + folder.string(), "cannot write the frame times " + folder.string() + ": " + folder.string() + " is a folder"},
      {"--audio " + link.string(), "cannot write the audio " + link.string() + ": " + link.string() + " is a link"},
  };
  for (const Case& c : cases) {
    Outcome r = run(fixtureRun("--seconds 0.1 " + c.args));
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
  }
  // The log is appended a line at a time; a link in its place is refused the same way, and the run
  // goes on without it.
  const fs::path data = dir / "linked-data";
  fs::create_directories(data);
  fs::create_symlink(victim, data / "log.txt");
  Outcome logged = run("run --headless --assets " + (fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/assets").string() +
                       " --data-dir " + data.string() + " --seconds 0.1");
  EXPECT_EQ(logged.status, 0) << logged.err;
  // The whole of standard error is compared, so this line must be the only thing said, though the
  // log is written to many times in a run.
  EXPECT_EQ(logged.err, "tinto: cannot write the log: " + (data / "log.txt").string() +
                            " is a link, not a regular file; it was left as it is\n");
  // Looked at after all the runs: the folder is still there and empty, the pipe is still a pipe,
  // the link is still a link, and its target has kept its contents.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(victim), "precious");
}

// A 5 MB line of an input file, full of control bytes, gives one short line of standard error.
TEST_F(Runner, AHugeBinaryInputLineGivesOneShortPrintableMessage) {
  // The line starts as a proper tap, so the long text is taken as an object's path and comes back
  // in the message, where it must be both escaped and shortened.
  std::string line = "0.1 tap ";
  while (line.size() < 5'000'000) line += "Canvas/\x1b[2J\r\x07\xff";
  // The byte order mark in front must be skipped, or the line would not start with its time and a
  // different message would come.
  write(dir / "huge.txt", "\xef\xbb\xbf" + line + "\n");
  Outcome r = run(fixtureRun("--seconds 0.5 --input " + (dir / "huge.txt").string()));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("huge.txt:1: no active UI object \"Canvas/\\x1b[2J\\r\\x07\\xff"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 500u);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  // Only the closing newline and printable ASCII pass. Where char is signed, bytes from 0x80 up
  // are negative and fail the comparison with a space.
  for (const char c : r.err) EXPECT_TRUE(c == '\n' || (c >= ' ' && c != '\x7f')) << static_cast<int>(c);
}

// Hostile input, each case one fault: whatever the file or the argument holds, the failure is one
// line on standard error, short, with nothing a terminal would act on, naming the file or flag,
// and the documented exit status (2, or 0 where the game plays on after saying so).
TEST_F(Runner, EachBadInputIsOneShortPrintableLineNamingItsFileOrFlag) {
  // An assets folder of the case's own: `files` are relative path and contents.
  const auto assets = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path root = dir / name;
    for (const auto& [file, text] : files) {
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file, std::ios::binary) << text;
    }
    return root.string();
  };
  const auto scene = [](const std::string& objects) { return R"({"name": "Hostile", "objects": [)" + objects + "]}"; };
  // Escape sequences that clear the screen and set a terminal's title, then a bell and a newline.
  // Printed raw they would act on the terminal and split the message in two.
  const std::string esc = "\x1b[2J\x1b]0;owned\x07\n";
  std::string deep = R"({"name": "n"})";
  // The innermost object is wrapped 80 times, which makes 81 levels against the 64 allowed.
  for (int i = 0; i < 80; ++i) deep = R"({"name": "n", "children": [)" + deep + "]}";
  const std::string longName(400, 'w');
  const std::string fixtures = (fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/assets").string();
  const std::string data = (dir / "data").string();
  // What `esc` must look like in a message: each control byte spelled out as visible characters,
  // the newline too.
  const std::string shown = "\\x1b[2J\\x1b]0;owned\\x07\\n";
  // With a picture of text drawn: a font is looked for.
  const std::string textScene = scene(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Label", "rect": {"size": [400, 100]}, "components": [{"type": "Text", "text": "Hi"}]}]})");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string named;  // what the line must hold
  };
  // Arguments are kept as a list and not joined into one command line, so spaces, quotes and
  // newlines inside one of them reach the program unchanged. `more` goes last, after a run length
  // of 0.2 s.
  const auto headless = [&](const std::string& assetsDir, std::vector<std::string> more) {
    std::vector<std::string> args = {"run", "--headless", "--assets", assetsDir, "--data-dir", data, "--seconds", "0.2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  fs::create_directories(dir / "prefs-data");
  std::ofstream(dir / "prefs-data" / "prefs.json") << "{\"UserLevel\": 2,\n \"big\": 1e400}";
  // Expected status 0 belongs to faults the game can play on without: a damaged or empty font, and
  // damaged progress. They are still held to the one line. The others stop the run with 2.
  const std::vector<Case> cases = {
      {"a dump path with control bytes", headless(fixtures, {"--dump", "5:" + esc + "x.json"}), 2, shown + "x.json"},
      {"a screenshot time past any run", headless(fixtures, {"--screenshot", "1e300:f"}), 2, "time 1e+300 of f lies beyond --seconds 0.2"},
      {"a screenshot that cannot be written", headless(fixtures, {"--screenshot", "0:" + (dir / "no" / esc / std::string(3000, 'p')).string()}), 2, "cannot write the screenshot"},
      {"a huge data folder under a file", {"run", "--headless", "--assets", fixtures, "--data-dir", (fs::path(fixtures) / "scenes" / "0-Fixture.json" / (esc + std::string(5000, 'd'))).string()}, 2, "cannot create the data folder"},
      {"a missing input file with a newline", headless(fixtures, {"--input", (dir / ("in" + esc)).string()}), 2, "in" + shown},
      {"a screen too large", headless(fixtures, {"--size", "99999x2"}), 2, "--size takes WxH in pixels, each from 1 to 16384"},
      {"a scene index too large", headless(fixtures, {"--scene", "99999999999"}), 2, "--scene takes a build index from 0 to 2147483647"},
      {"an unknown flag full of escapes", headless(fixtures, {"--" + esc + std::string(900, 'f')}), 2, "unknown option \"--" + shown},
      {"no assets folder", headless("/nonexistent", {}), 2, "/nonexistent/scenes: cannot read the scenes folder"},
      {"an object name with escapes", headless(assets("names", {{"scenes/0-Hostile.json", scene(R"({"name": ")" + std::string("\\u001b[2J") + longName + R"(", "components": [{"type": "Nope"}]})")}}), {}), 2, "0-Hostile.json: objects[0] (\\x1b[2Jwww"},
      {"an unknown key 400 characters long", headless(assets("keys", {{"scenes/0-Hostile.json", scene(R"({"name": "o", ")" + longName + R"(\u0007": 1})")}}), {}), 2, "0-Hostile.json: objects[0]: unknown key \"www"},
      {"objects nested too deep", headless(assets("deep", {{"scenes/0-Hostile.json", scene(deep)}}), {}), 2, "objects nest deeper than 64 levels"},
      {"a number beyond a double in a scene", headless(assets("number", {{"scenes/0-Hostile.json", "{\"name\": \"x\",\n \"objects\": [1e400]}"}}), {}), 2, "0-Hostile.json: a number too large at line 2, column 14 (\"1e400\")"},
      {"a template with a fault of its own", headless(assets("template", {
           {"scenes/0-Hostile.json", scene(R"({"name": "Holder", "components": [{"type": "Button", "onClick": [{"target": {"template": "Bad"}, "component": "Button", "method": "nothing"}]}]})")},
           {"prefabs/Bad.json", R"({"name": "Bad", "wobble": 3})"}}), {}), 2, "prefabs/Bad.json: objects[0]: unknown key \"wobble\" (placed at "},
      {"an empty template path", headless(assets("empty-template", {
           {"scenes/0-Hostile.json", scene(R"({"name": "Holder", "components": [{"type": "Button", "onClick": [{"target": {"template": ""}, "component": "Button", "method": "nothing"}]}]})")}}), {}), 2, "template \"\" names no file in " + (dir / "empty-template" / "prefabs").string()},
      {"a damaged skeleton", headless(assets("skeleton", {
           {"scenes/0-Hostile.json", scene(R"({"name": "Fox", "components": [{"type": "SkeletonAnimation", "skeletonData": "Broken", "initialAnimation": "idle"}]})")},
           {"skeletons/Broken.json", "{\"bones\": [{\"name\": \"root\"},"}}), {}), 2, "skeletons/Broken.json: not valid JSON"},
      {"a damaged font", headless(assets("font", {{"scenes/0-Hostile.json", textScene}, {"fonts/Comfortaa-Bold.ttf", "not a font at all"}}), {"--screenshot", "0.1:" + (dir / "font.png").string()}), 0, "fonts/Comfortaa-Bold.ttf"},
      {"an empty font", headless(assets("empty-font", {{"scenes/0-Hostile.json", textScene}, {"fonts/Comfortaa-Bold.ttf", ""}}), {"--screenshot", "0.1:" + (dir / "font.png").string()}), 0, "instead"},
      {"a number beyond a double in prefs.json", {"run", "--headless", "--assets", fixtures, "--data-dir", (dir / "prefs-data").string(), "--seconds", "0.1"}, 0, "prefs.json is damaged (a number too large at line 2, column 9 (\"1e400\"))"},
      {"play given a runner option", {"play", "--seconds", "3"}, 2, "see tinto run --help"},
      {"play given an unknown option", {"play", "--bogus"}, 2, "unknown option \"--bogus\" (see tinto play --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with no data folder, so nothing an earlier case left there can add a
    // message or hide one.
    fs::remove_all(dir / "data");
    const Outcome r = testing::runTintoArgs(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Stops here on an empty text, because the checks below take one off its size.
    ASSERT_FALSE(r.err.empty());
    // The first newline must be the last character, which proves both that there is one line and
    // that it is ended.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // The limit counts the message without its newline, hence the one more.
    EXPECT_LE(r.err.size(), kMessageLimit + 1) << r.err;
    for (const char ch : r.err.substr(0, r.err.size() - 1))
      EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != '\x7f') << static_cast<int>(ch) << " in " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // A fault that names its file says so once in log.txt too, as one line.
  const std::string log = read(dir / "prefs-data" / "log.txt");
  // Just one of the cases uses this data folder, so its log holds that run alone.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(Runner, ScreenshotsTheFrameAtTheAskedTimeIntoANewFolder) {
  // Neither "shots" nor "deep" exists yet; the run has to make both.
  const fs::path shot = dir / "shots" / "deep" / "s.png";
  Outcome r = run(fixtureRun("--scene 0 --seconds 0.5 --size 960x540 --screenshot 0.25:" + shot.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  auto png = loadPng(shot);
  ASSERT_TRUE(png) << png.error();
  const Texture& t = **png;
  EXPECT_EQ(t.width(), 960);
  EXPECT_EQ(t.height(), 540);
  // At half size the fixture's picture (red left, blue right, its bottom row half transparent)
  // covers [180, 380] x [270, 370] over the #203040 background.
  EXPECT_EQ(t.getPixel(20, 20), (Color32{0x20, 0x30, 0x40, 255}));
  // Rows are counted from the bottom, so y = 340 lies in the picture's upper, opaque row and y =
  // 275 further down in the half transparent one. x = 230 is left of the middle at 280, and x =
  // 330 right of it.
  EXPECT_EQ(t.getPixel(230, 340), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(t.getPixel(330, 340), (Color32{0, 0, 255, 255}));
  const Color32 half = t.getPixel(230, 275);
  // Half of 255 over half of the background's 0x20 is about 143. The range leaves room for
  // rounding and for filtering between the picture's few pixels.
  EXPECT_GT(half.r, 120);
  EXPECT_LT(half.r, 170);
  // The picture is blended into an opaque frame, so the screenshot stays opaque even where the
  // picture is not.
  EXPECT_EQ(half.a, 255);
}

TEST_F(Runner, AMissingOrBrokenPictureIsLoggedOnceAndTheRunGoesOn) {
  // A picture that is not there, or cannot be read, is no reason to stop the child's game: it is
  // one error naming its resource path, and the graphic shows its plain colour over its rect, as if
  // it named no picture.
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "missing");
    const fs::path assets = dir / (broken ? "broken" : "missing");
    fs::create_directories(assets / "scenes");
    // Two graphics ask for the same picture, so a message for each use would show up as two lines.
    // The second one's colour has alpha 0, which keeps it from covering the first where the pixel
    // is checked.
    write(assets / "scenes" / "0-Missing.json", R"({"name": "Missing", "objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Pic", "rect": {"size": [400, 200], "pivot": [0.5, 0.5]},
         "components": [{"type": "RawImage", "texture": "Ui/Nowhere", "color": "#ff0000"}]},
        {"name": "Again", "components": [{"type": "RawImage", "texture": "Ui/Nowhere", "color": "#ff000000"}]}]}]})");
    const fs::path picture = assets / "textures" / "Ui" / "Nowhere.png";
    if (broken) {
      fs::create_directories(picture.parent_path());
      // The bytes begin with the PNG signature, so the file passes for a PNG by its start and
      // fails only when its contents are read.
      write(picture, "\x89PNG\r\n\x1a\n and then nothing of the sort");
    }
    // Each round has its own data folder, so the one line counted in log.txt comes from this run.
    const fs::path data = dir / (broken ? "data-broken" : "data-missing");
    const fs::path d = dir / "d.json", shot = dir / "s.png";
    Outcome r = run("run --headless --assets " + assets.string() + " --data-dir " + data.string() +
                    " --seconds 0.1 --size 320x180 --dump 0:" + d.string() + " --screenshot 0:" + shot.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
    EXPECT_NE(r.err.find("picture \"Ui/Nowhere\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(picture.string()), std::string::npos) << r.err;
    const std::string log = read(data / "log.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("ERROR picture \"Ui/Nowhere\""), std::string::npos) << log;
    const nlohmann::json pic = object(nlohmann::json::parse(read(d)), "Canvas/Pic");
    ASSERT_TRUE(pic.is_object());
    // The dump gives no texture name, just as for a graphic that never had one.
    EXPECT_TRUE(pic["texture"].is_null());
    auto png = loadPng(shot);
    ASSERT_TRUE(png) << png.error();
    // The middle of a 320x180 screen lies in the centred 400x200 rectangle, so it must be the
    // graphic's own red.
    EXPECT_EQ((*png)->getPixel(160, 90), (Color32{255, 0, 0, 255}));
  }
}

TEST_F(Runner, APictureDamagedWhilePlayingNeitherEndsTheRunNorLosesTheFinishedLevel) {
  // The finish panel's picture is asked for only once the last step is done.
  testing::PatchedAssets assets("Ui/Level_1/FinishTex");
  std::ifstream real(testing::sourceDir() / "assets" / "textures" / "Ui" / "Level_1" / "FinishTex.webp", std::ios::binary);
  // The first 3000 bytes of the real picture keep its header intact and lose the rest, so the
  // fault lies in the picture's data and not in a missing or foreign file.
  std::string head(3000, '\0');
  real.read(head.data(), static_cast<std::streamsize>(head.size()));
  write(assets.picture(), head);
  const fs::path data = dir / "data";
  // The scripted player has to finish level 1 within these 40 s, as the picture is asked for only
  // then.
  Outcome r = run("run --headless --autoplay --assets " + assets.root().string() + " --data-dir " + data.string() +
                  " --seconds 40");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("picture \"Ui/Level_1/FinishTex\" cannot be read: " + assets.picture().string()),
            std::string::npos)
      << r.err;
  const auto prefs = nlohmann::json::parse(read(data / "prefs.json"));
  // A missing key counts as 0, so progress that was never saved fails here too. 2 or more means
  // that level 1 was counted as finished although its picture failed.
  EXPECT_GE(prefs.value("UserLevel", 0), 2) << prefs.dump() << ": level 1 was finished and level 2 unlocked";
}

// A valid PNG of 1 MB whose 16384 x 16384 pixels would take a gigabyte, the same colour throughout.
void writePictureBomb(const fs::path& file) {
  // 16384 x 16384 pixels of 4 bytes are 1073741824 bytes, one gigabyte once decoded.
  constexpr std::uint32_t kSide = 16384;
  // Declared before the PNG context and so destroyed after it: the encoder writes through this
  // file and must be gone before it closes. A failed ASSERT leaves only this function, and both
  // are still released.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
  ASSERT_TRUE(out);
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> png(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  spng_ihdr header{kSide, kSide, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
  ASSERT_EQ(spng_set_png_file(png.get(), out.get()), 0);
  ASSERT_EQ(spng_set_option(png.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB), 0);  // quick to squeeze
  ASSERT_EQ(spng_set_ihdr(png.get(), &header), 0);
  // Starts a progressive encode with no picture given, so rows are handed over one by one and the
  // test never holds the gigabyte itself.
  ASSERT_EQ(spng_encode_image(png.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE), 0);
  // One row of 65536 bytes, used again for every line.
  std::vector<Color32> row(kSide, Color32{200, 120, 40, 255});
  for (std::uint32_t y = 0; y < kSide; ++y) {
    const int e = spng_encode_row(png.get(), row.data(), row.size() * sizeof(Color32));
    // The encoder answers the last row with SPNG_EOI, which means the picture is complete and not
    // that something failed.
    ASSERT_TRUE(e == 0 || e == SPNG_EOI) << spng_strerror(e);
  }
}

// A small file that claims a huge picture is refused by its header, whatever shows it: the run
// goes on, one error names the file, and the process never takes the memory the header asks for.
TEST_F(Runner, APictureThatClaimsHugeMemoryIsRefusedBeforeItIsDecoded) {
  const fs::path bomb = dir / "bomb.png";
  writePictureBomb(bomb);
  // Guards the premise: the file must be small, or its size alone could give it away.
  ASSERT_LT(fs::file_size(bomb), std::uintmax_t{2} << 20);
  // `args` ends with a dump time and its colon, and the dump's path is joined straight onto it
  // when the command is built.
  struct Case {
    const char* picture;
    const char* args;
  };
  const Case cases[] = {
      {"Ui/Launch/Logo", "--seconds 1 --dump 0.1:"},
      {"Ui/Level_1/Top01", "--autoplay --seconds 6 --dump 5.9:"},  // the level is refused at its start
  };
  // The sanitizer holds freed memory back (256 MB by default) to catch late uses, and each WebP
  // decode frees a working copy of its picture: held back, that would count as the game's memory.
  struct SmallQuarantine {
    // Keeps what ASAN_OPTIONS held before, or nothing when it was not set, so that the destructor
    // can put back exactly that. As a local object it does so even when an ASSERT leaves the test
    // early.
    std::optional<std::string> was;
    SmallQuarantine() {
      // The child process inherits the environment, so this must be set before the runs. The added
      // option goes after those already there, so it wins over an earlier value of the same name.
      if (const char* v = std::getenv("ASAN_OPTIONS")) was = v;
      ::setenv("ASAN_OPTIONS", ((was ? *was + ":" : std::string()) + "quarantine_size_mb=16").c_str(), 1);
    }
    ~SmallQuarantine() { was ? ::setenv("ASAN_OPTIONS", was->c_str(), 1) : ::unsetenv("ASAN_OPTIONS"); }
  } quarantine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    testing::PatchedAssets assets(c.picture);
    fs::copy_file(bomb, assets.picture());
    const fs::path data = dir / "data", dump = dir / "d.json";
    // Both cases use this folder; a log left by the first would upset the count of messages in the
    // second.
    fs::remove_all(data);
    long rssMb = 0;
    const Outcome r = testing::runTintoMeasured(dir, "run --headless --assets " + assets.root().string() +
                                                          " --data-dir " + data.string() + " " + c.args + dump.string(),
                                                rssMb);
    ASSERT_EQ(r.status, 0) << r.err;
    // The full message, with the size read from the header. 16384 x 16384 is 268435456 pixels,
    // sixteen times the 16777216 allowed.
    const std::string error = "picture \"" + std::string(c.picture) + "\" cannot be read: " + assets.picture().string() +
                              ": image too large (16384 x 16384 pixels; a picture has at most 16777216, 4096 x 4096)";
    const std::string log = read(data / "log.txt");
    const auto at = log.find(error);
    EXPECT_NE(at, std::string::npos) << log;
    // Searches on from just after the first hit, so a second copy of the message anywhere later in
    // the log is found.
    EXPECT_EQ(log.find(error, at + 1), std::string::npos) << "once: " << log;
    // In megabytes. It leaves room for the game's own pictures, yet lies far enough below 1024
    // that decoding the picture even once would break it.
    EXPECT_LT(rssMb, 400) << "the picture alone would take 1024 MB";
    bool logoShown = false;
    const auto shown = nlohmann::json::parse(read(dump));
    for (const auto& o : shown["objects"]) {
      if (o.contains("texture")) {
        // The refused picture must not be named as shown by any object; a null texture passes.
        EXPECT_NE(o["texture"], c.picture) << o["path"];
      }
      // The logo itself must still be there and active, with no texture: refusing its picture does
      // not remove the object.
      if (o["name"] == "Logo") logoShown = o["texture"].is_null() && o["activeInHierarchy"] == true;
    }
    if (std::string(c.picture) == "Ui/Launch/Logo") {
      EXPECT_TRUE(logoShown) << "in its plain colour, with no picture";
    }
  }
}

// The camera button pressed through the runner's scripted input on the finish panel of level 1
// (the scripted player's timeline, as in the demo): each press is a new PNG of the finished page
// in pictures/ of the data folder, and the dump shows the button and its note.
TEST_F(Runner, TheCameraButtonKeepsTheFinishedPictureInTheDataFolder) {
  const fs::path data = dir / "data";
  // Both presses come once the finish panel is up, 0.2 s apart. The dump at 24.85 s follows the
  // second closely, while the note about the saved picture can still be seen.
  write(dir / "in.txt", "24.6 tap Canvas/FinishPanel/CameraBtn\n24.8 tap Canvas/FinishPanel/CameraBtn\n");
  Outcome r = run("run --headless --autoplay --data-dir " + data.string() + " --input " + (dir / "in.txt").string() +
                  " --seconds 24.9 --dump 24.85:" + (dir / "d.json").string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(data / "pictures")) kept.push_back(e.path());
  // In the order kept: the plain name first, then the numbered one or a later second.
  std::sort(kept.begin(), kept.end(), [](const fs::path& a, const fs::path& b) {
    // A shorter name goes first, so the plain name comes before the one with "-2" added. Names of
    // equal length differ in their time, whose digits run from year to second, so text order is
    // time order.
    const std::string x = a.filename().string(), y = b.filename().string();
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  ASSERT_EQ(kept.size(), 2u);
  const std::string first = kept[0].filename().string(), second = kept[1].filename().string();
  EXPECT_EQ(first.rfind("level-1-", 0), 0u) << first;
  // Only the length of this sample name matters: it stands for the pattern of level, date and
  // time, whatever the clock says.
  EXPECT_EQ(first.size(), std::string("level-1-2027-01-01-153012.png").size()) << first;
  // Both presses fall in one second or in two: the second is numbered or a second later.
  EXPECT_TRUE(second == first.substr(0, first.size() - 4) + "-2.png" || second > first) << second;
  const auto finished = loadPicture(testing::sourceDir() / "assets/textures/Ui/Level_1/FinishTex.webp");
  ASSERT_TRUE(finished);
  for (const fs::path& file : kept) {
    auto png = loadPng(file);
    ASSERT_TRUE(png) << png.error();
    ASSERT_EQ((*png)->width(), (*finished)->width());
    ASSERT_EQ((*png)->height(), (*finished)->height());
    // Compares a spread of pixels instead of all of them: every 61st row and 67th column, starting
    // a little inside the edge.
    for (int y = 7; y < (*png)->height(); y += 61)
      for (int x = 3; x < (*png)->width(); x += 67) {
        const Color32 a = (*png)->getPixel(x, y), b = (*finished)->getPixel(x, y);
        // The three colour differences together may reach 3, which allows for rounding when the
        // page is drawn; alpha has to match exactly.
        ASSERT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3) << file << " at " << x << "," << y;
        ASSERT_EQ(a.a, b.a);
      }
  }
  EXPECT_NE(read(data / "log.txt").find("DEBUG picture kept: " + kept[0].string() + "\n"), std::string::npos);
  const auto dump = nlohmann::json::parse(read(dir / "d.json"));
  // The button grows in from nothing, so a scale above one half shows it well on its way without
  // fixing the frame.
  EXPECT_GT(object(dump, "Canvas/FinishPanel/CameraBtn")["localScale"][0], 0.5) << "coming in with the menu button";
  EXPECT_EQ(object(dump, "Canvas/FinishPanel/CameraBtn/Saved")["alpha"], 1);
}

TEST_F(Runner, HelpAndVersionWhereverOptionsAreTaken) {
  // Help wins wherever it stands, also after options that would start a run, and "run --headless
  // --seconds 1 -h" must print it without playing.
  for (const char* args : {"--help", "-h", "help", "run --help", "run -h", "play -h", "play --shadow --help",
                           "run --headless --seconds 1 -h"}) {
    Outcome help = run(args);
    EXPECT_EQ(help.status, 0) << args;
    EXPECT_NE(help.out.find("--dump T:FILE"), std::string::npos) << args;
    // Help that was asked for is the program's normal output, so standard error stays empty.
    EXPECT_EQ(help.err, "") << args;
  }
  for (const char* args : {"--version", "run --version", "play --version"}) {
    Outcome version = run(args);
    EXPECT_EQ(version.status, 0) << args;
    // The output must begin with the program's name and be one line, so a script can read the
    // version from it; the number itself is not fixed here.
    EXPECT_EQ(version.out.rfind("tinto ", 0), 0u) << args;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  }
}

TEST(RunArgs, DefaultsAndDataFolder) {
  auto o = parseRunArgs({"--headless"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->scene, 0);
  EXPECT_DOUBLE_EQ(o->seconds, 10);
  EXPECT_DOUBLE_EQ(o->dt, 1.0 / 60);
  EXPECT_EQ(o->size, glm::ivec2(1920, 1080));
  // The form with "=" must give the same as a flag followed by its value. A dump's argument is
  // divided at the colon into its time, 1.5, and its file, a.json.
  auto inline_ = parseRunArgs({"--headless", "--scene=2", "--size=800x600", "--dump=1.5:a.json"});
  ASSERT_TRUE(inline_) << inline_.error();
  EXPECT_EQ(inline_->scene, 2);
  EXPECT_EQ(inline_->size, glm::ivec2(800, 600));
  ASSERT_EQ(inline_->dumps.size(), 1u);
  EXPECT_DOUBLE_EQ(inline_->dumps[0].first, 1.5);
  // Only the last part is checked, as the folders above it depend on the user's environment.
  EXPECT_EQ(defaultDataDir().filename(), "tinto");
}

TEST(RunArgs, PlayTakesWhereTheGameAndItsDataAreAndWhereItStarts) {
  // Mixes the two ways of giving a value, and adds a flag that takes none.
  auto o = parsePlayArgs({"--assets", "a", "--data-dir=d", "--shadow"});
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->assets, "a");
  EXPECT_EQ(o->dataDir, "d");
  // --shadow is a choice of starting scene, stored in the same field as a runner's --scene.
  EXPECT_EQ(o->scene, kShadowScene);
  // Each flag is given alone and, where it needs one, with a good value, so the refusal can only
  // come from the flag not belonging to `play`.
  for (const char* flag : {"--headless", "--autoplay", "--seconds=1", "--dt=0.1", "--size=10x10", "--input=i",
                           "--dump=0:d", "--screenshot=0:s", "--frame-times=f", "--audio=a.wav"}) {
    auto refused = parsePlayArgs({flag});
    ASSERT_FALSE(refused) << flag;
    EXPECT_EQ(refused.error().rfind("play takes no --", 0), 0u) << refused.error();
  }
  // Options with a single value are refused when given twice, but these two collect: two dumps and
  // two screenshots make four outputs, even at the same time and with the same file names.
  auto repeated = parseRunArgs({"--headless", "--dump=0:a", "--dump=0:b", "--screenshot=0:a", "--screenshot=0:b"});
  ASSERT_TRUE(repeated) << "dumps and screenshots may be many";
  EXPECT_EQ(repeated->dumps.size() + repeated->screenshots.size(), 4u);
}

}  // namespace
}  // namespace tinto
