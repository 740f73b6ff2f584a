#include "engine/text/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tinto {
namespace {

namespace fs = std::filesystem;

const fs::path kShippedFont = fs::path(TINTO_SOURCE_DIR) / "assets/fonts/Comfortaa-Bold.ttf";

std::vector<unsigned char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows and columns that have any coverage: {x0, y0, x1, y1}, or all -1 for none.
std::vector<int> inkBox(const CoverageBitmap& b) {
  std::vector<int> box = {b.width, b.height, -1, -1};
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y) > 0) box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box[2] < 0 ? std::vector<int>{-1, -1, -1, -1} : box;
}

TEST(Font, DrawsCapitalsOnTheBaselineAtTheirHeight) {
  const auto font = Font::load(kShippedFont);
  ASSERT_TRUE(font) << font.error();
  const Font& f = **font;
  // A capital's height is about 0.7 em, its lines more than an em apart.
  EXPECT_NEAR(f.capHeight(100) / 100, 0.7f, 0.1f);
  EXPECT_GT(f.lineHeight(100), 100.0f);
  EXPECT_NEAR(f.lineWidth("HHHH", 40), 4 * f.lineWidth("H", 40), 0.01f);
  // The font's pairs are kerned: a V tucks under an A by most of a tenth of an em.
  EXPECT_LT(f.lineWidth("AV", 100) - f.lineWidth("A", 100) - f.lineWidth("V", 100), -5.0f);

  CoverageBitmap out;
  out.resize(200, 100);
  f.draw(out, "HH", 40, {0, 0, 200, 100}, TextAlign::Center);
  const std::vector<int> box = inkBox(out);
  // Centred both ways: the ink is as high as a capital and sits around the middle of the box.
  ASSERT_NE(box[0], -1);
  EXPECT_NEAR(box[3] + 1 - box[1], f.capHeight(40), 1.5f);
  EXPECT_NEAR((box[1] + box[3] + 1) / 2.0, 50.0, 1.5);
  EXPECT_NEAR((box[0] + box[2] + 1) / 2.0, 100.0, 3.0);
  // Full coverage inside a stem, none at the corners.
  EXPECT_EQ(out.at(0, 0), 0);
  EXPECT_EQ(*std::max_element(out.alpha.begin(), out.alpha.end()), 255);
}

// Text reaching past the bitmap on every side is clipped, not written outside it.
TEST(Font, GlyphsPastTheBitmapAreClipped) {
  const auto font = Font::load(kShippedFont);
  ASSERT_TRUE(font) << font.error();
  for (const TextBox box : {TextBox{-150, -150, 50, 50}, TextBox{-10, -10, 30, 30}, TextBox{20, 20, 400, 400}}) {
    CoverageBitmap out;
    out.resize(40, 40);
    (*font)->draw(out, "Wgj\nHQ 123", 120, box, TextAlign::Left);
    EXPECT_EQ(out.alpha.size(), 1600u);
  }
}

TEST(Font, UnreadableFilesAreOneErrorNamingTheFile) {
  const fs::path dir = fs::temp_directory_path() / "tinto_font_test";
  fs::create_directories(dir);
  std::ofstream(dir / "text.ttf") << "this is not a font at all, though it is long enough to look like one";
  std::ofstream(dir / "empty.ttf");
  struct Case {
    fs::path file;
    std::string want;
  };
  const Case cases[] = {
      {dir / "missing.ttf", "cannot open (No such file or directory)"},
      {dir / "text.ttf", "not a TrueType font"},
      {dir / "empty.ttf", "not a TrueType font (empty file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const auto r = Font::load(c.file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(c.file.string() + ": " + c.want, 0), 0u) << r.error();
  }
  fs::remove_all(dir);
}

// A copy of the font cut short anywhere (a failed download, a full disk) is refused with an error
// naming it, or, where what is left still reads, draws what it can: never a read past its end.
TEST(Font, EveryPrefixOfTheShippedFontIsRefusedOrDrawsSafely) {
  const std::vector<unsigned char> whole = bytesOf(kShippedFont);
  ASSERT_GT(whole.size(), 10000u);
  std::size_t refused = 0;
  for (std::size_t n = 0; n < whole.size(); n += n < 2048 ? 1 : 509) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    const auto font = Font::fromBytes({whole.begin(), whole.begin() + static_cast<long>(n)}, "cut.ttf");
    if (!font) {
      ASSERT_EQ(font.error().rfind("cut.ttf: not a TrueType font", 0), 0u) << font.error();
      ++refused;
      continue;
    }
    CoverageBitmap out;
    out.resize(64, 32);
    (*font)->draw(out, "Tinto 5!", 20, {0, 0, 64, 32}, TextAlign::Center);
    EXPECT_GE((*font)->lineWidth("Tinto", 20), 0.0f);
  }
  EXPECT_GT(refused, 2048u);  // every prefix short of the font's tables
}

// The kerning pairs are read by our own code: a pair table of nonsense spaces letters oddly at
// worst. Each pattern overwrites the whole table in a copy of the font.
TEST(Font, ADamagedKerningTableIsReadSafely) {
  std::vector<unsigned char> whole = bytesOf(kShippedFont);
  ASSERT_GT(whole.size(), 12u);
  const auto be = [&whole](std::size_t at, int n) {
    std::size_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | whole.at(at + static_cast<std::size_t>(i));
    return v;
  };
  std::size_t offset = 0, length = 0;
  for (std::size_t i = 0, n = be(4, 2); i < n; ++i)
    if (std::equal(whole.begin() + static_cast<long>(12 + 16 * i), whole.begin() + static_cast<long>(16 + 16 * i), "GPOS")) {
      offset = be(12 + 16 * i + 8, 4);
      length = be(12 + 16 * i + 12, 4);
    }
  ASSERT_GT(length, 100u) << "the shipped font kerns in its positioning table";
  std::uint32_t seed = 7;
  using Pattern = std::uint8_t (*)(std::size_t, std::uint32_t&);
  const Pattern patterns[] = {
      [](std::size_t, std::uint32_t&) { return std::uint8_t{0xFF}; },
      [](std::size_t i, std::uint32_t&) { return static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 0x80); },
      [](std::size_t, std::uint32_t& s) { return static_cast<std::uint8_t>((s = s * 1664525u + 1013904223u) >> 24); },
  };
  for (const Pattern pattern : patterns) {
    std::vector<unsigned char> bytes = whole;
    for (std::size_t i = 0; i < length; ++i) bytes[offset + i] = pattern(i, seed);
    const auto font = Font::fromBytes(bytes, "odd.ttf");
    ASSERT_TRUE(font) << font.error();
    CoverageBitmap out;
    out.resize(100, 40);
    (*font)->draw(out, "AVATAR Wo To", 24, {0, 0, 100, 40}, TextAlign::Center);
    EXPECT_TRUE(std::isfinite((*font)->lineWidth("AVATAR", 24)));
  }
}

}  // namespace
}  // namespace tinto

namespace tinto {
namespace {

const fs::path kFallbackFont = fs::path(TINTO_SOURCE_DIR) / "assets/fonts/NotoSansCJKsc-Bold-subset.otf";

std::shared_ptr<Font> withFallback() {
  auto font = Font::load(kShippedFont);
  auto fallback = Font::load(kFallbackFont);
  if (!font || !fallback) return nullptr;
  (*font)->setFallback(*fallback);
  return *font;
}

int inkOf(const CoverageBitmap& b) {
  int n = 0;
  for (std::uint8_t a : b.alpha) n += a > 128;
  return n;
}

// A character the game's font lacks is drawn from the fallback, per code point, at the same em
// size on the same baseline; Latin text stays as the game's font draws it.
TEST(FontFallback, DrawsTheCharactersTheFontLacksFromTheFallback) {
  const auto alone = Font::load(kShippedFont);
  ASSERT_TRUE(alone) << alone.error();
  const std::shared_ptr<Font> font = withFallback();
  ASSERT_TRUE(font);
  const auto fallback = Font::load(kFallbackFont);
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_EQ((*alone)->glyphIndex(U'真'), 0u);
  EXPECT_NE((*fallback)->glyphIndex(U'真'), 0u);
  EXPECT_FALSE((*alone)->covers(U'真'));
  EXPECT_TRUE(font->covers(U'真'));
  EXPECT_FALSE(font->covers(U'龘')) << "not in the subset";
  // A CJK character advances a whole em, as in the fallback itself.
  EXPECT_NEAR(font->lineWidth("真棒", 40), 80.0f, 0.01f);
  EXPECT_NEAR(font->lineWidth("Hi真", 40), (*alone)->lineWidth("Hi", 40) + 40.0f, 0.01f);
  EXPECT_FLOAT_EQ(font->lineWidth("Tinto AV", 40), (*alone)->lineWidth("Tinto AV", 40));

  CoverageBitmap a, b;
  a.resize(300, 100);
  b.resize(300, 100);
  font->draw(a, "Well done!", 40, {0, 0, 300, 100}, TextAlign::Center);
  (*alone)->draw(b, "Well done!", 40, {0, 0, 300, 100}, TextAlign::Center);
  EXPECT_EQ(a.alpha, b.alpha) << "Latin text is drawn as before";

  CoverageBitmap zh, missing;
  zh.resize(300, 100);
  missing.resize(300, 100);
  font->draw(zh, "真棒！", 40, {0, 0, 300, 100}, TextAlign::Center);
  (*alone)->draw(missing, "真棒！", 40, {0, 0, 300, 100}, TextAlign::Center);
  EXPECT_GT(inkOf(zh), 600);
  EXPECT_NE(zh.alpha, missing.alpha);
  // The ideographs stand on the baseline about as tall as capitals and a little more, centred as
  // Latin text is.
  const std::vector<int> box = inkBox(zh), hbox = [&] {
    CoverageBitmap h;
    h.resize(300, 100);
    font->draw(h, "HH", 40, {0, 0, 300, 100}, TextAlign::Center);
    return inkBox(h);
  }();
  const float capital = static_cast<float>(hbox[3] + 1 - hbox[1]);
  EXPECT_GT(box[3] + 1 - box[1], capital);
  EXPECT_LT(box[3] + 1 - box[1], capital * 1.4f);
  EXPECT_NEAR((box[1] + box[3] + 1) / 2.0, (hbox[1] + hbox[3] + 1) / 2.0, 3.0);
}

std::string joined(const std::vector<std::string_view>& lines) {
  std::string s;
  for (std::string_view l : lines) s += l;
  return s;
}

// Chinese has no spaces: a long hint breaks between its characters, never before "！" or "，".
TEST(FontLineBreaks, ChineseBreaksBetweenCharactersButNotBeforeClosingPunctuation) {
  const std::shared_ptr<Font> font = withFallback();
  ASSERT_TRUE(font);
  const std::string hint = "点一点大树，会掉下更多球！球滚下去，把小熊推到朋友身边。";
  for (float width : {100.0f, 130.0f, 200.0f, 250.0f, 300.0f, 410.0f, 520.0f}) {
    SCOPED_TRACE(width);
    const std::vector<std::string_view> lines = font->breakLines(hint, 40, width);
    EXPECT_GT(lines.size(), 1u);
    EXPECT_EQ(joined(lines), hint) << "nothing is taken out";
    for (std::string_view line : lines) {
      ASSERT_FALSE(line.empty());
      // A line may run over only by the punctuation that cannot start the next one.
      EXPECT_LE(font->lineWidth(line, 40), width + 40.0f + 0.01f);
      const std::vector<char32_t> cps = decodeUtf8(line);
      EXPECT_NE(cps.front(), U'！');
      EXPECT_NE(cps.front(), U'，');
      EXPECT_NE(cps.front(), U'。');
    }
  }
  // In a box ten characters wide, lines are filled to ten characters (or eleven with a comma).
  const std::vector<std::string_view> ten = font->breakLines(hint, 40, 400);
  ASSERT_EQ(ten.size(), 3u);
  EXPECT_EQ(ten[0], "点一点大树，会掉下更");
  EXPECT_EQ(ten[1], "多球！球滚下去，把小");
  EXPECT_EQ(ten[2], "熊推到朋友身边。");
  // Punctuation that would start a line goes with the character before it.
  const std::vector<std::string_view> tight = font->breakLines("真棒！", 40, 80);
  ASSERT_EQ(tight.size(), 2u);
  EXPECT_EQ(tight[0], "真");
  EXPECT_EQ(tight[1], "棒！");
  EXPECT_FALSE(breaksBetween(U'（', U'真'));
  EXPECT_TRUE(breaksBetween(U'，', U'真'));
  EXPECT_TRUE(breaksBetween(U'a', U'真'));
  EXPECT_FALSE(breaksBetween(U'a', U'b'));
}

// Latin text still breaks at spaces only, as before; a word too wide keeps a line to itself.
TEST(FontLineBreaks, LatinTextBreaksAtSpacesOnly) {
  const std::shared_ptr<Font> font = withFallback();
  ASSERT_TRUE(font);
  const std::vector<std::string_view> lines = font->breakLines("Tap the tree for more balls!", 40, 260);
  ASSERT_GE(lines.size(), 2u);
  std::string back;
  for (std::size_t i = 0; i < lines.size(); ++i) back += (i ? " " : "") + std::string(lines[i]);
  EXPECT_EQ(back, "Tap the tree for more balls!");
  for (std::string_view line : lines) EXPECT_LE(font->lineWidth(line, 40), 260.01f) << line;
  const std::vector<std::string_view> word = font->breakLines("escribiendo", 40, 100);
  ASSERT_EQ(word.size(), 1u);
  // Mixed: Latin words and Chinese, each broken its own way.
  const std::vector<std::string_view> mixed = font->breakLines("Tinto 真棒真棒真棒", 40, 150);
  EXPECT_EQ(mixed.front(), "Tinto");
  EXPECT_EQ(joined(mixed), "Tinto真棒真棒真棒");
}

}  // namespace
}  // namespace tinto
