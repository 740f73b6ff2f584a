// The four-pixel SSE2 steps of the pixel loops (render_pixels), in one place for the loops that
// share them; render_raster takes its SSE2 intrinsics through here too. Under Emscripten the same
// intrinsics become wasm SIMD. Each step computes what the scalar loops of render_pixels.h
// compute, lane for lane.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/core/color.h"

namespace tinto::render::simd {

inline __m128i div255v(__m128i x) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}
inline __m128i mul255v(__m128i a, __m128i b) { return div255v(_mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(127))); }
inline __m128i broadcastAlpha(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// Four mask bytes as two registers of 16-bit lanes, each byte repeated over its pixel's channels.
inline void maskLanes(const std::uint8_t* m, __m128i& lo, __m128i& hi) {
  std::int32_t four;
  std::memcpy(&four, m, 4);
  __m128i v = _mm_cvtsi32_si128(four);
  v = _mm_unpacklo_epi8(v, v);
  v = _mm_unpacklo_epi8(v, v);
  lo = _mm_unpacklo_epi8(v, _mm_setzero_si128());
  hi = _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

// lo and hi (pixels 0-1 and 2-3 as 16-bit lanes) times the four mask bytes, where there is a mask.
inline void timesMask(const std::uint8_t* mask, __m128i& lo, __m128i& hi) {
  if (!mask) return;
  __m128i mlo, mhi;
  maskLanes(mask, mlo, mhi);
  lo = mul255v(lo, mlo);
  hi = mul255v(hi, mhi);
}

// The tint of premultiplied pixels, as blendPremultiplied4 takes it.
struct PremultipliedTint {
  bool white;
  __m128i colour;  // 16-bit lanes: r, g, b and 255, twice
  __m128i alpha;   // the tint's alpha in every lane
  explicit PremultipliedTint(Color32 t)
      : white(t.r == 255 && t.g == 255 && t.b == 255 && t.a == 255),
        colour(_mm_set_epi16(255, t.b, t.g, t.r, 255, t.b, t.g, t.r)),
        alpha(_mm_set1_epi16(t.a)) {}
};

// Four premultiplied pixels `s` over dst, tinted and masked as blendPremultiplied says.
inline void blendPremultiplied4(Color32* dst, __m128i s, const PremultipliedTint& tint, const std::uint8_t* mask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i alpha = _mm_and_si128(s, alphaBytes);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
  const bool full = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBytes)) == 0xFFFF;
  if (tint.white && !mask && full) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
    return;
  }
  __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  if (!tint.white) {  // the colour channels times the tint's, the alpha kept
    slo = mul255v(slo, tint.colour);
    shi = mul255v(shi, tint.colour);
  }
  __m128i klo = tint.alpha, khi = tint.alpha;
  timesMask(mask, klo, khi);
  slo = mul255v(slo, klo);
  shi = mul255v(shi, khi);
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  const __m128i inv255 = _mm_set1_epi16(255);
  const __m128i ilo = _mm_sub_epi16(inv255, broadcastAlpha(slo)), ihi = _mm_sub_epi16(inv255, broadcastAlpha(shi));
  const __m128i olo = _mm_add_epi16(slo, mul255v(_mm_unpacklo_epi8(d, zero), ilo));
  const __m128i ohi = _mm_add_epi16(shi, mul255v(_mm_unpackhi_epi8(d, zero), ihi));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(olo, ohi));
}

}  // namespace tinto::render::simd

#endif
