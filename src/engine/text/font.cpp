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
  std::shared_ptr<const Font> fallback;  // for the characters `face` has no glyph of

  float scale(float pixelSize) const { return pixelSize / static_cast<float>(face->unitsPerEm); }

  // A character's glyph: the font's own, else the fallback's, else the font's missing glyph.
  struct Glyph {
    const FontFace* face;
    unsigned index;
  };
  Glyph glyphOf(char32_t cp) const {
    const unsigned own = face->glyphOf(cp);
    if (own == 0 && fallback)
      if (const unsigned other = fallback->impl_->face->glyphOf(cp)) return {fallback->impl_->face.get(), other};
    return {face.get(), own};
  }
  // The font's lock and its fallback's, taken together (std::lock: no order to keep between fonts).
  struct Held {
    std::unique_lock<std::mutex> own, other;
    explicit Held(const Impl& f) : own(f.lock, std::defer_lock) {
      if (f.fallback) {
        other = std::unique_lock<std::mutex>(f.fallback->impl_->lock, std::defer_lock);
        std::lock(own, other);
      } else {
        own.lock();
      }
    }
  };
};

namespace {

// The code points of UTF-8 text with the byte each starts at; malformed bytes read as U+FFFD.
struct CodePoint {
  std::size_t at;
  char32_t cp;
};
std::vector<CodePoint> decodeWithOffsets(std::string_view s) {
  std::vector<CodePoint> out;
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
      out.push_back({i, 0xFFFD});
      ++i;
      continue;
    }
    out.push_back({i, cp});
    i += extra + 1;
  }
  return out;
}

// Characters set without spaces between words: the CJK ideographs, kana, and the CJK and
// full-width punctuation set among them.
bool isCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) ||    // radicals
         (c >= 0x3000 && c <= 0x30FF) ||    // CJK symbols and punctuation, hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||    // katakana extensions
         (c >= 0x3400 && c <= 0x4DBF) ||    // ideographs, extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||    // ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||    // compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||    // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);    // ideographs, extensions B on
}

// What may not start a line: closing punctuation, CJK and Latin.
bool closes(char32_t c) {
  static constexpr std::u32string_view kClosing =
      U"!%),.:;?]}\u00A2\u00B0\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u301F"
      U"\u3005\u30FC\uFF01\uFF05\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF5E";
  return kClosing.find(c) != std::u32string_view::npos;
}

// What may not end a line: opening brackets and quotes.
bool opens(char32_t c) {
  static constexpr std::u32string_view kOpening =
      U"([{\u00A3\u00A5\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u301D\uFF08\uFF3B\uFF5B";
  return kOpening.find(c) != std::u32string_view::npos;
}

}  // namespace

bool breaksBetween(char32_t before, char32_t after) {
  if (before == ' ' || after == ' ' || before == '\n' || after == '\n') return false;
  return (isCjk(before) || isCjk(after)) && !closes(after) && !opens(before);
}

std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (const CodePoint& c : decodeWithOffsets(s)) out.push_back(c.cp);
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

void Font::setFallback(std::shared_ptr<const Font> fallback) {
  impl_->fallback = fallback.get() == this ? nullptr : std::move(fallback);
}

unsigned Font::glyphIndex(char32_t cp) const {
  const std::lock_guard held(impl_->lock);
  return impl_->face->glyphOf(cp);
}

bool Font::covers(char32_t cp) const {
  const Impl::Held held(*impl_);
  return impl_->glyphOf(cp).index != 0;
}

float Font::lineWidth(std::string_view utf8, float pixelSize) const {
  const Impl::Held held(*impl_);
  // Whole font units within each run of one face's glyphs, as pixels between them.
  float width = 0;
  long units = 0;
  Impl::Glyph prev{nullptr, 0};
  for (char32_t cp : decodeUtf8(utf8)) {
    const Impl::Glyph glyph = impl_->glyphOf(cp);
    if (prev.face != glyph.face) {
      if (prev.face) width += static_cast<float>(units) * (pixelSize / static_cast<float>(prev.face->unitsPerEm));
      units = 0;
    } else if (prev.index) {
      units += glyph.face->kerning(prev.index, glyph.index);
    }
    units += glyph.face->advance(glyph.index);
    prev = glyph;
  }
  if (prev.face) width += static_cast<float>(units) * (pixelSize / static_cast<float>(prev.face->unitsPerEm));
  return width;
}

std::vector<std::string_view> Font::breakLines(std::string_view text, float pixelSize, float boxWidth) const {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Greedy wrap: the line ends at the last place to break that still fits; a word (or a run of
    // CJK characters that may not be parted) that alone is too wide keeps a line to itself.
    while (lineWidth(para, pixelSize) > boxWidth + 0.01f) {
      // The places to break: at a space (which goes) and between CJK characters (nothing goes),
      // each as the end of this line and the start of the next.
      std::vector<std::pair<std::size_t, std::size_t>> breaks;
      const std::vector<CodePoint> cps = decodeWithOffsets(para);
      for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i].cp == ' ') breaks.emplace_back(cps[i].at, cps[i].at + 1);
        else if (i > 0 && breaksBetween(cps[i - 1].cp, cps[i].cp)) breaks.emplace_back(cps[i].at, cps[i].at);
      }
      if (breaks.empty()) break;
      auto cut = breaks.front();
      for (const auto& b : breaks) {
        if (lineWidth(para.substr(0, b.first), pixelSize) > boxWidth + 0.01f) break;
        cut = b;
      }
      lines.push_back(para.substr(0, cut.first));
      para = para.substr(cut.second);
    }
    lines.push_back(para);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

void Font::draw(CoverageBitmap& out, std::string_view utf8, float pixelSize, const TextBox& box, TextAlign align) const {
  if (!(pixelSize > 0) || out.width <= 0 || out.height <= 0) return;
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
    const Impl::Held held(*impl_);
    Impl::Glyph prev{nullptr, 0};
    for (char32_t cp : decodeUtf8(lines[li])) {
      const Impl::Glyph glyph = impl_->glyphOf(cp);
      // A glyph of the fallback is drawn at the same em size, on the same baseline.
      const float scale = pixelSize / static_cast<float>(glyph.face->unitsPerEm);
      if (prev.index && prev.face == glyph.face) pen += static_cast<float>(glyph.face->kerning(prev.index, glyph.index)) * scale;
      prev = glyph;
      glyph.face->drawGlyph(out, glyph.index, scale, pen, baseline);
      pen += static_cast<float>(glyph.face->advance(glyph.index)) * scale;
    }
  }
}

}  // namespace tinto
