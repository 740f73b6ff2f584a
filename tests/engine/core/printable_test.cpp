// Outside text echoed in messages: escaped so that it cannot act on a terminal, and cut short.
#include "engine/core/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace tinto {
namespace {

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"0.1 down 10 20", "0.1 down 10 20"},
      {"Canvas/Level 2/Bouton é 🖍", "Canvas/Level 2/Bouton é 🖍"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xff\xfe latin-1 \xe9t\xe9", "\\xff\\xfe latin-1 \\xe9t\\xe9"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},          // a C1 control, valid UTF-8 but acted on
      {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong and surrogate forms
      {"cut \xe2\x82", "cut \\xe2\\x82"},             // a sequence cut short by the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

TEST(Printable, CutsLongTextSayingHowMuchIsLeftOut) {
  const std::string huge(50'000'000, 'x');
  const std::string shown = printable(huge);
  EXPECT_EQ(shown, std::string(kEchoLimit, 'x') + "... (" + std::to_string(huge.size() - kEchoLimit) + " more bytes)");
  // Characters are counted, not bytes, and a character is never split.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  const std::string cut = printable(accents, 3);
  EXPECT_EQ(cut, "ééé... (594 more bytes)");
  EXPECT_EQ(printable(std::string(kEchoLimit, 'y')), std::string(kEchoLimit, 'y')) << "nothing left out, nothing said";
}

// A whole message: one line of at most kMessageLimit bytes, whatever went into it; what was echoed
// through printable() keeps its escapes as they are.
TEST(MessageLine, IsOneShortLineWithItsEchoesLeftAsTheyAre) {
  EXPECT_EQ(messageLine("scene.json: objects[0]: no \"a\\\\b\""), "scene.json: objects[0]: no \"a\\\\b\"");
  EXPECT_EQ(messageLine("raw\npath\x1b[2J \xff"), "raw\\npath\\x1b[2J \\xff");
  std::string escapes;
  for (int i = 0; i < 1000; ++i) escapes += "\x1bé";
  for (const std::string& message : {std::string(5000, 'm'), escapes, printable(escapes) + printable(escapes)}) {
    const std::string line = messageLine(message);
    EXPECT_LE(line.size(), kMessageLimit) << line;
    EXPECT_NE(line.find(" more bytes)"), std::string::npos) << line;
    for (const char c : line) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != '\x7f') << static_cast<int>(c);
    EXPECT_EQ(messageLine(line), line) << "no character broken at the cut";
  }
  EXPECT_EQ(messageLine(std::string(kMessageLimit, 'k')), std::string(kMessageLimit, 'k'));
}

TEST(Printable, DropsOnlyAByteOrderMarkAtTheStart) {
  EXPECT_EQ(withoutByteOrderMark("\xef\xbb\xbf" "0 down 1 1"), "0 down 1 1");
  EXPECT_EQ(withoutByteOrderMark("0 down\xef\xbb\xbf"), "0 down\xef\xbb\xbf");
  EXPECT_EQ(withoutByteOrderMark("\xef\xbb"), "\xef\xbb");
  EXPECT_EQ(withoutByteOrderMark(""), "");
}

}  // namespace
}  // namespace tinto
