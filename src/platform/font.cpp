#include "platform/font.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

namespace tinto {

namespace {

// FreeType's own words for its error codes, from its list of them (its error strings are not
// always built in).
#undef FTERRORS_H_
#define FT_ERRORDEF(code, value, text) {value, text},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST }
struct FreeTypeError {
  int code;
  const char* text;
};
constexpr FreeTypeError kFreeTypeErrors[] =
#include FT_ERRORS_H
    ;

std::string describeError(FT_Error code) {
  for (const FreeTypeError& e : kFreeTypeErrors)
    if (e.code == code) return e.text;
  return "error " + std::to_string(code);
}

// Pair kerning, from the font's glyph positioning table: FreeType's own kerning reads only the old
// kerning table, which most fonts made today (the game's among them) no longer carry. Every read is
// checked against the table's end and reads 0 past it, and at most kMaxPairSubtables pair
// subtables are looked at, so a damaged table gives odd spacing at worst, never a fault.
class PairKerning {
 public:
  PairKerning() = default;
  explicit PairKerning(std::vector<unsigned char> table) : t_(std::move(table)) {
    const std::size_t lookups = u16(8);
    std::size_t visited = 0;  // pair subtables looked at, kept or not
    for (unsigned i = 0, n = u16(lookups); i < n && visited < kMaxPairSubtables; ++i) {
      const std::size_t lookup = lookups + u16(lookups + 2 + 2 * i);
      const unsigned type = u16(lookup);
      if (type != 2 && type != 9) continue;
      for (unsigned k = 0, m = u16(lookup + 4); k < m && visited < kMaxPairSubtables; ++k, ++visited) {
        const std::size_t sub = lookup + u16(lookup + 6 + 2 * k);
        if (type == 2) subtables_.push_back({i, sub});
        // An extension subtable points further on, with a 32-bit offset, to a subtable of its type.
        if (type == 9 && u16(sub) == 1 && u16(sub + 2) == 2) subtables_.push_back({i, sub + u32(sub + 4)});
      }
    }
  }
  /// The adjustment between two glyphs in font units; 0 when none.
  int between(unsigned left, unsigned right) const {
    int total = 0;
    std::size_t lookupDone = SIZE_MAX;  // within one lookup, the first subtable with the pair applies
    for (const Subtable& s : subtables_) {
      if (s.lookup == lookupDone) continue;
      if (const auto k = pair(s.offset, left, right)) {
        total += *k;
        lookupDone = s.lookup;
      }
    }
    return total;
  }

 private:
  static constexpr std::size_t kMaxPairSubtables = 64;  // fonts seen carry a dozen or so
  struct Subtable {
    std::size_t lookup, offset;
  };
  std::vector<unsigned char> t_;
  std::vector<Subtable> subtables_;

  unsigned u16(std::size_t at) const {
    return at < t_.size() && t_.size() - at >= 2 ? unsigned{t_[at]} << 8 | t_[at + 1] : 0u;
  }
  std::size_t u32(std::size_t at) const { return std::size_t{u16(at)} << 16 | u16(at + 2); }
  int s16(std::size_t at) const { return static_cast<std::int16_t>(static_cast<std::uint16_t>(u16(at))); }
  // The glyph's index in a coverage table, if it is covered.
  std::optional<unsigned> coverageIndex(std::size_t table, unsigned glyph) const {
    const unsigned format = u16(table), count = u16(table + 2);
    unsigned lo = 0, hi = count;
    while (lo < hi) {  // both formats keep their entries sorted by glyph
      const unsigned mid = (lo + hi) / 2;
      const std::size_t at = table + 4 + (format == 1 ? 2 : 6) * std::size_t{mid};
      const unsigned first = u16(at), last = format == 1 ? first : u16(at + 2);
      if (glyph < first) {
        hi = mid;
      } else if (glyph > last) {
        lo = mid + 1;
      } else {
        return format == 1 ? mid : u16(at + 4) + (glyph - first);
      }
    }
    return std::nullopt;
  }
  unsigned classOf(std::size_t table, unsigned glyph) const {
    if (u16(table) == 1) {
      const unsigned start = u16(table + 2);
      return glyph >= start && glyph - start < u16(table + 4) ? u16(table + 6 + 2 * std::size_t{glyph - start}) : 0;
    }
    unsigned lo = 0, hi = u16(table + 2);
    while (lo < hi) {
      const unsigned mid = (lo + hi) / 2;
      const std::size_t at = table + 4 + 6 * std::size_t{mid};
      if (glyph < u16(at)) {
        hi = mid;
      } else if (glyph > u16(at + 2)) {
        lo = mid + 1;
      } else {
        return u16(at + 4);
      }
    }
    return 0;
  }
  // The first glyph's horizontal advance change of one pair subtable, if the pair is in it.
  std::optional<int> pair(std::size_t sub, unsigned left, unsigned right) const {
    const unsigned format = u16(sub), value1 = u16(sub + 4), value2 = u16(sub + 6);
    const auto index = coverageIndex(sub + u16(sub + 2), left);
    if (!index || (format != 1 && format != 2)) return std::nullopt;
    const auto fields = [](unsigned mask) { return static_cast<std::size_t>(std::popcount(mask & 0xFFu)); };
    const std::size_t record = 2 * (fields(value1) + fields(value2));
    // Where the advance change sits in the first value record: after the fields before it.
    const std::size_t advance = 2 * fields(value1 & 0x3u);
    const bool hasAdvance = (value1 & 0x4u) != 0;
    if (format == 1) {
      if (*index >= u16(sub + 8)) return std::nullopt;
      const std::size_t set = sub + u16(sub + 10 + 2 * std::size_t{*index});
      unsigned lo = 0, hi = u16(set);
      while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const std::size_t at = set + 2 + (2 + record) * mid;
        const unsigned second = u16(at);
        if (right < second) {
          hi = mid;
        } else if (right > second) {
          lo = mid + 1;
        } else {
          return hasAdvance ? s16(at + 2 + advance) : 0;
        }
      }
      return std::nullopt;
    }
    const unsigned class1 = classOf(sub + u16(sub + 8), left), class2 = classOf(sub + u16(sub + 10), right);
    const unsigned classes1 = u16(sub + 12), classes2 = u16(sub + 14);
    if (class1 >= classes1 || class2 >= classes2) return std::nullopt;
    const std::size_t at = sub + 16 + (std::size_t{class1} * classes2 + class2) * record;
    return hasAdvance ? s16(at + advance) : 0;
  }
};

}  // namespace

// FreeType reads the font: it checks every table against the file's bounds, so a damaged or cut
// font is an error from `load`, never a read past the end later. Each font has its own library
// instance, and a lock, since a face is not safe to use from two threads at once.
struct Font::Impl {
  std::vector<unsigned char> bytes;  // the face reads from these: they live as long as it does
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int ascent = 0, descent = 0, lineGap = 0, capTop = 0;
  mutable std::mutex lock;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  float scale(float pixelSize) const { return pixelSize / static_cast<float>(face->units_per_EM); }
  unsigned glyphOf(char32_t cp) const { return FT_Get_Char_Index(face, static_cast<FT_ULong>(cp)); }
  // Advance and kerning in font units; a glyph that cannot be read advances nothing.
  long advance(unsigned glyph) const {
    FT_Fixed units = 0;
    return FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) == 0 ? static_cast<long>(units) : 0;
  }
  PairKerning pairs;
  long kerning(unsigned left, unsigned right) const {
    FT_Vector k{0, 0};
    if (FT_HAS_KERNING(face) && FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &k) == 0 && k.x != 0)
      return static_cast<long>(k.x);
    return pairs.between(left, right);
  }
  void drawGlyph(CoverageBitmap& out, unsigned glyph, float scale, float pen, int baseline) const;
};

// The outline is scaled here, not by FreeType's size, which rounds some fonts to whole pixels per
// em; it is moved into the bitmap's pixels and rendered only where it meets the bitmap, so a glyph
// of any size costs no more memory than the bitmap itself.
void Font::Impl::drawGlyph(CoverageBitmap& out, unsigned glyph, float scale, float pen, int baseline) const {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return;
  FT_Outline& outline = face->glyph->outline;
  const auto fixed = static_cast<FT_Fixed>(std::lround(static_cast<double>(scale) * 64.0 * 65536.0));
  FT_Matrix toPixels{fixed, 0, 0, fixed};
  FT_Outline_Transform(&outline, &toPixels);
  FT_Outline_Translate(&outline, std::lround(static_cast<double>(pen) * 64.0), static_cast<FT_Pos>(baseline) * 64);
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const auto floorPixel = [](FT_Pos v) { return static_cast<long>(v >= 0 ? v / 64 : -((-v + 63) / 64)); };
  const long x0 = std::max(0L, floorPixel(box.xMin)), x1 = std::min<long>(out.width, floorPixel(box.xMax + 63));
  const long y0 = std::max(0L, floorPixel(box.yMin)), y1 = std::min<long>(out.height, floorPixel(box.yMax + 63));
  if (x0 >= x1 || y0 >= y1) return;
  FT_Outline_Translate(&outline, -x0 * 64, -y0 * 64);
  const auto w = static_cast<unsigned>(x1 - x0), h = static_cast<unsigned>(y1 - y0);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = h;
  bitmap.width = w;
  bitmap.pitch = static_cast<int>(w);
  bitmap.buffer = pixels.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0) return;
  // The bitmap's first row is its top one; the coverage bitmap's rows run upwards.
  for (unsigned r = 0; r < h; ++r) {
    const std::size_t oy = static_cast<std::size_t>(y1) - 1 - r;
    std::uint8_t* dst = out.alpha.data() + oy * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x0);
    const unsigned char* src = pixels.data() + static_cast<std::size_t>(r) * w;
    for (unsigned x = 0; x < w; ++x) dst[x] = std::max(dst[x], src[x]);
  }
}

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
  if (FT_Init_FreeType(&impl->library) != 0) return Error{name + ": cannot start the font reader"};
  if (impl->bytes.empty()) return Error{name + ": not a TrueType font (empty file)"};
  const FT_Error opened = FT_New_Memory_Face(impl->library, impl->bytes.data(),
                                             static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face);
  if (opened != 0) {
    impl->face = nullptr;
    return Error{name + ": not a TrueType font (" + describeError(opened) + ")"};
  }
  FT_Face face = impl->face;
  FT_ULong gposSize = 0;
  if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('G', 'P', 'O', 'S'), 0, nullptr, &gposSize) == 0 && gposSize > 0) {
    std::vector<unsigned char> gpos(gposSize);
    if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('G', 'P', 'O', 'S'), 0, gpos.data(), &gposSize) == 0)
      impl->pairs = PairKerning(std::move(gpos));
  }
  // Text needs scalable outlines, a character map and a sane em; a face that reads but has none of
  // these is as useless as a damaged one.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || face->charmap == nullptr)
    return Error{name + ": not a TrueType font (no scalable outlines or character map)"};
  impl->ascent = face->ascender;
  impl->descent = face->descender;
  impl->lineGap = face->height - (face->ascender - face->descender);
  // The top of a capital H, read from its outline; a font without one guesses from the ascent.
  impl->capTop = impl->ascent * 7 / 10;
  const unsigned h = impl->glyphOf('H');
  if (h != 0 && FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    if (box.yMax > box.yMin) impl->capTop = static_cast<int>(box.yMax);
  }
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
  const std::lock_guard held(impl_->lock);
  long units = 0;
  unsigned prev = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    const unsigned glyph = impl_->glyphOf(cp);
    if (prev) units += impl_->kerning(prev, glyph);
    units += impl_->advance(glyph);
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
      const unsigned glyph = impl_->glyphOf(cp);
      if (prev) pen += static_cast<float>(impl_->kerning(prev, glyph)) * scale;
      prev = glyph;
      impl_->drawGlyph(out, glyph, scale, pen, baseline);
      pen += static_cast<float>(impl_->advance(glyph)) * scale;
    }
  }
}

}  // namespace tinto
