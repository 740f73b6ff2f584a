// Text rasterising: a TrueType or OpenType (CFF) font file turned into coverage bitmaps. The game
// ships its own fonts (assets/fonts), so every target draws the same letters. A font may have a
// fallback: a character it has no glyph for is drawn from the fallback's glyph (per code point, at
// the same em size and on the same baseline; kerning only between glyphs of one font), so the
// Chinese of a translation comes from the CJK font under Latin text of the game's own.
// Layout is simple and fixed: lines break at "\n" and, when a line is wider than its box, at spaces
// or between CJK characters (not before closing punctuation such as "！" or "，", not after opening
// brackets); each line is aligned left, centred or right; the block is centred vertically on the
// height of capitals and digits, which is what the eye takes for the middle of a label. Glyphs sit
// on whole-pixel baselines with sub-pixel horizontal positions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tinto {

enum class TextAlign { Left = 0, Center = 1, Right = 2 };

/// Coverage per pixel (0 none, 255 full), row 0 at the bottom.
struct CoverageBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;

  void resize(int w, int h) {
    width = w;
    height = h;
    alpha.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  }
  std::uint8_t at(int x, int y) const { return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

/// The box text is laid out in, in bitmap pixels (y up); it may reach past the bitmap.
struct TextBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Font {
 public:
  /// Reads a TrueType file; a missing or unreadable file is one message naming it.
  static Result<std::shared_ptr<Font>> load(const std::filesystem::path& file);
  /// A font from the bytes of a TrueType file.
  static Result<std::shared_ptr<Font>> fromBytes(std::vector<unsigned char> bytes, const std::string& name);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Characters this font has no glyph for are drawn from `fallback` from now on (its own fallback
  /// is not looked at; nullptr, or this font itself, sets none). Set it before the font is shared.
  void setFallback(std::shared_ptr<const Font> fallback);
  /// The font's own glyph of a code point; 0, the missing glyph, when it has none.
  unsigned glyphIndex(char32_t cp) const;
  /// Whether the font or its fallback has a glyph of `cp` (what draws is not the missing glyph).
  bool covers(char32_t cp) const;

  /// The height of capitals and digits above the baseline at `pixelSize` (the em size in pixels).
  float capHeight(float pixelSize) const;
  /// The distance between two baselines at `pixelSize`.
  float lineHeight(float pixelSize) const;
  /// The advance width of one line of UTF-8 text at `pixelSize`.
  float lineWidth(std::string_view utf8, float pixelSize) const;
  /// The lines `utf8` breaks into inside a box `boxWidth` pixels wide.
  std::vector<std::string_view> breakLines(std::string_view utf8, float pixelSize, float boxWidth) const;
  /// Draws `utf8` into `out` (its size already set), laid out in `box`; glyphs are clipped to `out`.
  void draw(CoverageBitmap& out, std::string_view utf8, float pixelSize, const TextBox& box, TextAlign align) const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The code points of UTF-8 text; malformed bytes read as U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view utf8);

/// Whether a line may break between the code points `before` and `after` with nothing taken out
/// (no space between them): between CJK characters, but never before closing punctuation
/// ("！", "，", "。", ...) or after an opening bracket.
bool breaksBetween(char32_t before, char32_t after);

}  // namespace tinto
