// Fonts read by stb_truetype, in the web build only (no FreeType there; see font_face.h): it reads
// the page's own packaged font and nothing else.
#if !TINTO_DECODERS

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#include "engine/text/internal/font_face.h"

namespace tinto {

namespace {

class StbFace final : public FontFace {
 public:
  std::vector<unsigned char> bytes;  // the face reads from these: they live as long as it does
  stbtt_fontinfo info{};

  unsigned glyphOf(char32_t cp) const override {
    return static_cast<unsigned>(stbtt_FindGlyphIndex(&info, static_cast<int>(cp)));
  }
  long advance(unsigned glyph) const override {
    int units = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, static_cast<int>(glyph), &units, &bearing);
    return units;
  }
  long kerning(unsigned left, unsigned right) const override {
    return stbtt_GetGlyphKernAdvance(&info, static_cast<int>(left), static_cast<int>(right));
  }
  void drawGlyph(CoverageBitmap& out, unsigned glyph, float scale, float pen, int baseline) const override {
    const float whole = std::floor(pen);
    const float shift = pen - whole;
    const int g = static_cast<int>(glyph);
    int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, g, scale, scale, shift, 0, &gx0, &gy0, &gx1, &gy1);
    const int gw = gx1 - gx0, gh = gy1 - gy0;
    if (gw <= 0 || gh <= 0) return;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
    stbtt_MakeGlyphBitmapSubpixel(&info, pixels.data(), gw, gh, gw, scale, scale, shift, 0, g);
    const int left = static_cast<int>(whole) + gx0;
    for (int gy = 0; gy < gh; ++gy) {
      // Glyph rows run downwards from gy0 below the baseline; the bitmap's rows run upwards.
      const int oy = baseline - (gy0 + gy) - 1;
      if (oy < 0 || oy >= out.height) continue;
      for (int gx = 0; gx < gw; ++gx) {
        const int ox = left + gx;
        if (ox < 0 || ox >= out.width) continue;
        std::uint8_t& dst = out.alpha[static_cast<std::size_t>(oy) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(ox)];
        dst = std::max(dst, pixels[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(gx)]);
      }
    }
  }
};

}  // namespace

Result<std::unique_ptr<FontFace>> FontFace::open(std::vector<unsigned char> bytes, const std::string& name) {
  auto face = std::make_unique<StbFace>();
  face->bytes = std::move(bytes);
  const int offset = face->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&face->info, face->bytes.data(), offset))
    return Error{name + ": not a TrueType font"};
  // The em in font units, as the scale for pixel sizes is taken from it.
  const float unitScale = stbtt_ScaleForMappingEmToPixels(&face->info, 1.0f);
  face->unitsPerEm = unitScale > 0 ? static_cast<int>(std::lround(1.0f / unitScale)) : 1;
  stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  face->capTop = stbtt_GetCodepointBox(&face->info, 'H', &x0, &y0, &x1, &y1) ? y1 : face->ascent * 7 / 10;
  return std::unique_ptr<FontFace>(std::move(face));
}

}  // namespace tinto

#endif  // !TINTO_DECODERS
