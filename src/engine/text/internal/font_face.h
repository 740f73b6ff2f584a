// The reader behind Font: one font file's metrics and glyphs, in font units, read by FreeType,
// which checks every table against the file (font_freetype.cpp). Font does the layout and holds
// the face's lock: a face is used from one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/text/font.h"

namespace tinto {

class FontFace {
 public:
  /// Reads a font from the bytes of its file; an error names `name` and says why.
  static Result<std::unique_ptr<FontFace>> open(std::vector<unsigned char> bytes, const std::string& name);
  virtual ~FontFace() = default;

  int unitsPerEm = 1;
  int ascent = 0, descent = 0, lineGap = 0;
  int capTop = 0;  // the top of a capital H

  /// The glyph of a code point; 0, the missing glyph, when the font has none.
  virtual unsigned glyphOf(char32_t cp) const = 0;
  /// The glyph's advance; a glyph that cannot be read advances nothing.
  virtual long advance(unsigned glyph) const = 0;
  /// The adjustment between two glyphs; 0 when none.
  virtual long kerning(unsigned left, unsigned right) const = 0;
  /// Draws the glyph into `out` with its origin at (`pen`, `baseline`), `scale` pixels a unit,
  /// keeping the larger coverage where glyphs meet; clipped to the bitmap.
  virtual void drawGlyph(CoverageBitmap& out, unsigned glyph, float scale, float pen, int baseline) const = 0;
};

}  // namespace tinto
