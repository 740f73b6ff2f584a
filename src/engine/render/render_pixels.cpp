/*
 * Blends rows of pixels in several ways and stores each picture as runs of visible pixels per row.
 * The row blenders take a tint and an optional mask: one group takes straight colour, another
 * premultiplied colour, and the multiplying and adding blends take either. Each has a scalar form
 * that sets the exact result, which the SSE2 form matches four pixels at a time, so rounding steps
 * must change in both together. A picture takes in pixels in two steps: the changed rect is
 * clipped and noted under a new generation, then its rows are packed into runs. Its premultiplied
 * copy is made on first demand and from then on refreshed along with the rows.
 */
#include "engine/render/internal/render_pixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/render/internal/pixels_simd.h"

namespace tinto::render {

namespace {

// Keeps the low eight bits without clamping, so a value must already be at most 255 when it gets
// here.
std::uint8_t byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

// The one per-pixel formula; the SIMD loops reproduce it lane for lane.
Color32 over(Color32 d, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  // The two weights add up to 255, so each sum is at most 255 * 255 + 127 = 65152 and the result
  // fits a byte. The 127 makes the division round to nearest.
  const std::uint32_t inv = 255 - a;
  return {byte(div255(r * a + d.r * inv + 127)), byte(div255(g * a + d.g * inv + 127)),
          byte(div255(b * a + d.b * inv + 127)), byte(div255(255 * a + d.a * inv + 127))};
}

// The first of pixels [x, end) whose alpha is `a` (`is`) or is not (!`is`); end when none is.
int findAlpha(const Color32* p, int x, int end, std::uint8_t a, bool is) {
#if defined(__SSE2__)
  // Only alpha is compared: it is the top byte of the little-endian word, so the colour bytes are
  // masked off before the test.
  const __m128i want = _mm_set1_epi32(static_cast<int>(std::uint32_t{a} << 24));
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= end; x += 4) {
    const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), alphaBytes);
    // One bit per pixel, the lowest for the first. Looking for alpha other than 0 in alphas 0, 0,
    // 255, 0: the equal bits are 1011, flipped they are 0100, and two trailing zeros give x + 2.
    unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(s, want))));
    if (!is) bits ^= 0xF;
    if (bits) return x + std::countr_zero(bits);
  }
#endif
  for (; x < end; ++x)
    if ((p[x].a == a) == is) return x;
  // Callers count on getting `end` for "none": pack uses it directly as the end of a run.
  return end;
}

// Alpha counts too: a tint that passes leaves all four channels as they are, so the blenders can
// skip the multiplication.
bool isWhite(Color32 c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

// A stretch of opaque pixels shorter than this stays inside its mixed run, and so does a
// transparent gap shorter than kMinGap: one more run costs more than blending a few pixels.
constexpr int kMinOpaqueRun = 32;
constexpr int kMinGap = 8;

}  // namespace

// The single-pixel form of blendRow without tint or mask, through the same formula, so both give
// the same result.
Color32 blendPixel(Color32 dst, Color32 src) { return over(dst, src.r, src.g, src.b, src.a); }

// Clamps each channel to 0..1, then rounds to nearest by adding a half before the cast cuts off
// the fraction: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
Color32 toColor32(const Color& c) {
  auto ch = [](float v) {
    const float k = std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(k);
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Source-over with straight colour. Tint and mask scale the alpha one after the other, each step
// rounded by itself; joining them into one product could change the last bit and part this from
// the SIMD form.
void blendRowScalar(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask) {
  const bool white = isWhite(tint);
  for (int i = 0; i < n; ++i) {
    const Color32 s = src[i];
    std::uint32_t r = s.r, g = s.g, b = s.b, a = s.a;
    if (!white) {
      r = mul255(r, tint.r);
      g = mul255(g, tint.g);
      b = mul255(b, tint.b);
      a = mul255(a, tint.a);
    }
    if (mask) a = mul255(a, mask[i]);
    // At alpha 0 the formula would give the pixel back unchanged, so skipping it only saves the
    // work.
    if (a == 0) continue;
    dst[i] = over(dst[i], r, g, b, a);
  }
}

// One straight colour over the row. The mask scales only its alpha, since the formula applies the
// alpha to the colour itself.
void blendSolidScalar(Color32* dst, Color32 c, int n, const std::uint8_t* mask) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t a = mask ? mul255(c.a, mask[i]) : c.a;
    if (a == 0) continue;
    dst[i] = over(dst[i], c.r, c.g, c.b, a);
  }
}

// Source-over for colour that already carries its alpha: the source is added as it is and only the
// pixel below is weighted.
void blendPremultipliedScalar(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask) {
  const bool white = isWhite(tint);
  for (int i = 0; i < n; ++i) {
    const Color32 s = src[i];
    if (s.a == 0) continue;
    // Fading has to scale all four channels, as premultiplied colour shrinks with its alpha. Red
    // 128 at alpha 128 with k = 128 becomes 64 at alpha 64; over a red of 255 the rest is 255 - 64
    // = 191, and 64 + 191 = 255.
    const std::uint32_t k = mask ? mul255(tint.a, mask[i]) : tint.a;
    std::uint32_t r = s.r, g = s.g, b = s.b, a = s.a;
    if (!white) {
      r = mul255(r, tint.r);
      g = mul255(g, tint.g);
      b = mul255(b, tint.b);
    }
    if (k != 255) {
      r = mul255(r, k);
      g = mul255(g, k);
      b = mul255(b, k);
      a = mul255(a, k);
    }
    const Color32 d = dst[i];
    const std::uint32_t inv = 255 - a;
    // Saturated as the SIMD form packs (a channel above its alpha is no premultiplied colour).
    auto sum = [](std::uint32_t x, std::uint32_t y) { return byte(std::min<std::uint32_t>(x + y, 255)); };
    dst[i] = {sum(r, mul255(d.r, inv)), sum(g, mul255(d.g, inv)), sum(b, mul255(d.b, inv)), sum(a, mul255(d.a, inv))};
  }
}

#if defined(__SSE2__)

namespace {

using namespace simd;

// Two pixels (16-bit lanes) of straight colour s with per-lane alpha a over d.
inline __m128i overv(__m128i s, __m128i a, __m128i d) {
  // _mm_set_epi16 lists the highest lane first, so the odd values here land in lanes 3 and 7, the
  // alphas of the two pixels.
  const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i full = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  // With 255 in place of the source's alpha, the one formula also gives the alpha channel: 255 * a
  // + d.a * (255 - a).
  s = _mm_or_si128(_mm_and_si128(s, rgb), full);
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
  // The sum reaches 65152 at most, which fits an unsigned 16-bit lane, so the wrapping multiplies
  // and adds lose nothing.
  const __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inv)), _mm_set1_epi16(127));
  return div255v(x);
}

// Four pixels of src over dst, tinted and masked as blendRow says.
inline void blend4(Color32* dst, const Color32* src, bool white, __m128i tintLanes, const std::uint8_t* mask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i alpha = _mm_and_si128(s, alphaBytes);
  // Four transparent pixels change nothing, whatever the tint and the mask.
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
  // Opaque pixels that nothing tints or masks replace what is below, so the destination need not
  // be read.
  if (white && !mask && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBytes)) == 0xFFFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
    return;
  }
  __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  if (!white) {
    slo = mul255v(slo, tintLanes);
    shi = mul255v(shi, tintLanes);
  }
  // The alpha is spread after tinting, so it already includes the tint's alpha; the mask then
  // scales it, in the order of the scalar form.
  __m128i alo = broadcastAlpha(slo), ahi = broadcastAlpha(shi);
  timesMask(mask, alo, ahi);
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i olo = overv(slo, alo, _mm_unpacklo_epi8(d, zero));
  const __m128i ohi = overv(shi, ahi, _mm_unpackhi_epi8(d, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(olo, ohi));
}

}  // namespace

void blendPremultiplied(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask) {
  const PremultipliedTint lanes(tint);
  int i = 0;
  // A null mask is handed on as null: offset by i it would no longer test as null.
  for (; i + 4 <= n; i += 4)
    blendPremultiplied4(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), lanes, mask ? mask + i : nullptr);
  // The scalar form gives the same pixels, so the last one to three need no padded buffer.
  if (i < n) blendPremultipliedScalar(dst + i, src + i, n - i, tint, mask ? mask + i : nullptr);
}

void blendRow(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask) {
  const bool white = isWhite(tint);
  // The tint's channels lie r, g, b, a from the lowest lane up, as the unpacked pixels do.
  const __m128i tintLanes = _mm_set_epi16(tint.a, tint.b, tint.g, tint.r, tint.a, tint.b, tint.g, tint.r);
  int i = 0;
  for (; i + 4 <= n; i += 4) blend4(dst + i, src + i, white, tintLanes, mask ? mask + i : nullptr);
  if (i == n) return;
  // The last one to three pixels go through a four-pixel buffer (transparent padding).
  const auto rest = static_cast<std::size_t>(n - i);
  // blend4 loads and stores four whole pixels, which at the row's end would touch up to three
  // beyond n. The copies keep it inside, and only the real pixels are copied back.
  Color32 s4[4] = {}, d4[4] = {};
  std::uint8_t m4[4] = {};
  std::memcpy(s4, src + i, rest * sizeof(Color32));
  std::memcpy(d4, dst + i, rest * sizeof(Color32));
  if (mask) std::memcpy(m4, mask + i, rest);
  blend4(d4, s4, white, tintLanes, mask ? m4 : nullptr);
  std::memcpy(dst + i, d4, rest * sizeof(Color32));
}

void blendSolid(Color32* dst, Color32 c, int n, const std::uint8_t* mask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set_epi16(255, c.b, c.g, c.r, 255, c.b, c.g, c.r);
  const __m128i alpha = _mm_set1_epi16(c.a);
  int i = 0;
  // An opaque colour without a mask hides everything, so the row is filled. With a mask even an
  // opaque colour has to be blended, as its alpha then varies by pixel.
  if (!mask && c.a == 255) {
    fillPixels(dst, c, static_cast<std::size_t>(n));
    return;
  }
  for (; i + 4 <= n; i += 4) {
    __m128i alo = alpha, ahi = alpha;
    timesMask(mask == nullptr ? nullptr : mask + i, alo, ahi);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i olo = overv(colour, alo, _mm_unpacklo_epi8(d, zero));
    const __m128i ohi = overv(colour, ahi, _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(olo, ohi));
  }
  if (i < n) blendSolidScalar(dst + i, c, n - i, mask ? mask + i : nullptr);
}

namespace {

// blendModeRow's source for four pixels, made premultiplied lane for lane as the scalar loop does
// (lo: pixels 0 and 1, hi: 2 and 3, as 16-bit lanes).
struct ModeSource {
  // The tint is split: tintLanes has 255 in the alpha lanes, so the picture's alpha passes through
  // the colour multiplication unchanged, and tintAlpha holds the tint's alpha in every lane to be
  // applied apart.
  __m128i tintLanes, tintAlpha;
  // Whether the source's colours already carry their alpha, which decides if they are scaled by
  // the fade alone or by the whole alpha.
  bool premultiplied;

  // Premultiplied sources have all channels scaled by tint alpha times mask. Straight ones need
  // their final alpha first, because the colour is multiplied by it.
  void lanes(__m128i s, const std::uint8_t* mask, __m128i& lo, __m128i& hi) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tlo = mul255v(_mm_unpacklo_epi8(s, zero), tintLanes), thi = mul255v(_mm_unpackhi_epi8(s, zero), tintLanes);
    __m128i klo = tintAlpha, khi = tintAlpha;
    if (premultiplied) {
      timesMask(mask, klo, khi);
      lo = mul255v(tlo, klo);
      hi = mul255v(thi, khi);
      return;
    }
    // Straight: the alpha tinted and masked, then the colour times it.
    klo = mul255v(broadcastAlpha(tlo), klo);
    khi = mul255v(broadcastAlpha(thi), khi);
    timesMask(mask, klo, khi);
    // The alpha lanes take the final alpha itself. Left in the product they would be multiplied by
    // it a second time, giving 64 where 128 is meant.
    const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    lo = _mm_or_si128(_mm_and_si128(mul255v(tlo, klo), rgb), _mm_andnot_si128(rgb, klo));
    hi = _mm_or_si128(_mm_and_si128(mul255v(thi, khi), rgb), _mm_andnot_si128(rgb, khi));
  }
};

// Two premultiplied pixels p (16-bit lanes) multiplied into or added onto d, as blendModeRow says;
// the sums above 255 saturate when packed.
template <BlendMode kMode>
inline __m128i modev(__m128i p, __m128i d) {
  // `alpha` selects lanes 3 and 7, so colour and alpha can follow different rules within one
  // register.
  const __m128i full = _mm_set1_epi16(255);
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i a = broadcastAlpha(p);
  if constexpr (kMode == BlendMode::Multiply) {
    // colour: d * min(255 - a + c, 255); alpha: a + d * (255 - a)
    const __m128i f = _mm_min_epi16(_mm_add_epi16(_mm_sub_epi16(full, a), _mm_andnot_si128(alpha, p)), full);
    // With c = 64 and a = 128 the factor is 255 - 128 + 64 = 191, so 255 below becomes 191. The
    // alpha lanes had no c added, so there the factor is 255 - a and the source's alpha is added
    // afterwards.
    return _mm_add_epi16(mul255v(d, f), _mm_and_si128(alpha, p));
  } else {
    // colour: d + c; alpha: a + d * (255 - a)
    const __m128i f = _mm_sub_epi16(full, _mm_and_si128(alpha, a));
    // In the colour lanes f is 255, which keeps d whole. A sum such as 200 + 100 = 300 still fits
    // its lane and is cut to 255 by the caller's pack.
    return _mm_add_epi16(mul255v(d, f), p);
  }
}

// Blends whole groups of four and leaves any remainder to the caller. The mode is a template
// parameter, so it is not tested again for each group.
template <BlendMode kMode>
void blendModeLoop(Color32* dst, const Color32* src, int n, const ModeSource& ms, const std::uint8_t* mask) {
  const __m128i zero = _mm_setzero_si128();
  // Four pixels with every byte 255, standing in when there is no picture, as kWhite does in the
  // scalar form; the tint then becomes the colour.
  const __m128i white = _mm_set1_epi32(-1);
  __m128i plo{}, phi{};
  const bool fixed = !src && !mask;  // one colour over the whole row
  // Without picture or mask every group has the same source, so its lanes are worked out once
  // before the loop.
  if (fixed) ms.lanes(white, nullptr, plo, phi);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    if (!fixed) ms.lanes(src ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)) : white, mask ? mask + i : nullptr, plo, phi);
    // Clear sources leave their pixels as they are (most of a soft shape's box).
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(plo, phi), zero)) == 0xFFFF) continue;
    __m128i* at = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_packus_epi16(modev<kMode>(plo, _mm_unpacklo_epi8(d, zero)), modev<kMode>(phi, _mm_unpackhi_epi8(d, zero))));
  }
}

}  // namespace

void blendModeRow(BlendMode mode, Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask,
                  bool premultiplied) {
  const ModeSource ms{_mm_set_epi16(255, tint.b, tint.g, tint.r, 255, tint.b, tint.g, tint.r), _mm_set1_epi16(tint.a), premultiplied};
  const auto loop = [&](Color32* d, const Color32* s, int count, const std::uint8_t* m) {
    // Every mode but Multiply is drawn as additive, here and in the scalar form, so Normal has to
    // be handled before this call.
    if (mode == BlendMode::Multiply)
      blendModeLoop<BlendMode::Multiply>(d, s, count, ms, m);
    else
      blendModeLoop<BlendMode::Additive>(d, s, count, ms, m);
  };
  loop(dst, src, n, mask);
  // The loop stops at the last multiple of four: of 10 pixels it does 8 and leaves 2.
  const int done = n & ~3;
  if (done == n) return;
  // The last one to three pixels go through a four-pixel buffer (clear padding changes nothing).
  const auto rest = static_cast<std::size_t>(n - done);
  Color32 s4[4] = {}, d4[4] = {};
  std::uint8_t m4[4] = {};
  if (src) std::memcpy(s4, src + done, rest * sizeof(Color32));
  std::memcpy(d4, dst + done, rest * sizeof(Color32));
  if (mask) std::memcpy(m4, mask + done, rest);
  // A null source must stay null, since the zeroed buffer would read as a transparent picture and
  // leave the tail undrawn. The padding may then be coloured too, but it is not copied back.
  loop(d4, src ? s4 : nullptr, 4, mask ? m4 : nullptr);
  std::memcpy(dst + done, d4, rest * sizeof(Color32));
}

#else

// Without SSE2 the row functions run the scalar forms, which give the same pixels.
void blendRow(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask) {
  blendRowScalar(dst, src, n, tint, mask);
}

void blendPremultiplied(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask) {
  blendPremultipliedScalar(dst, src, n, tint, mask);
}

void blendSolid(Color32* dst, Color32 c, int n, const std::uint8_t* mask) {
  if (!mask && c.a == 255) {
    fillPixels(dst, c, static_cast<std::size_t>(n));
    return;
  }
  blendSolidScalar(dst, c, n, mask);
}

void blendModeRow(BlendMode mode, Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask,
                  bool premultiplied) {
  blendModeRowScalar(mode, dst, src, n, tint, mask, premultiplied);
}

#endif

void blendModeRowScalar(BlendMode mode, Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask,
                        bool premultiplied) {
  // The source is brought to premultiplied form first, whichever way it came, so one blending step
  // serves both.
  for (int i = 0; i < n; ++i) {
    const Color32 s = src ? src[i] : kWhite;
    const std::uint32_t m = mask ? mask[i] : 255;
    std::uint32_t r = mul255(s.r, tint.r), g = mul255(s.g, tint.g), b = mul255(s.b, tint.b), a = s.a;
    if (premultiplied) {
      const std::uint32_t k = mul255(tint.a, m);
      r = mul255(r, k);
      g = mul255(g, k);
      b = mul255(b, k);
      a = mul255(a, k);
    } else {
      // The alpha is finished before the colours use it, each product rounded in the same order as
      // in ModeSource.
      a = mul255(mul255(a, tint.a), m);
      r = mul255(r, a);
      g = mul255(g, a);
      b = mul255(b, a);
    }
    if (a == 0 && r == 0 && g == 0 && b == 0) continue;
    Color32& d = dst[i];
    const auto by = [&](std::uint32_t dc, std::uint32_t sc) {
      // A channel above its alpha is no premultiplied colour: both modes saturate.
      return mode == BlendMode::Multiply ? mul255(dc, std::min<std::uint32_t>(255 - a + sc, 255))
                                         : byte(std::min<std::uint32_t>(dc + sc, 255));
    };
    // Alpha follows source-over in both modes, so an opaque pixel stays opaque: a + (255 - a) =
    // 255.
    d = {by(d.r, r), by(d.g, g), by(d.b, b), byte(std::min<std::uint32_t>(a + mul255(d.a, 255 - a), 255))};
  }
}

// Writes mask values from the picture's alpha; its colours play no part. The old values are
// replaced, zeros included, and multiplying by the parent mask means a nested mask can narrow what
// shows but not widen it.
void coverRow(std::uint8_t* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* parent) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t a = mul255(src[i].a, tint.a);
    dst[i] = parent ? mul255(a, parent[i]) : a;
  }
}

// The same for a plain shape, whose alpha is one value along the row.
void coverSolid(std::uint8_t* dst, std::uint8_t alpha, int n, const std::uint8_t* parent) {
  for (int i = 0; i < n; ++i) dst[i] = parent ? mul255(alpha, parent[i]) : alpha;
}

void premultiply(Color32* dst, const Color32* src, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Or-ing 255 into an alpha lane gives 255 whatever alpha was there.
  const __m128i keepAlpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
    // Each channel times its alpha; the alpha times 255 stays itself.
    const __m128i alo = _mm_or_si128(broadcastAlpha(lo), keepAlpha), ahi = _mm_or_si128(broadcastAlpha(hi), keepAlpha);
    lo = mul255v(lo, alo);
    hi = mul255v(hi, ahi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const Color32 c = src[i];
    dst[i] = {mul255(c.r, c.a), mul255(c.g, c.a), mul255(c.b, c.a), c.a};
  }
}

// Writes the pixels without blending, alpha included, so it also serves to clear a row to
// transparent.
void fillPixels(Color32* dst, Color32 c, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  std::int32_t word;
  std::memcpy(&word, &c, 4);
  const __m128i v = _mm_set1_epi32(word);
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
#endif
  for (; i < n; ++i) dst[i] = c;
}

// The rows start without runs, which reads as a fully transparent picture until pixels are taken
// in.
SourceImage::SourceImage(int width, int height)
    : width_(width), height_(height), rows_(static_cast<std::size_t>(height)), line_(static_cast<std::size_t>(width)) {}

// The whole update on one thread, with the picture's own scratch row. Callers that split the work
// use beginUpdate and takeRows, with a scratch row per thread.
void SourceImage::update(const Color32* pixels, IntRect r) {
  r = beginUpdate(r);
  takeRows(pixels, r, r.y0, r.y1, line_);
}

// Shows the given pixels without copying them; only the runs are kept here. A null or wrongly
// sized buffer is refused with an empty rect and changes nothing. Otherwise the caller passes the
// returned rect to takeRows, which finds the runs; until then the picture reads as transparent.
IntRect SourceImage::beginShare(std::shared_ptr<const Pixels> pixels) {
  const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (!pixels || pixels->size() != size) return {};
  rows_.assign(static_cast<std::size_t>(height_), Row{});
  shared_ = std::move(pixels);
  return noteUpdate({0, 0, width_, height_});
}

// Counts capacity rather than size, as that is what is held. Shared pixels and the premultiplied
// copy are not included.
std::size_t SourceImage::ownBytes() const {
  std::size_t n = rows_.capacity() * sizeof(Row) + line_.capacity() * sizeof(Color32);
  for (const Row& r : rows_) n += r.runs.capacity() * sizeof(Run) + r.pixels.capacity() * sizeof(Color32);
  return n;
}

// Copies the visible pixels out of the shared buffer into the rows and lets the buffer go. The
// runs stay, but their offsets change from positions in the full row to positions in the packed
// one: runs [2, 5) and [10, 12) go from offsets 2 and 10 to 0 and 3.
void SourceImage::unshare() {
  if (!shared_) return;
  const auto w = static_cast<std::size_t>(width_);
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    Row& row = rows_[y];
    int count = 0;
    for (Run& r : row.runs) count += r.x1 - r.x0;
    row.pixels.resize(static_cast<std::size_t>(count));
    int at = 0;
    for (Run& r : row.runs) {
      std::memcpy(row.pixels.data() + at, shared_->data() + y * w + static_cast<std::size_t>(r.x0),
                  static_cast<std::size_t>(r.x1 - r.x0) * sizeof(Color32));
      r.offset = at;
      at += r.x1 - r.x0;
    }
  }
  shared_.reset();
}

IntRect SourceImage::beginUpdate(IntRect r) {
  // This has to come first: while a buffer is shared, takeRows reads from it and ignores the
  // pixels it is given.
  unshare();
  return noteUpdate(r);
}

// Clips the rect to the picture and records it under a new generation. An empty rect makes no
// generation, so an update that misses the picture does not count as a change.
IntRect SourceImage::noteUpdate(IntRect r) {
  r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width_), std::min(r.y1, height_)};
  lastConverted_ = 0;
  if (r.empty()) return {};
  ++generation_;
  // A ring: each new rect overwrites the one from kHistory generations before.
  history_[generation_ % kHistory] = r;
  lastConverted_ = static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
  return r;
}

// Takes the rows of r within [y0, y1), so threads can share an update by rows, each with its own
// `line`. r must already be clipped, as beginUpdate and beginShare return it. `pixels` is the
// whole picture, not just the changed part.
void SourceImage::takeRows(const Color32* pixels, const IntRect& r, int y0, int y1, std::vector<Color32>& line) {
  if (shared_) pixels = shared_->data();
  y0 = std::max(y0, r.y0);
  y1 = std::min(y1, r.y1);
  const auto w = static_cast<std::size_t>(width_);
  line.resize(w);
  for (int y = y0; y < y1; ++y) {
    const Color32* src = pixels + static_cast<std::size_t>(y) * w;
    if (r.x0 == 0 && r.x1 == width_) {
      pack(y, src);
      continue;
    }
    // Part of a row: the rest keeps its pixels as of the earlier update.
    unpack(y, line.data());
    std::memcpy(line.data() + r.x0, src + r.x0, static_cast<std::size_t>(r.width()) * sizeof(Color32));
    pack(y, line.data());
  }
  // A premultiplied copy that exists is refreshed now, from the same pixels and only within the
  // rect. If there is none, it is made when first asked for.
  if (!premul_.empty())
    for (int y = y0; y < y1; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(r.x0);
      premultiply(premul_.data() + at, pixels + at, static_cast<std::size_t>(r.width()));
    }
}

// Replaces whole rows, where `rows` begins at picture row y even if that lies outside: with y = -2
// and count = 5, picture rows 0 to 2 come from given rows 2 to 4. It makes no generation, so
// changedSince reports these rows only if an update noted them.
void SourceImage::setRows(int y, int count, const Color32* rows) {
  const int y0 = std::max(y, 0), y1 = std::min(y + count, height_);
  const auto w = static_cast<std::size_t>(width_);
  for (int r = y0; r < y1; ++r) {
    const Color32* src = rows + static_cast<std::size_t>(r - y) * w;
    pack(r, src);
    if (!premul_.empty()) premultiply(premul_.data() + static_cast<std::size_t>(r) * w, src, w);
  }
}

// The bounds of all updates after `generation`: from 5 to 8 it joins the rects of 6, 7 and 8. The
// result may take in pixels between them that did not change.
IntRect SourceImage::changedSince(std::uint64_t generation) const {
  if (generation >= generation_) return {};
  // Up to kHistory updates back, each rect is still in its own slot. Beyond that some are
  // overwritten, so the whole picture counts as changed.
  if (generation_ - generation > kHistory) return {0, 0, width_, height_};
  IntRect all;
  for (std::uint64_t g = generation + 1; g <= generation_; ++g) all = all.united(history_[g % kHistory]);
  return all;
}

// Asks for a single opaque run over the full width of each row. As pack makes no opaque run
// shorter than kMinOpaqueRun, a picture narrower than 32 pixels gets false even when all its
// pixels are opaque.
bool SourceImage::opaque() const {
  return width_ > 0 && height_ > 0 && std::all_of(rows_.begin(), rows_.end(), [&](const Row& row) {
           return row.runs.size() == 1 && row.runs[0].opaque && row.runs[0].x0 == 0 && row.runs[0].x1 == width_;
         });
}

const Color32* SourceImage::premultiplied() {
  ++premultipliedReads_;
  if (startPremultiplied()) premultiplyRows(0, height_);
  return premul_.data();
}

// Makes room for the copy and returns true if the caller must now fill it with premultiplyRows,
// whose rows can be split between threads. False means it exists already or the picture is empty.
bool SourceImage::startPremultiplied() {
  if (!premul_.empty() || width_ <= 0 || height_ <= 0) return false;
  premul_ = Pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  return true;
}

void SourceImage::premultiplyRows(int y0, int y1) {
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
    Color32* out = premul_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    // Run by run: the gaps stay as startPremultiplied left them (transparent), and opaque runs
    // are the same premultiplied.
    const Color32* pixels = packed(y);
    for (const Run& r : rows_[static_cast<std::size_t>(y)].runs) {
      const auto n = static_cast<std::size_t>(r.x1 - r.x0);
      if (r.opaque)
        std::memcpy(out + r.x0, pixels + r.offset, n * sizeof(Color32));
      else
        premultiply(out + r.x0, pixels + r.offset, n);
    }
  }
}

// The reverse of pack. Pixels in the gaps come back as all zeros, whatever colour they had under
// their zero alpha.
void SourceImage::unpack(int y, Color32* out) const {
  const Row& row = rows_[static_cast<std::size_t>(y)];
  fillPixels(out, {0, 0, 0, 0}, static_cast<std::size_t>(width_));
  const Color32* pixels = packed(y);
  for (const Run& r : row.runs)
    std::memcpy(out + r.x0, pixels + r.offset, static_cast<std::size_t>(r.x1 - r.x0) * sizeof(Color32));
}

void SourceImage::pack(int y, const Color32* p) {
  Row& row = rows_[static_cast<std::size_t>(y)];
  // The runs are found first and the row's memory then taken at its exact size, once: rows are
  // packed on several threads at a time, and every allocation takes the allocator's lock.
  thread_local std::vector<Run> found;
  found.clear();
  int count = 0;
  // The count so far is the new run's offset, so the runs lie back to back in the packed row.
  auto add = [&](int x0, int x1, bool opaque) {
    found.push_back({x0, x1, count, opaque});
    count += x1 - x0;
  };
  const int w = width_;
  int x = 0;
  while (x < w) {
    x = findAlpha(p, x, w, 0, false);
    if (x >= w) break;
    // A stretch of visible pixels, through gaps too short to be worth a run boundary.
    int end = x;
    for (;;) {
      end = findAlpha(p, end, w, 0, true);
      if (end >= w) break;
      // Looks at most kMinGap pixels ahead. A gap of 5 is joined to the stretch and one of 8 ends
      // it; a gap that reaches the row's end also ends it, so transparent tails are not stored.
      const int next = findAlpha(p, end, std::min(w, end + kMinGap), 0, false);
      if (next - end >= kMinGap || next >= w) break;
      end = next;
    }
    // Long opaque parts of it become runs of their own, to be copied.
    int mixedStart = x;
    // For a stretch [0, 100) that is opaque over [20, 60), this adds a mixed run [0, 20) and an
    // opaque run [20, 60), and the line after the loop adds the mixed rest [60, 100). An opaque
    // part of 10 pixels would stay inside the mixed run.
    while (x < end) {
      x = findAlpha(p, x, end, 255, true);
      if (x >= end) break;
      const int e = findAlpha(p, x, end, 255, false);
      if (e - x >= kMinOpaqueRun) {
        if (x > mixedStart) add(mixedStart, x, false);
        add(x, e, true);
        mixedStart = e;
      }
      x = e;
    }
    if (end > mixedStart) add(mixedStart, end, false);
    x = end;
  }
  row.runs.assign(found.begin(), found.end());
  if (shared_) {
    for (Run& r : row.runs) r.offset = r.x0;  // the shared row holds the pixels
    return;
  }
  row.pixels.resize(static_cast<std::size_t>(count));
  // Memory is given back only when more than half would lie idle, so a row whose visible part
  // varies a little is not reallocated at each update.
  if (row.pixels.capacity() > row.pixels.size() * 2) row.pixels.shrink_to_fit();
  for (const Run& r : found)
    std::memcpy(row.pixels.data() + r.offset, p + r.x0, static_cast<std::size_t>(r.x1 - r.x0) * sizeof(Color32));
}

}  // namespace tinto::render
