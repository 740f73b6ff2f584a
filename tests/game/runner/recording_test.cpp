// A session recorded as a front-end plays it (uneven frame steps, a screen that changes size, a
// tap and a rubbed step) replays headless to the same log, analytics and progress; a recording
// cut short replays up to its cut; a damaged or foreign one is refused naming its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/decimal.h"
#include "engine/runtime/dump.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/runner/recording.h"
#include "game/runner/runner.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;

// Makes the parent folders first, so a test can name a file in a data folder that does not exist
// yet. The stream is a temporary, so the file is flushed and closed when the statement ends and a
// child process started next reads all of it. An existing file is replaced.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// The log's lines up to virtual time `until` (each line starts with its time).
std::string logUntil(const std::string& log, double until) {
  // The time is what stands before a line's first space, and std::stod throws on a line that
  // starts with anything but a number. The 1e-9 keeps a line stamped exactly at the cut when the
  // text and the double differ in their last bits.
  std::istringstream in(log);
  std::string line, kept;
  while (std::getline(in, line))
    if (std::stod(line.substr(0, line.find(' '))) <= until + 1e-9) kept += line + "\n";
  return kept;
}

// Plays one session inside the test process and hands its recording to the real program in a child
// process. playAndRecord returns the recording's text and leaves the last frame in lastFrame;
// replay runs a recording into whatever data folder it is given, so a test compares the files of
// two folders.
class Recorded : public testing::TempFolderTest {
 protected:
  // Plays as a window does, recording as it goes: the child's progress and switches in the data
  // folder, frames of uneven length, the screen resized and back, level 1 pressed and its first
  // step rubbed by the fixture's pointer events.
  std::string playAndRecord(const fs::path& data) {
    // These files must be there before the engine is made, since the recording has to carry the
    // state the session started from. UserLevel stands before IsFirst here, while the recorded
    // line has the keys sorted and no spaces.
    write(data / "prefs.json", R"({"UserLevel": 2, "IsFirst": 1})");
    write(data / "sound.json", R"({"sound": 0})");
    write(data / "settings.json", R"({"music": false})");
    RunOptions o;
    o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
    o.dataDir = data;
    o.locale = "es_ES.UTF-8";
    std::string text;
    {
      // The inner block ends the recorder and then the engine before the text is returned. The
      // recorder's callback appends to `text` by reference, so `text` is declared outside and
      // outlives both.
      auto engine = makeGameEngine(o, std::cerr);
      EXPECT_TRUE(engine);
      // A function that returns a value cannot use ASSERT, so a failed start gives back an empty
      // text and the caller stops on that.
      if (!engine) return "";
      SessionRecorder recorder([&](std::string_view lines) { text += lines; });
      // Begins before the scene loads and before any frame, so the prefs line holds the starting
      // progress and not what playing made of it.
      recorder.begin(*engine, gameVersion(), 0);
      EXPECT_TRUE(engine->loadSceneNow(0));
      auto script = readInputScript(fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/input/level1-step1.txt",
                                    glm::vec2(o.size));
      EXPECT_TRUE(script) << script.error();
      std::size_t next = 0;
      Ticks now = 0;
      // `now` is tested before it is advanced, so the last frame falls at 11 s or up to one step
      // past it.
      for (int frame = 0; now < toTicks(11); ++frame) {
        // Frame 0 advances nothing, as the first frame of a window does. After it the steps run
        // from 11800 to 12249 ticks: frame 1 gives 11837, and frame 13 gives 11800 + 481 % 450 =
        // 11831. At 720000 ticks a second no two neighbouring frames are equally long.
        const Ticks advance = frame == 0 ? 0 : 11800 + (frame * 37) % 450;  // 16.4 to 17 ms
        now += advance;
        if (frame == 20) engine->setScreenSize({1600, 900});
        if (frame == 30) engine->setScreenSize(o.size);
        // Runs on every frame from 10.5 s on, so the last frame, the one kept in lastFrame, is
        // laid out at the smaller size. A replay that lost this change would differ there.
        if (now >= toTicks(10.5)) engine->setScreenSize({1280, 720});  // the step is done: turned smaller
        // `next` lives across frames, so each event is given once, in the first frame whose time
        // reaches it, and several may fall into one frame. The script has to be in time order: an
        // event waits for those before it.
        for (; next < script->size() && toTicks((*script)[next].time) <= now; ++next) {
          const InputEvent& e = (*script)[next];
          glm::vec2 at(e.x, e.y);
          // A tap names an object, not a point, so it is aimed at the middle of the object's
          // rectangle as it is on the screen now. A rectangle of 360, 540, 760, 740 gives the
          // point 560, 640.
          if (e.kind == InputEvent::Kind::Tap) {
            const auto r = engine->find(e.path)->getComponent<Graphic>()->screenRect();
            at = {(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f};
          }
          // A tap goes through both this branch and the one for Up, so it is pressed and released
          // in the same frame at the same point. The recorder gets the point worked out above, so
          // the recording needs no object names.
          if (e.kind == InputEvent::Kind::Down || e.kind == InputEvent::Kind::Tap) {
            engine->pointerDown(at);
            recorder.down(at);
          }
          if (e.kind == InputEvent::Kind::Move) {
            engine->pointerMove(at);
            recorder.move(at);
          }
          if (e.kind == InputEvent::Kind::Up || e.kind == InputEvent::Kind::Tap) {
            engine->pointerUp(at);
            recorder.up(at);
          }
        }
        // Events go in before the frame that handles them, and the recorder hears of the frame
        // after them. That order puts the pointer lines above their frame's line in the text,
        // which is how the parser assigns them.
        engine->frame(now);
        recorder.frame(*engine, advance);
      }
      recorder.end();
      lastFrame = dumpScene(*engine);
    }
    return text;
  }
  nlohmann::json lastFrame;  // the recorded session's last frame, as --dump gives it

  // Runs the program as a child process with a data folder of its own, so nothing the recorded
  // session saved can leak into the replay. `extra` is added at the end of the command line, for
  // options such as --dump.
  Outcome replay(const fs::path& recording, const fs::path& data, const std::string& extra = "") {
    return testing::runTinto(dir, "run --headless --assets " + (fs::path(TINTO_SOURCE_DIR) / "assets").string() +
                                      " --replay " + recording.string() + " --data-dir " + data.string() + " " + extra);
  }
};

TEST_F(Recorded, ReplaysToTheSameLogAnalyticsAndProgress) {
  const std::string text = playAndRecord(dir / "child");
  ASSERT_FALSE(text.empty());
  // The starting progress, the switch, the settings and the language are carried, and the size's changes.
  EXPECT_NE(text.find("prefs {\"IsFirst\":1,\"UserLevel\":2}\n"), std::string::npos) << text.substr(0, 600);
  EXPECT_NE(text.find("sound off\n"), std::string::npos);
  EXPECT_NE(text.find("\"music\":false"), std::string::npos);
  // The engine was given the locale es_ES.UTF-8; the recording holds just the language.
  EXPECT_NE(text.find("language es\n"), std::string::npos);
  EXPECT_NE(text.find("size 1600x900\n"), std::string::npos);
  EXPECT_EQ(text.find(dir.string()), std::string::npos) << "no path of the machine";
  write(dir / "session.txt", text);

  // Parsed here as well for its length, which is the virtual time of the last frame. The dump
  // below is asked for at that time, so it shows the same frame as lastFrame.
  auto parsed = parseRecording(text, "session.txt", gameVersion());
  ASSERT_TRUE(parsed) << parsed.error();
  Outcome r = replay(dir / "session.txt", dir / "replay",
                     "--dump " + shortestText(toSeconds(parsed->length())) + ":" + (dir / "end.json").string());
  ASSERT_EQ(r.status, 0) << r.err;
  // The last frame, object for object: every event reached the frame it was recorded in.
  EXPECT_EQ(nlohmann::json::parse(testing::readText(dir / "end.json")), lastFrame);
  const std::string log = testing::readText(dir / "child/log.txt");
  // Makes sure the log holds something, as two empty logs would also be equal.
  ASSERT_NE(log.find("DEBUG"), std::string::npos);
  EXPECT_EQ(testing::readText(dir / "replay/log.txt"), log);
  EXPECT_EQ(testing::readText(dir / "replay/analytics.jsonl"), testing::readText(dir / "child/analytics.jsonl"));
  const std::string progress = testing::readText(dir / "child/prefs.json");
  EXPECT_NE(progress.find("\"shunxu\": 2"), std::string::npos) << progress;  // the step was coloured
  EXPECT_EQ(testing::readText(dir / "replay/prefs.json"), progress);
  // Compared as JSON and not as text: the recorded session's file was first written by hand above,
  // so its spacing need not match the game's.
  EXPECT_EQ(nlohmann::json::parse(testing::readText(dir / "replay/sound.json")),
            nlohmann::json::parse(testing::readText(dir / "child/sound.json")));
}

TEST_F(Recorded, ACutRecordingReplaysUpToItsCut) {
  const std::string text = playAndRecord(dir / "child");
  // Cut in the middle of a line, some way into the rubbing: what follows the last whole frame is lost.
  const std::size_t cut = text.find("move ", text.size() / 2);
  ASSERT_NE(cut, std::string::npos);
  // Keeps "move " and two characters more, so the last line stops inside its numbers and has no
  // newline.
  const std::string kept = text.substr(0, cut + 7);
  write(dir / "cut.txt", kept);
  auto parsed = parseRecording(kept, "cut.txt", gameVersion());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_FALSE(parsed->ended);
  const double cutAt = toSeconds(parsed->length());
  // Guards the test itself: a cut that came too early would leave little of the play to compare.
  ASSERT_GT(cutAt, 4.5);

  Outcome r = replay(dir / "cut.txt", dir / "replay", "--dump " + std::to_string(cutAt) + ":" + (dir / "d.json").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" s of virtual time"), std::string::npos);
  // The recorded session played on after the cut, so its log is trimmed to the cut's time before
  // it is compared.
  EXPECT_EQ(testing::readText(dir / "replay/log.txt"), logUntil(testing::readText(dir / "child/log.txt"), cutAt));
  EXPECT_TRUE(fs::exists(dir / "d.json"));
  // A dump the recording never reaches is refused, not passed over.
  r = replay(dir / "cut.txt", dir / "replay", "--dump " + std::to_string(cutAt + 1) + ":" + (dir / "e.json").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ends at"), std::string::npos) << r.err;
}

TEST_F(Recorded, WithoutADataFolderTheReplayPlaysInAFreshOne) {
  // One frame at 0 and 59 steps of 12000 ticks make 60 frames, and the last is at 59 x 12000 /
  // 720000 = 0.983333 s. The checks below count on both numbers.
  write(dir / "s.txt", "tinto-recording 1\nversion " + std::string(gameVersion()) +
                           "\nscene 0\nprefs {\"UserLevel\": 3}\nsize 640x360\nf 0\nf 12000x59\nend\n");
  Outcome r = testing::runTinto(dir, "run --headless --assets " + (fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/assets").string() +
                                         " --replay " + (dir / "s.txt").string() + " --screenshot 0.5:" + (dir / "s.png").string() +
                                         " --frame-times " + (dir / "t.txt").string() + " --audio " + (dir / "a.wav").string(),
                                "env HOME=" + (dir / "home").string() + " XDG_DATA_HOME=");
  ASSERT_EQ(r.status, 0) << r.err;
  // The runner's outputs come with a replay as with any run: a line of frame times a frame.
  EXPECT_TRUE(fs::exists(dir / "s.png"));
  // A WAV file's plain header takes 44 bytes, so a larger file holds samples too.
  EXPECT_GT(fs::file_size(dir / "a.wav"), 44u);
  const std::string times = testing::readText(dir / "t.txt");
  EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 60) << times;
  EXPECT_FALSE(fs::exists(dir / "home")) << "the default data folder is never written";
  EXPECT_NE(r.out.find("ran 60 frames to 0.983333"), std::string::npos) << r.out;
  const std::size_t in = r.out.find("tinto-replay-");
  ASSERT_NE(in, std::string::npos) << r.out;
  // The folder's name is picked out of the program's output: from after the last space before
  // "tinto-replay-" to the end of that line. This needs a temporary folder whose path has no space
  // in it.
  const fs::path folder = r.out.substr(r.out.rfind(' ', in) + 1, r.out.find('\n', in) - r.out.rfind(' ', in) - 1);
  EXPECT_NE(testing::readText(folder / "prefs.json").find("\"UserLevel\": 3"), std::string::npos);
  // The replay leaves its fresh folder behind, outside the test's own one, so it is removed here.
  fs::remove_all(folder);
}

TEST_F(Recorded, TheCommandLineRefusesWhatARecordingBringsItself) {
  const std::string good = (dir / "good.txt").string(), foreign = (dir / "foreign.txt").string();
  // A valid recording without an end line. The cases built on it can therefore fail over their
  // other option, not over the file.
  write(good, "tinto-recording 1\nversion " + std::string(gameVersion()) + "\nsize 64x64\nf 0\n");
  write(foreign, "tinto-recording 1\nversion 0.0.0-other\nsize 64x64\nf 0\n");
  const std::string base = "run --headless --data-dir " + (dir / "d").string() + " ";
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {base + "--replay " + good + " --scene 1", "--replay takes no --scene"},
      {base + "--replay " + good + " --size 10x10", "--replay takes no --size"},
      {base + "--replay " + good + " --dt 0.5", "--replay takes no --dt"},
      {base + "--replay " + good + " --input " + good, "--replay takes no --input"},
      {base + "--replay " + good + " --autoplay", "--replay takes no --autoplay"},
      {base + "--replay " + good + " --replay " + good, "given twice"},
      {base + "--replay", "--replay needs a value"},
      {base + "--replay " + (dir / "missing.txt").string(), "missing.txt"},
      {base + "--replay " + foreign, "foreign.txt:2: a recording of tinto 0.0.0-other"},
      {base + "--record " + good, "run takes no --record"},
      {"play --replay " + good, "play takes no --replay"},
  };
  for (const auto& c : cases) {
    // DISPLAY and WAYLAND_DISPLAY are taken out of the environment, so the `play` case can open no
    // window whatever machine the test runs on.
    Outcome r = testing::runTinto(dir, c.args, "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Without a window there is nothing to record: said, not a demo played instead.
  Outcome r = testing::runTinto(dir, "play --data-dir " + (dir / "d").string() + " --record " + (dir / "s.txt").string(),
                                "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no window here"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "s.txt"));
}

TEST(Recording, RefusesDamagedOrForeignRecordingsNamingTheLine) {
  const std::string head = "tinto-recording 1\nversion " + std::string(gameVersion()) + "\n";
  struct Case {
    std::string text;
    int line;
    const char* says;
  } cases[] = {
      {"", 1, "empty"},
      {"tinto-recording 2\n", 1, "not a tinto recording"},
      {"# a comment\ntinto-recording 1\nversion 0.0.1\nsize 10x10\n", 3, "a recording of tinto 0.0.1"},
      {"tinto-recording 1\nsize 10x10\n", 2, "version line must come before"},
      {head, 2, "ends before its size line"},
      {head + "scene -1\n", 3, "build index"},
      {head + "prefs [1]\n", 3, "JSON object"},
      {head + "settings {\"music\": \n", 3, "JSON object"},
      {head + "sound maybe\n", 3, "on or off"},
      {head + "prepare -1\n", 3, "pictures a frame"},
      {head + "size 0x10\n", 3, "WxH"},
      {head + "f 0\n", 3, "size line must come before"},
      {head + "size 10x10\nscene 1\n", 4, "before the first size line"},
      {head + "size 10x10\ndown 1\n", 4, "two numbers"},
      {head + "size 10x10\nmove 1 2 3\n", 4, "two numbers"},
      {head + "size 10x10\nup 1 nan\n", 4, "two numbers"},
      {head + "size 10x10\nf -1\n", 4, "not a difference"},
      {head + "size 10x10\nf 720001\n", 4, "from 0 to"},
      {head + "size 10x10\nf\n", 4, "a frame's step"},
      {head + "size 10x10\nf 12000x0\n", 4, "at least 1"},
      {head + "size 10x10\nf 12000 12000xq\n", 4, "at least 1"},
      {head + "size 10x10\nf 12000 12000- \n", 4, "from 0 to"},
      {head + "size 10x10\nf 10 -11\n", 4, "from 0 to"},
      {head + "size 10x10\nf 720000 +1\n", 4, "from 0 to"},
      {head + "size 10x10\nf 10 +-1\n", 4, "from 0 to"},
      {head + "size 10x10\nf 720000x86400 1\n", 4, "past a day"},
      {head + "size 10x10\nwiggle 1 2\n", 4, "unknown line"},
      {head + "size 10x10\nf 0\nend\nf 0\n", 6, "after the end"},
  };
  // A signed step is added to the step before it, and the sum must lie from 0 to 720000: "f 10
  // -11" gives -1 and "f 720000 +1" gives 720001. The length is bounded too: 720000x86400 is
  // exactly a day, and one tick more is refused.
  for (const Case& c : cases) {
    auto parsed = parseRecording(c.text, "r.txt", gameVersion());
    ASSERT_FALSE(parsed) << c.text;
    // rfind with position 0 looks only at the start, so the message must begin with the file and
    // line.
    EXPECT_EQ(parsed.error().rfind("r.txt:" + std::to_string(c.line) + ": ", 0), 0u) << parsed.error();
    EXPECT_NE(parsed.error().find(c.says), std::string::npos) << parsed.error();
  }
}

TEST(Recording, EmptyFramesOfUnevenStepsShareLinesOfASecond) {
  RunOptions o;
  o.assets = fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/assets";
  // The process id keeps test processes running side by side out of each other's folders.
  o.dataDir = fs::temp_directory_path() / ("tinto-recording-steps-" + std::to_string(::getpid()));
  std::string text;
  {
    auto engine = makeGameEngine(o, std::cerr);
    ASSERT_TRUE(engine);
    SessionRecorder recorder([&](std::string_view lines) { text += lines; });
    recorder.begin(*engine, "9", 0);
    // Four steps add up to 47952 ticks, so 130 frames take 32 x 47952 + 12024 + 11952 = 1558440
    // ticks. Differences of 72 ticks let the recorder join unlike steps on one line.
    const Ticks steps[] = {12024, 11952, 11952, 12024};
    Ticks total = 0;
    for (int frame = 0; frame < 130; ++frame) {
      if (frame == 100) recorder.move({5, 5});
      total += steps[frame % 4];
      recorder.frame(*engine, steps[frame % 4]);
    }
    // Empty frames are held back to share a line, so they must be flushed before the text is
    // parsed. No end line is written yet.
    recorder.flush();
    auto parsed = parseRecording(text, "r.txt", "9");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->length(), total);
    std::int64_t frames = 0, moved = -1;
    for (const RecordedFrame& f : parsed->frames) {
      // `frames` is still the count of frames before this entry, so it is the index of the entry's
      // first frame, the one the move belongs to.
      if (!f.pointer.empty()) moved = frames;
      frames += f.repeat;
    }
    EXPECT_EQ(frames, 130);
    EXPECT_EQ(moved, 100) << text;
  }
  fs::remove_all(o.dataDir);
  // Frame 0 has a line of its own, so this one starts at frame 1: two steps of 11952, two of
  // 12024, two of 11952 and so on, each run after the first written as its difference from the run
  // before.
  EXPECT_NE(text.find("\nf 11952x2 +72x2 -72x2 +72x2 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nmove 5 5\nf 12024\n"), std::string::npos) << text;
  // A recorder that goes without end() (the game stopped on bad data) still writes what it held.
  std::string cut;
  {
    RunOptions again = o;
    auto engine = makeGameEngine(again, std::cerr);
    ASSERT_TRUE(engine);
    SessionRecorder recorder([&](std::string_view lines) { cut += lines; });
    recorder.begin(*engine, "9", 0);
    for (int frame = 0; frame < 6; ++frame) recorder.frame(*engine, frame == 0 ? 0 : 12000);
  }
  fs::remove_all(o.dataDir);
  // Read after the block has closed, because the recorder's destructor is what writes the held
  // frames. Frame 0 and the five steps after it make the two lines.
  EXPECT_TRUE(cut.ends_with("\nf 0\nf 12000x5\n")) << cut;
  // 130 frames in five lines: the first (the packs here), a second's, the 39 before the move, the
  // move's, and the rest.
  std::size_t lines = 0;
  for (std::size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) ++lines;
  EXPECT_EQ(lines, 5u) << text;
}

TEST(Recording, ParsesRunsSizesPacksAndACutTail) {
  auto parsed = parseRecording("\xEF\xBB\xBFtinto-recording 1\nversion 9\nscene 3\nlanguage zh-Hans\nsound off\nprepare 1\n"
                               "size 800x600\npack level-1\nf 0\nf 12000x3\nsize 600x800\ndown 1.5 -2\nf 11000 +2000x2 -500\nmove 4 5\n",
                               "r.txt", "9");
  ASSERT_TRUE(parsed) << parsed.error();
  const Recording& r = *parsed;
  EXPECT_EQ(r.scene, 3);
  EXPECT_EQ(r.language, "zh-Hans");
  EXPECT_FALSE(r.soundOn);
  EXPECT_EQ(r.picturesPerFrame, 1);
  EXPECT_EQ(r.size, glm::ivec2(800, 600));
  // Frames with equal steps in one run share an entry, so the lines give 0, 12000x3, 11000,
  // 13000x2 and 12500.
  ASSERT_EQ(r.frames.size(), 5u);  // the move after the last frame never ran
  EXPECT_EQ(r.frames[0].packs, std::vector<std::string>{"level-1"});
  EXPECT_EQ(r.frames[1].repeat, 3);
  EXPECT_EQ(r.frames[2].size, glm::ivec2(600, 800));
  ASSERT_EQ(r.frames[2].pointer.size(), 1u);
  EXPECT_EQ(r.frames[2].pointer[0].at, glm::vec2(1.5f, -2));
  EXPECT_EQ(r.frames[2].advance, 11000);
  EXPECT_TRUE(r.frames[3].pointer.empty()) << "what comes before a line of frames is its first frame's";
  EXPECT_EQ(r.frames[3].repeat, 2);
  // 36000 + 11000 + 26000 + 12500 = 85500 ticks. The differences build on each other: 11000 + 2000
  // is 13000, and 500 less is 12500.
  EXPECT_EQ(r.length(), 3 * 12000 + 11000 + 2 * 13000 + 12500);
  EXPECT_FALSE(r.ended);
}

// Packs that are not here yet, as the page has them while it downloads.
class FakePacks final : public AssetPacks {
 public:
  // The test adds names here to let a pack arrive; progress reports 1 for those and a half for
  // others, as if still on their way.
  std::set<std::string> here;
  double progress(const std::string& pack) const override { return here.count(pack) ? 1 : 0.5; }
  void want(const std::string&) override {}
  bool failing(const std::string&) const override { return false; }
};

TEST_F(Recorded, PacksArriveInTheFrameTheyCameAndReplayThere) {
  RunOptions o;
  o.assets = fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/assets";
  o.dataDir = dir / "data";
  auto engine = makeGameEngine(o, std::cerr);
  ASSERT_TRUE(engine);
  std::string text;
  FakePacks packs;
  packs.here = {"level-1"};
  SessionRecorder recorder([&](std::string_view lines) { text += lines; });
  // Watching starts before begin, so the pack that is here from the start is noted with the first
  // frame.
  recorder.watch(&packs);
  recorder.begin(*engine, "9", 0);
  for (int frame = 0; frame < 130; ++frame) {
    // Added before the recorder is told of frame 70, so the pack belongs to that frame and breaks
    // the run of empty ones: 1 + 60 + 9 frames before it, then its own, then 59.
    if (frame == 70) packs.here.insert("shadow");
    recorder.frame(*engine, frame == 0 ? 0 : 12000);
  }
  recorder.end();
  // Empty frames share a line of at most a second's frames.
  EXPECT_NE(text.find("pack level-1\nf 0\nf 12000x60\nf 12000x9\npack shadow\nf 12000\nf 12000x59\nend\n"),
            std::string::npos)
      << text;
  auto parsed = parseRecording(text, "r.txt", "9");
  ASSERT_TRUE(parsed) << parsed.error();
  ReplayedPacks replayed;
  std::vector<std::pair<Ticks, std::string>> arrivals;
  Ticks t = 0;
  for (const RecordedFrame& f : parsed->frames) {
    // The first step of a run is added before its packs are noted and the rest after, so an
    // arrival is timed at the run's first frame. Frame 70 is at 70 x 12000 = 840000 ticks.
    t += f.advance;
    for (const std::string& p : f.packs) {
      EXPECT_EQ(replayed.progress(p), 0);
      replayed.arrive(p);
      arrivals.emplace_back(t, p);
    }
    t += f.advance * (f.repeat - 1);
  }
  EXPECT_EQ(arrivals, (std::vector<std::pair<Ticks, std::string>>{{0, "level-1"}, {70 * 12000, "shadow"}}));
  EXPECT_EQ(replayed.progress("shadow"), 1);
  EXPECT_EQ(replayed.progress("level-2"), 0);
}

}  // namespace
}  // namespace tinto
