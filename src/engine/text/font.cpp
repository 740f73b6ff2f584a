#include "engine/text/font.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <mutex>
#include <string>

#include "engine/io/file_read.h"
#include "engine/text/internal/font_face.h"

namespace tinto {

// The face and the lock its reader needs: a face is used by one thread at a time.
struct Font::Impl {
  std::unique_ptr<FontFace> face;
  mutable std::mutex lock;

  float scale(float pixelSize) const { return pixelSize / static_cast<float>(face->unitsPerEm); }
};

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
  auto bytes = readRegularFileBytes(file, readLimit::kFont);
  if (!bytes) return Error{bytes.error()};
  return fromBytes(std::move(*bytes), file.string());
}

Result<std::shared_ptr<Font>> Font::fromBytes(std::vector<unsigned char> bytes, const std::string& name) {
  auto face = FontFace::open(std::move(bytes), name);
  if (!face) return Error{face.error()};
  auto impl = std::make_unique<Impl>();
  impl->face = std::move(*face);
  return std::shared_ptr<Font>(new Font(std::move(impl)));
}

float Font::capHeight(float pixelSize) const { return static_cast<float>(impl_->face->capTop) * impl_->scale(pixelSize); }

float Font::lineHeight(float pixelSize) const {
  return static_cast<float>(impl_->face->ascent - impl_->face->descent + impl_->face->lineGap) * impl_->scale(pixelSize);
}

float Font::lineWidth(std::string_view utf8, float pixelSize) const {
  const float scale = impl_->scale(pixelSize);
  const std::lock_guard held(impl_->lock);
  long units = 0;
  unsigned prev = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    const unsigned glyph = impl_->face->glyphOf(cp);
    if (prev) units += impl_->face->kerning(prev, glyph);
    units += impl_->face->advance(glyph);
    prev = glyph;
  }
  return static_cast<float>(units) * scale;
}

std::vector<std::string_view> Font::breakLines(std::string_view text, float pixelSize, float boxWidth) const {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Greedy word wrap: a word that alone is too wide keeps a line to itself.
    while (lineWidth(para, pixelSize) > boxWidth + 0.01f) {
      std::size_t cut = std::string_view::npos;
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
  if (!(pixelSize > 0) || out.width <= 0 || out.height <= 0) return;
  const float scale = impl_->scale(pixelSize);
  const std::vector<std::string_view> lines = breakLines(utf8, pixelSize, box.x1 - box.x0);
  const float cap = capHeight(pixelSize), step = lineHeight(pixelSize);
  const float block = cap + static_cast<float>(lines.size() - 1) * step;
  const float topBaseline = (box.y0 + box.y1) * 0.5f + block * 0.5f - cap;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const int baseline = static_cast<int>(std::lround(topBaseline - static_cast<float>(li) * step));
    const float width = lineWidth(lines[li], pixelSize);
    float pen = align == TextAlign::Left    ? box.x0
                : align == TextAlign::Right ? box.x1 - width
                                            : (box.x0 + box.x1) * 0.5f - width * 0.5f;
    const std::lock_guard held(impl_->lock);
    unsigned prev = 0;
    for (char32_t cp : decodeUtf8(lines[li])) {
      const unsigned glyph = impl_->face->glyphOf(cp);
      if (prev) pen += static_cast<float>(impl_->face->kerning(prev, glyph)) * scale;
      prev = glyph;
      impl_->face->drawGlyph(out, glyph, scale, pen, baseline);
      pen += static_cast<float>(impl_->face->advance(glyph)) * scale;
    }
  }
}

}  // namespace tinto
