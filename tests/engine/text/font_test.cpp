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
