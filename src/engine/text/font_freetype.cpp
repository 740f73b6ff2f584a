// Fonts read by FreeType (see font_face.h).
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include "engine/text/internal/coverage_raster.h"
#include "engine/text/internal/font_face.h"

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

// FreeType reads the font: it checks every table against the file's bounds, so a damaged or cut
// font is an error from `open`, never a read past the end later. Each face has its own library
// instance; Font's lock keeps it to one thread at a time.
class FreeTypeFace final : public FontFace {
 public:
  std::vector<unsigned char> bytes;  // the face reads from these: they live as long as it does
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  PairKerning pairs;

  ~FreeTypeFace() override {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  unsigned glyphOf(char32_t cp) const override { return FT_Get_Char_Index(face, static_cast<FT_ULong>(cp)); }
  // Advance and kerning in font units; a glyph that cannot be read advances nothing.
  long advance(unsigned glyph) const override {
    FT_Fixed units = 0;
    return FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) == 0 ? static_cast<long>(units) : 0;
  }
  long kerning(unsigned left, unsigned right) const override {
    FT_Vector k{0, 0};
    if (FT_HAS_KERNING(face) && FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &k) == 0 && k.x != 0)
      return static_cast<long>(k.x);
    return pairs.between(left, right);
  }
  void drawGlyph(CoverageBitmap& out, unsigned glyph, float scale, float pen, int baseline) const override;
};

// The outline is scaled here, not by FreeType's size, which rounds some fonts to whole pixels per
// em; it is moved into the bitmap's pixels and rendered only where it meets the bitmap, so a glyph
// of any size costs no more memory than the bitmap itself.
void FreeTypeFace::drawGlyph(CoverageBitmap& out, unsigned glyph, float scale, float pen, int baseline) const {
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
  // FreeType walks the outline; our raster fills it (see coverage_raster.h for why not FreeType's).
  CoverageRaster raster(static_cast<int>(w), static_cast<int>(h));
  FT_Outline_Funcs walk{};
  walk.move_to = [](const FT_Vector* to, void* r) {
    static_cast<CoverageRaster*>(r)->moveTo(static_cast<double>(to->x) / 64, static_cast<double>(to->y) / 64);
    return 0;
  };
  walk.line_to = [](const FT_Vector* to, void* r) {
    static_cast<CoverageRaster*>(r)->lineTo(static_cast<double>(to->x) / 64, static_cast<double>(to->y) / 64);
    return 0;
  };
  walk.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* r) {
    static_cast<CoverageRaster*>(r)->quadTo(static_cast<double>(c->x) / 64, static_cast<double>(c->y) / 64,
                                            static_cast<double>(to->x) / 64, static_cast<double>(to->y) / 64);
    return 0;
  };
  walk.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* r) {
    static_cast<CoverageRaster*>(r)->cubicTo(static_cast<double>(c1->x) / 64, static_cast<double>(c1->y) / 64,
                                             static_cast<double>(c2->x) / 64, static_cast<double>(c2->y) / 64,
                                             static_cast<double>(to->x) / 64, static_cast<double>(to->y) / 64);
    return 0;
  };
  if (FT_Outline_Decompose(&outline, &walk, &raster) != 0) return;
  const std::vector<std::uint8_t> pixels = raster.coverage();
  // Both run upwards from the bottom row.
  for (unsigned r = 0; r < h; ++r) {
    const std::size_t oy = static_cast<std::size_t>(y0) + r;
    std::uint8_t* dst = out.alpha.data() + oy * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x0);
    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(r) * w;
    for (unsigned x = 0; x < w; ++x) dst[x] = std::max(dst[x], src[x]);
  }
}

}  // namespace

Result<std::unique_ptr<FontFace>> FontFace::open(std::vector<unsigned char> bytes, const std::string& name) {
  auto impl = std::make_unique<FreeTypeFace>();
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
  impl->unitsPerEm = face->units_per_EM;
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
  return std::unique_ptr<FontFace>(std::move(impl));
}

}  // namespace tinto
