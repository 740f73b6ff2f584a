/*
 * Exercises the parser that turns a text of timed pointer and tap lines into a list of InputEvent,
 * sorted by time. Either the list or an error string comes back, so a test asserts which one it
 * got before it dereferences the result. Errors share one shape, source name, line number, fault
 * and the offending line in quotes, and the tests compare that text exactly or by its start. All
 * tests but the last pass text straight to parseInputScript; the last goes through readInputScript
 * and real files in a temporary folder. Tables of cases run under SCOPED_TRACE, so a failure shows
 * which row caused it.
 */
#include "engine/io/input_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/printable.h"

namespace tinto {
namespace {

using Kind = InputEvent::Kind;

TEST(InputScript, ParsesEachKindOfLine) {
  struct Case {
    std::string line;
    double time;
    Kind kind;
    float x, y;
    std::string path;
  };
  // A tap leaves x and y at 0, and a pointer event leaves the path empty. A tap's path runs to the
  // end of the line, so blanks inside it are kept while those around it are dropped.
  const Case cases[] = {
      {"0 down 10 20", 0, Kind::Down, 10, 20, ""},
      {"1.5 move 10.25 -3", 1.5, Kind::Move, 10.25f, -3, ""},
      {"2 up 0 0", 2, Kind::Up, 0, 0, ""},
      {"  \t3   down\t\t4.5  6e1  \t", 3, Kind::Down, 4.5f, 60, ""},
      {"0.25 up 1 2\r", 0.25, Kind::Up, 1, 2, ""},  // a file saved with CRLF line ends
      {".5 move +7 -.5", 0.5, Kind::Move, 7, -0.5f, ""},
      {"-0 down 1 1", 0, Kind::Down, 1, 1, ""},
      {"1e2 down 1 1", 100, Kind::Down, 1, 1, ""},
      {"4 tap ui/menu/play", 4, Kind::Tap, 0, 0, "ui/menu/play"},
      {"4 tap   My Pictures/page 2/colour  ", 4, Kind::Tap, 0, 0, "My Pictures/page 2/colour"},
      {"4\ttap\tbutton", 4, Kind::Tap, 0, 0, "button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto r = parseInputScript(c.line, "in.txt");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 1u);
    const InputEvent& e = r->front();
    EXPECT_EQ(e.time, c.time);
    // Needed beside the comparison above because -0.0 == 0.0 holds: the "-0" row would pass there
    // even if the sign were kept.
    EXPECT_FALSE(std::signbit(e.time));
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.y, c.y);
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.line, 1);
  }
}

TEST(InputScript, SkipsCommentsAndBlankLinesButCountsThem) {
  const auto r = parseInputScript(
      "# a recorded session\n"
      "\n"
      "   \t\n"
      "   # an indented comment, 9 down 1 2\n"
      "1 down 5 6\n"
      "#\n"
      "2 up 5 6",  // no newline at the end
      "in.txt");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].line, 5);
  EXPECT_EQ((*r)[1].line, 7);
  EXPECT_EQ((*r)[1].kind, Kind::Up);

  // A text without events is a success with an empty list, not an error.
  const auto empty = parseInputScript("", "in.txt");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(InputScript, SortsByTimeKeepingFileOrderForEqualTimes) {
  const auto r = parseInputScript(
      "2 up 0 0\n"
      "1 down 0 0\n"
      "2 tap a\n"
      "0.5 move 0 0\n"
      "1 move 1 1\n"
      "2 tap b\n",
      "in.txt");
  ASSERT_TRUE(r) << r.error();
  std::vector<int> lines;
  for (const InputEvent& e : *r) lines.push_back(e.line);
  EXPECT_EQ(lines, (std::vector<int>{4, 2, 5, 1, 3, 6}));
}

TEST(InputScript, ReportsTheFirstBadLineWithItsNumber) {
  struct Case {
    std::string line;
    std::string what;
  };
  // The rows also fix the order of checks. "down 1 2" lacks its time, so "1" lands in the kind's
  // place and is reported as an unknown kind, before "down" is tried as a number. A lone "1" is
  // likewise a missing kind.
  const Case cases[] = {
      {"1 jump 2 3", "unknown event kind \"jump\" (expected down, move, up or tap)"},
      {"1 DOWN 2 3", "unknown event kind \"DOWN\" (expected down, move, up or tap)"},
      {"1", "missing event kind (down, move, up or tap)"},
      {"1 down", "missing coordinates: expected \"T down X Y\""},
      {"1 move 2", "missing coordinates: expected \"T move X Y\""},
      {"1 up 2 3 4", "extra field \"4\" after \"T up X Y\""},
      {"3x down 1 2", "time \"3x\" is not a number"},
      {"down 1 2", "unknown event kind \"1\" (expected down, move, up or tap)"},
      {"1e999 down 1 2", "time \"1e999\" is out of range"},
      {"nan down 1 2", "time \"nan\" is not finite"},
      {"inf down 1 2", "time \"inf\" is not finite"},
      {"-1 down 1 2", "negative time -1"},
      {"1,5 down 1 2", "time \"1,5\" is not a number"},
      {"0x10 down 1 2", "time \"0x10\" is not a number"},
      {"1 down 2 y", "coordinate \"y\" is not a number"},
      {"1 down 1e39 2", "coordinate \"1e39\" is out of range"},  // finite as a double, not as a float
      {"1 move nan 2", "coordinate \"nan\" is not finite"},
      {"1 up 2 --3", "coordinate \"--3\" is not a number"},
      {"1 tap", "tap needs a path"},
      {"1 tap  \t ", "tap needs a path"},
      {"size 1920x1080", "the size line must come before the first event"},
      {"sizes 1920x1080", "unknown event kind \"1920x1080\" (expected down, move, up or tap)"},
  };
  // Three lines come before the bad one, hence the 4 in the expected message. The event on the
  // third is also what makes the "size" row come too late.
  const std::string before = "# header\n\n0 down 1 2\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto r = parseInputScript(before + "  " + c.line + "  \n5 up 1 2\n", "scripts/in.txt");
    ASSERT_FALSE(r);
    // The message quotes the line without its surrounding blanks.
    const std::string shown = c.line.substr(0, c.line.find_last_not_of(" \t") + 1);
    EXPECT_EQ(r.error(), "scripts/in.txt:4: " + c.what + " (got \"" + shown + "\")");
  }
}

// A bad line is echoed short and harmless, however long or binary it is.
TEST(InputScript, EchoesALongOrBinaryBadLineCutShortWithItsControlBytesEscaped) {
  const std::string longField(50'000'000, 'x');
  struct Case {
    std::string line, message;
  };
  // The field and the whole line are cut separately, each after kEchoLimit bytes. "1 down 2 "
  // takes 9 of the line's bytes, so its echo shows 9 fewer x and counts 9 more left out. The last
  // row gives its length, 10, because a plain literal would end at the zero byte.
  const Case cases[] = {
      {"1 down 2 " + longField,
       "in.txt:1: coordinate \"" + std::string(kEchoLimit, 'x') + "... (" + std::to_string(longField.size() - kEchoLimit) +
           " more bytes)\" is not a number (got \"1 down 2 " + std::string(kEchoLimit - 9, 'x') + "... (" +
           std::to_string(longField.size() + 9 - kEchoLimit) + " more bytes)\")"},
      {"1 \x1b[2J\x1b[31m\x07 1 2", "in.txt:1: unknown event kind \"\\x1b[2J\\x1b[31m\\x07\" (expected down, move, up or tap) (got "
                                   "\"1 \\x1b[2J\\x1b[31m\\x07 1 2\")"},
      {std::string("1 up 2 3\0\xff", 10), "in.txt:1: coordinate \"3\\x00\\xff\" is not a number (got \"1 up 2 3\\x00\\xff\")"},
  };
  for (const Case& c : cases) {
    const auto r = parseInputScript(c.line + "\n", "in.txt");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(InputScript, AcceptsAByteOrderMarkAtTheStartOnly) {
  // The literal is split after the mark because a hex escape takes in all hex digits that follow:
  // "\xbf0" would be read as one escape.
  const auto marked = parseInputScript("\xef\xbb\xbf" "0.5 down 1 2\n", "in.txt");
  ASSERT_TRUE(marked) << marked.error();
  ASSERT_EQ(marked->size(), 1u);
  EXPECT_EQ((*marked)[0].time, 0.5);
  const auto inside = parseInputScript("0 down 1 2\n\xef\xbb\xbf" "1 up 1 2\n", "in.txt");
  ASSERT_FALSE(inside);
  // rfind with position 0 can match at the start alone, so this tests for a prefix. The mark on
  // the second line stays part of the time field and makes it no number.
  EXPECT_EQ(inside.error().rfind("in.txt:2: time \"\xef\xbb\xbf" "1\" is not a number", 0), 0u) << inside.error();
}

TEST(InputScript, StopsAtTheFirstOfSeveralBadLines) {
  const auto r = parseInputScript("0 down 1 2\n1 hop 1 2\n-2 up 1 2\n", "in.txt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("in.txt:2: ", 0), 0u) << r.error();
}

TEST(InputScript, FitsTheEventsOfAStatedSizeIntoTheScreenAsThePageIs) {
  // A 1920x1080 script; its points (100, 200) and its top-right corner on each screen.
  struct Case {
    glm::vec2 screen;
    glm::vec2 point, corner;
  };
  // The scale is the smaller of the two side ratios, and the space left over is halved on both
  // sides. For 2560x1080 it is 1 with 320 pixels at each side, so x 100 becomes 420. For 1080x2340
  // it is 0.5625: the height becomes 607.5, the margin 866.25, and y 200 becomes 112.5 + 866.25 =
  // 978.75. The last row measures from the centre instead: 100 - 960 = -860, times 16/15.
  const Case cases[] = {
      {{1920, 1080}, {100, 200}, {1920, 1080}},  // the same screen: untouched
      {{0, 0}, {100, 200}, {1920, 1080}},        // no screen given
      {{960, 540}, {50, 100}, {960, 540}},
      {{2560, 1080}, {420, 200}, {2240, 1080}},  // wider: centred across
      {{1080, 2340}, {56.25f, 978.75f}, {1080, 1473.75f}},  // upright: 0.5625, centred up and down
      {{2048, 1536}, {1024 - 860 * 16.f / 15, 768 - 340 * 16.f / 15}, {2048, 768 + 540 * 16.f / 15}},
  };
  // The corner event stands before the point event but has the later time, so after sorting the
  // point is at index 0 and the corner at index 1.
  const std::string text =
      "# recorded on the 16:9 screen\n"
      "\n"
      "  size\t1920x1080  \n"
      "0.5 up 1920 1080\n"
      "0 down 100 200\n"
      "1 tap ui/play\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
    const auto r = parseInputScript(text, "in.txt", c.screen);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].line, 5) << "sorted by time, lines counted with the size line";
    // A tolerance is used because a scale such as 16/15 has no exact float value.
    EXPECT_NEAR((*r)[0].x, c.point.x, 1e-3f);
    EXPECT_NEAR((*r)[0].y, c.point.y, 1e-3f);
    EXPECT_NEAR((*r)[1].x, c.corner.x, 1e-3f);
    EXPECT_NEAR((*r)[1].y, c.corner.y, 1e-3f);
    EXPECT_EQ((*r)[2].path, "ui/play");
  }
  // Without a size line the pixels are the screen's whatever its size.
  const auto plain = parseInputScript("0 down 100 200\n", "in.txt", {1080, 2340});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->front().x, 100);
  EXPECT_EQ(plain->front().y, 200);
}

TEST(InputScript, ReportsABadOrSecondSizeLine) {
  struct Case {
    std::string text;
    int line;
    std::string what;
  };
  const auto malformed = [](const std::string& rest) {
    return "size \"" + rest + "\" is not WIDTHxHEIGHT in pixels (1 to 65536 each)";
  };
  // A second size line is refused even when it is well formed, whether or not it repeats the
  // first. In the malformed rows the message quotes what follows "size", which is empty when
  // nothing does.
  const Case cases[] = {
      {"size 1920x1080\n# again\nsize 1920x1080\n", 3, "a second size line"},
      {"size 1920x1080\nsize 1x1\n0 down 1 2\n", 2, "a second size line"},
      {"size", 1, malformed("")},
      {"size 1920", 1, malformed("1920")},
      {"size 1920x", 1, malformed("1920x")},
      {"size x1080", 1, malformed("x1080")},
      {"size 1920X1080", 1, malformed("1920X1080")},
      {"size 1920x1080x2", 1, malformed("1920x1080x2")},
      {"size 0x1080", 1, malformed("0x1080")},
      {"size 1920x-1", 1, malformed("1920x-1")},
      {"size 65537x1080", 1, malformed("65537x1080")},
      {"size nanx1080", 1, malformed("nanx1080")},
      {"# header\nsize wide\n", 2, malformed("wide")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parseInputScript(c.text, "scripts/in.txt", {1080, 2340});
    ASSERT_FALSE(r);
    std::string line = c.text;
    for (int i = 1; i < c.line; ++i) line = line.substr(line.find('\n') + 1);
    line = line.substr(0, line.find('\n'));
    EXPECT_EQ(r.error(), "scripts/in.txt:" + std::to_string(c.line) + ": " + c.what + " (got \"" + line + "\")");
  }
}

TEST(InputScript, ReadsAFileAndNamesItInErrors) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tinto_input_script_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path good = dir / "good.txt";
  const std::filesystem::path bad = dir / "bad.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read.
  std::ofstream(good) << "0 down 1 2\n0.1 up 1 2\n";
  std::ofstream(bad) << "0 down 1 2\n0.1 up 1\n";

  const auto ok = readInputScript(good);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size(), 2u);

  // The screen reaches the parser: a script of a stated size is fitted into it.
  const std::filesystem::path sized = dir / "sized.txt";
  std::ofstream(sized) << "size 200x100\n0 down 20 40\n";
  const auto fitted = readInputScript(sized, {100, 50});
  ASSERT_TRUE(fitted) << fitted.error();
  // The screen is half the stated size both ways, so the scale is 0.5 with no margin: 20 becomes
  // 10 and 40 becomes 20. These values are exact in a float, so no tolerance is needed.
  EXPECT_EQ(fitted->front().x, 10);
  EXPECT_EQ(fitted->front().y, 20);

  const auto wrong = readInputScript(bad);
  ASSERT_FALSE(wrong);
  // In errors the file goes by its path as passed in, not by its bare name.
  EXPECT_EQ(wrong.error().rfind(bad.string() + ":2: ", 0), 0u) << wrong.error();

  const std::filesystem::path missing = dir / "missing.txt";
  const auto none = readInputScript(missing);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), missing.string() + ": cannot open (No such file or directory)");

  const auto folder = readInputScript(dir);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), dir.string() + " is a folder, not a regular file");

  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tinto
