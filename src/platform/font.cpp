/*
 * Loads a TrueType font through stb_truetype, measures and wraps UTF-8 text, and draws it into a
 * coverage bitmap. Metrics stay in font units until a pixel size is known, and Impl::scale
 * converts them. draw wraps with breakLines, places each line by its lineWidth, then walks the
 * glyphs with the same kerning and advances, so a change to either walk has to be made in both.
 */
#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace tinto {

struct Font::Impl {
  // info points into this buffer, so it has to be filled before stbtt_InitFont and left untouched
  // while the font lives.
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0, capTop = 0;

  // pixelSize is the height of the em square: with 1000 units per em, size 20 gives 0.02, and an
  // advance of 500 units is 10 pixels.
  float scale(float pixelSize) const { return stbtt_ScaleForMappingEmToPixels(&info, pixelSize); }
};

// Malformed input yields U+FFFD instead of an error. Bytes C3 A9 give 3 from the lead byte, then 3
// << 6 | 0x29, which is 0xE9.
std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    char32_t cp = b;
    if (b >= 0x80) {
      if ((b >> 5) == 0x6) {
        extra = 1;
        cp = b & 0x1Fu;
      } else if ((b >> 4) == 0xE) {
        extra = 2;
        cp = b & 0x0Fu;
      } else if ((b >> 3) == 0x1E) {
        extra = 3;
        cp = b & 0x07u;
      } else {
        extra = s.size();  // a stray continuation byte: malformed
      }
    }
    bool ok = i + extra < s.size();
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c >> 6) == 0x2;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips a single byte, so C3 41 gives U+FFFD and then a normal A.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

Result<std::shared_ptr<Font>> Font::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{file.string() + ": cannot open the font file"};
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fromBytes(std::move(bytes), file.string());
}

Result<std::shared_ptr<Font>> Font::fromBytes(std::vector<unsigned char> bytes, const std::string& name) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  // Index 0 picks the first font when the file is a collection.
  const int offset = impl->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->bytes.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->bytes.data(), offset))
    return Error{name + ": not a TrueType font"};
  stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Uses the top of the letter H, or 70% of the ascent when it has no box: 700 units for an ascent
  // of 1000.
  impl->capTop = stbtt_GetCodepointBox(&impl->info, 'H', &x0, &y0, &x1, &y1) ? y1 : impl->ascent * 7 / 10;
  return std::shared_ptr<Font>(new Font(std::move(impl)));
}

float Font::capHeight(float pixelSize) const { return static_cast<float>(impl_->capTop) * impl_->scale(pixelSize); }

float Font::lineHeight(float pixelSize) const {
  // descent is normally negative, so subtracting it adds: 800, -200 and a gap of 90 make 1090
  // units.
  return static_cast<float>(impl_->ascent - impl_->descent + impl_->lineGap) * impl_->scale(pixelSize);
}

float Font::lineWidth(std::string_view utf8, float pixelSize) const {
  const float scale = impl_->scale(pixelSize);
  // Whole font units are summed and scaled once, which avoids piling up rounding. A prev of 0
  // means there is no glyph to kern against.
  int units = 0, prev = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    const int glyph = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
    if (prev) units += stbtt_GetGlyphKernAdvance(&impl_->info, prev, glyph);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, &bearing);
    units += advance;
    prev = glyph;
  }
  return static_cast<float>(units) * scale;
}

// The lines are views into text, which has to outlive them. Empty text still gives one empty line,
// and draw's lines.size() - 1 depends on there being at least one.
std::vector<std::string_view> Font::breakLines(std::string_view text, float pixelSize, float boxWidth) const {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Greedy word wrap: a word that alone is too wide keeps a line to itself.
    while (lineWidth(para, pixelSize) > boxWidth + 0.01f) {
      std::size_t cut = std::string_view::npos;
      // Finds the last space whose prefix fits: if only "aa bb" of "aa bb cc" fits, cut is 5 and
      // cc goes to the next line.
      for (std::size_t sp = para.find(' '); sp != std::string_view::npos; sp = para.find(' ', sp + 1)) {
        if (lineWidth(para.substr(0, sp), pixelSize) > boxWidth + 0.01f) break;
        cut = sp;
      }
      if (cut == std::string_view::npos) cut = para.find(' ');
      if (cut == std::string_view::npos) break;
      lines.push_back(para.substr(0, cut));
      para = para.substr(cut + 1);
    }
    lines.push_back(para);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

void Font::draw(CoverageBitmap& out, std::string_view utf8, float pixelSize, const TextBox& box, TextAlign align) const {
  // The negated test also refuses a NaN size.
  if (!(pixelSize > 0) || out.width <= 0 || out.height <= 0) return;
  const float scale = impl_->scale(pixelSize);
  const std::vector<std::string_view> lines = breakLines(utf8, pixelSize, box.x1 - box.x0);
  const float cap = capHeight(pixelSize), step = lineHeight(pixelSize);
  const float block = cap + static_cast<float>(lines.size() - 1) * step;
  // Centres the span from the first line's cap top to the last baseline. For y 0 to 100, cap 14,
  // step 20 and two lines, block is 34, the baselines are 53 and 33, and the text covers 33 to 67.
  const float topBaseline = (box.y0 + box.y1) * 0.5f + block * 0.5f - cap;
  std::vector<unsigned char> glyphPixels;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const int baseline = static_cast<int>(std::lround(topBaseline - static_cast<float>(li) * step));
    const float width = lineWidth(lines[li], pixelSize);
    float pen = align == TextAlign::Left    ? box.x0
                : align == TextAlign::Right ? box.x1 - width
                                            : (box.x0 + box.x1) * 0.5f - width * 0.5f;
    int prev = 0;
    for (char32_t cp : decodeUtf8(lines[li])) {
      const int glyph = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
      if (prev) pen += static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, prev, glyph)) * scale;
      prev = glyph;
      // The glyph is rendered at the fraction and placed at the whole pixel. floor keeps the
      // fraction from going below 0 for a negative pen: -0.25 gives -1 and 0.75.
      const float whole = std::floor(pen);
      const float shift = pen - whole;
      int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
      stbtt_GetGlyphBitmapBoxSubpixel(&impl_->info, glyph, scale, scale, shift, 0, &gx0, &gy0, &gx1, &gy1);
      const int gw = gx1 - gx0, gh = gy1 - gy0;
      if (gw > 0 && gh > 0) {
        glyphPixels.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
        stbtt_MakeGlyphBitmapSubpixel(&impl_->info, glyphPixels.data(), gw, gh, gw, scale, scale, shift, 0, glyph);
        const int left = static_cast<int>(whole) + gx0;
        // With baseline 53, gy0 -10 and 10 rows, the glyph fills bitmap rows 62 down to 53.
        for (int gy = 0; gy < gh; ++gy) {
          // Glyph rows run downwards from gy0 below the baseline; the bitmap's rows run upwards.
          const int oy = baseline - (gy0 + gy) - 1;
          if (oy < 0 || oy >= out.height) continue;
          for (int gx = 0; gx < gw; ++gx) {
            const int ox = left + gx;
            if (ox < 0 || ox >= out.width) continue;
            std::uint8_t& dst = out.alpha[static_cast<std::size_t>(oy) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(ox)];
            // The larger coverage wins, so a glyph box that overlaps its neighbour does not erase
            // it, and what the bitmap held before is never lowered.
            dst = std::max(dst, glyphPixels[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(gx)]);
          }
        }
      }
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, &bearing);
      pen += static_cast<float>(advance) * scale;
    }
  }
}

}  // namespace tinto
