#include "engine/render/internal/render_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/maths.h"

#include "engine/render/internal/pixels_simd.h"

namespace tinto::render {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFixed = 65536.0;  // 16.16 fixed point for picture coordinates

// The pixel centres of one row that satisfy every g·p >= 0, as a range of cx.
struct Interval {
  double lo = -kInf, hi = kInf;
  bool empty = false;
  void limit(const glm::dvec3& g, double cy) {
    const double a = g.x, b = g.y * cy + g.z;
    if (a > 0)
      lo = std::max(lo, -b / a);
    else if (a < 0)
      hi = std::min(hi, -b / a);
    else if (b < 0)
      empty = true;
  }
};

// Pixels whose centres lie in [lo, hi): the tiny bias keeps rounding noise from flipping a pixel
// whose centre sits exactly on an edge.
int firstPixel(double lo) {
  const double v = std::ceil(lo - 0.5 - 1e-7);
  return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// k / d rounded up and down, for d > 0.
std::int64_t ceilDiv(std::int64_t k, std::int64_t d) { return k >= 0 ? (k + d - 1) / d : -((-k) / d); }
std::int64_t floorDiv(std::int64_t k, std::int64_t d) { return k >= 0 ? k / d : -((-k + d - 1) / d); }

// Narrows [first, end) to the i for which lo <= a + i d < hi.
void narrow(std::int64_t a, std::int64_t d, std::int64_t lo, std::int64_t hi, int& first, int& end) {
  if (d == 0) {
    if (a < lo || a >= hi) end = std::min(end, first);
    return;
  }
  const std::int64_t f = d > 0 ? ceilDiv(lo - a, d) : floorDiv(a - hi, -d) + 1;
  const std::int64_t e = d > 0 ? ceilDiv(hi - a, d) : floorDiv(a - lo, -d) + 1;
  first = static_cast<int>(std::clamp<std::int64_t>(f, first, end));
  end = static_cast<int>(std::clamp<std::int64_t>(e, first, end));
}

// Filtered samples (pictures scaled, turned, or seen in perspective): the four premultiplied
// texels around the sample weighted with 7-bit fractions, down and then across, summed exactly and
// rounded once; the result stays premultiplied (it is blended as such). Texels beyond the
// picture's edge repeat its edge texels. The SIMD form computes the same, lane for lane.
inline std::uint32_t fraction7(std::int64_t c) { return static_cast<std::uint32_t>((c >> 9) & 127); }

Color32 sampleAt(const Color32* pm, int w, int h, std::int64_t u, std::int64_t v) {
  u -= 32768;
  v -= 32768;
  const std::int64_t iu = u >> 16, iv = v >> 16;
  const std::uint32_t fx = fraction7(u), fy = fraction7(v), gx = 128 - fx, gy = 128 - fy;
  const auto cl = [](std::int64_t i, int n) { return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1)); };
  const auto uw = static_cast<std::size_t>(w);
  const std::size_t x0 = cl(iu, w), x1 = cl(iu + 1, w), r0 = cl(iv, h) * uw, r1 = cl(iv + 1, h) * uw;
  const Color32 a = pm[r0 + x0], b = pm[r0 + x1], c = pm[r1 + x0], d = pm[r1 + x1];
  const auto mix = [&](std::uint32_t ta, std::uint32_t tb, std::uint32_t tc, std::uint32_t td) {
    const std::uint32_t left = ta * gy + tc * fy, right = tb * gy + td * fy;
    return static_cast<std::uint8_t>((left * gx + right * fx + 8192) >> 14);
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

}  // namespace

void sampleLineScalar(Color32* out, const Color32* pm, int w, int h, std::int64_t u, std::int64_t du, std::int64_t v,
                      std::int64_t dv, int n) {
  for (int i = 0; i < n; ++i, u += du, v += dv) out[i] = sampleAt(pm, w, h, u, v);
}

namespace {

// The samples of sampleLine, handed over as they are made: `four(i, s)` takes samples i to i + 3
// (an SSE2 register of four pixels), `one(i, c)` a single one; together they cover [0, n) once.
template <class Four, class One>
void sampleRun(const Color32* pm, int w, int h, std::int64_t u, std::int64_t du, std::int64_t v, std::int64_t dv, int n,
               [[maybe_unused]] Four&& four, One&& one) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time, their coordinates in 32-bit lanes (so while every coordinate of the
  // line fits in 30 bits), for the samples whose footprints lie inside
  // the picture (0 <= (c - 1/2) >> 16 <= size - 2 for both coordinates, a range of the line as
  // each is linear along it); the rest one by one.
  constexpr std::int64_t kLimit = std::int64_t{1} << 30;
  const std::int64_t uEnd = u + (n - 1) * du, vEnd = v + (n - 1) * dv;
  if (n >= 4 && std::abs(u) < kLimit && std::abs(uEnd) < kLimit && std::abs(v) < kLimit &&
      std::abs(vEnd) < kLimit && std::abs(4 * du) < kLimit && std::abs(4 * dv) < kLimit) {
    int first = 0, end = n;
    const std::int64_t uMax = std::int64_t{w - 1} << 16, vMax = std::int64_t{h - 1} << 16;
    const auto in = [](std::int64_t c, std::int64_t max) { return c >= 0 && c < max; };
    // Both ends inside: all of it (no division for the many short lines of line art).
    if (!in(u - 32768, uMax) || !in(uEnd - 32768, uMax) || !in(v - 32768, vMax) || !in(vEnd - 32768, vMax)) {
      narrow(u - 32768, du, 0, uMax, first, end);
      narrow(v - 32768, dv, 0, vMax, first, end);
    }
    for (; i < first; ++i) one(i, sampleAt(pm, w, h, u + i * du, v + i * dv));
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(8192), low7 = _mm_set1_epi32(127);
    const __m128i w128 = _mm_set1_epi32(128);
    const auto lanes = [](std::int64_t a, std::int64_t d) {
      return _mm_set_epi32(static_cast<int>(a + 3 * d), static_cast<int>(a + 2 * d), static_cast<int>(a + d), static_cast<int>(a));
    };
    __m128i U = lanes(u + i * du - 32768, du), V = lanes(v + i * dv - 32768, dv);
    const __m128i stepU = _mm_set1_epi32(static_cast<int>(4 * du)), stepV = _mm_set1_epi32(static_cast<int>(4 * dv));
    alignas(16) std::int32_t at[4];
    if (dv == 0 && end - i >= 48 && std::abs(du) <= 65536) {
      // Every sample reads the same two rows, and no more columns than there are samples (the
      // picture is not shrunk): each column they reach is blended down once, (128 - fy) top +
      // fy bottom per channel in 16 bits, and the samples blend two columns across.
      const std::int64_t vv = v - 32768;
      const int row = static_cast<int>(vv >> 16);
      const auto fy = static_cast<std::int16_t>((vv >> 9) & 127);
      const int last = end - 1 - (end - i) % 4;  // the last sample of the fours
      const int c0 = static_cast<int>((du > 0 ? u + i * du - 32768 : u + last * du - 32768) >> 16);
      const int c1 = static_cast<int>((du > 0 ? u + last * du - 32768 : u + i * du - 32768) >> 16) + 1;
      thread_local std::vector<std::int16_t> down;
      down.resize(static_cast<std::size_t>(c1 - c0 + 1) * 4);
      const Color32* top = pm + static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
      const Color32* bottom = top + w;
      const __m128i gyLanes = _mm_set1_epi16(static_cast<std::int16_t>(128 - fy)), fyLanes = _mm_set1_epi16(fy);
      int c = c0;
      for (; c + 2 <= c1 + 1; c += 2) {
        const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + c)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + c)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down.data() + (c - c0) * 4),
                         _mm_add_epi16(_mm_mullo_epi16(t, gyLanes), _mm_mullo_epi16(b, fyLanes)));
      }
      for (; c <= c1; ++c)
        for (int ch = 0; ch < 4; ++ch) {
          const auto byteOf = [&](const Color32& px, int k) { return k == 0 ? px.r : k == 1 ? px.g : k == 2 ? px.b : px.a; };
          down[static_cast<std::size_t>((c - c0) * 4 + ch)] =
              static_cast<std::int16_t>(byteOf(top[c], ch) * (128 - fy) + byteOf(bottom[c], ch) * fy);
        }
      const __m128i firstColumn = _mm_set1_epi32(c0);
      for (; i + 4 <= end; i += 4, U = _mm_add_epi32(U, stepU)) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_slli_epi32(_mm_sub_epi32(_mm_srai_epi32(U, 16), firstColumn), 2));
        const __m128i fx = _mm_and_si128(_mm_srli_epi32(U, 9), low7);
        const __m128i wx = _mm_or_si128(_mm_sub_epi32(w128, fx), _mm_slli_epi32(fx, 16));
        __m128i q[4];
        const auto across = [&](int k, __m128i wxk) {
          // The column pair's channels, left and right side by side.
          const __m128i lr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down.data() + at[k]));
          const __m128i sums = _mm_madd_epi16(_mm_unpacklo_epi16(lr, _mm_srli_si128(lr, 8)), wxk);
          q[k] = _mm_srli_epi32(_mm_add_epi32(sums, half), 14);
        };
        across(0, _mm_shuffle_epi32(wx, 0x00));
        across(1, _mm_shuffle_epi32(wx, 0x55));
        across(2, _mm_shuffle_epi32(wx, 0xAA));
        across(3, _mm_shuffle_epi32(wx, 0xFF));
        four(i, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
      }
    }
    // The texel offsets in scalar registers, beside the vector work.
    std::int64_t su = u + i * du - 32768, sv = v + i * dv - 32768;
    for (; i + 4 <= end; i += 4, U = _mm_add_epi32(U, stepU), V = _mm_add_epi32(V, stepV)) {
      for (int k = 0; k < 4; ++k, su += du, sv += dv) at[k] = static_cast<std::int32_t>((sv >> 16) * w + (su >> 16));
      // Per lane, each texel's weight (its share across times its share down, summed exactly and
      // rounded once as sampleAt does) as 16-bit pairs: the left column's (top, bottom) weights,
      // (128 - fx) (128 - fy) and (128 - fx) fy, and the right column's, fx (128 - fy) and fx fy.
      const __m128i fx = _mm_and_si128(_mm_srli_epi32(U, 9), low7), fy = _mm_and_si128(_mm_srli_epi32(V, 9), low7);
      const __m128i wy = _mm_or_si128(_mm_sub_epi32(w128, fy), _mm_slli_epi32(fy, 16));
      const __m128i gx = _mm_sub_epi32(w128, fx);
      const __m128i wl = _mm_mullo_epi16(wy, _mm_or_si128(gx, _mm_slli_epi32(gx, 16)));
      const __m128i wr = _mm_mullo_epi16(wy, _mm_or_si128(fx, _mm_slli_epi32(fx, 16)));
      __m128i c[4];
      const auto sample = [&](int k, __m128i wlk, __m128i wrk) {
        const Color32* p = pm + at[k];
        const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + w));
        // Each byte of the two rows side by side: (top, bottom) pairs for the left texel, then the right.
        const __m128i pairs = _mm_unpacklo_epi8(top, bottom);
        const __m128i left = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), wlk);
        const __m128i right = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), wrk);
        c[k] = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(left, right), half), 14);
      };
      sample(0, _mm_shuffle_epi32(wl, 0x00), _mm_shuffle_epi32(wr, 0x00));
      sample(1, _mm_shuffle_epi32(wl, 0x55), _mm_shuffle_epi32(wr, 0x55));
      sample(2, _mm_shuffle_epi32(wl, 0xAA), _mm_shuffle_epi32(wr, 0xAA));
      sample(3, _mm_shuffle_epi32(wl, 0xFF), _mm_shuffle_epi32(wr, 0xFF));
      four(i, _mm_packus_epi16(_mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(c[2], c[3])));
    }
  }
#endif
  for (; i < n; ++i) one(i, sampleAt(pm, w, h, u + i * du, v + i * dv));
}

}  // namespace

void sampleLine(Color32* out, const Color32* pm, int w, int h, std::int64_t u, std::int64_t du, std::int64_t v,
                std::int64_t dv, int n) {
  const auto one = [&](int i, Color32 c) { out[i] = c; };
#if defined(__SSE2__)
  sampleRun(pm, w, h, u, du, v, dv, n, [&](int i, __m128i s) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s); }, one);
#else
  sampleRun(pm, w, h, u, du, v, dv, n, 0, one);
#endif
}

namespace {

// The radial fill's test in fixed point: is the rect point (s, t) within the swept angle?
struct RadialTest {
  bool all = false, none = false, wide = false;
  std::int64_t xx = 0, xy = 0, yx = 0, yy = 0, ex = 0, ey = 0;

  explicit RadialTest(const Fill& f) {
    if (f.amount >= 1) {
      all = true;
      return;
    }
    if (f.amount <= 0) {
      none = true;
      return;
    }
    static constexpr std::int64_t starts[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    const auto& st = starts[std::clamp(f.origin, 0, 3)];
    xx = st[0];
    xy = st[1];
    // The sweep turns from the start direction towards this one.
    yx = f.clockwise ? xy : -xy;
    yy = f.clockwise ? -xx : xx;
    const double phi = f.amount * 2 * 3.14159265358979323846;
    ex = std::llround(math::cos(phi) * kFixed);
    ey = std::llround(math::sin(phi) * kFixed);
    wide = f.amount > 0.5;
  }
  bool inside(std::int64_t s, std::int64_t t) const {
    if (all) return true;
    if (none) return false;
    const std::int64_t px = s - 32768, py = t - 32768;
    const std::int64_t a = px * xx + py * xy, b = px * yx + py * yy;
    const bool beforeEnd = a * ey - b * ex > 0;
    return wide ? (b >= 0 || beforeEnd) : (b >= 0 && beforeEnd);
  }
};

// Writes a sampled or tinted row into the target, as colour or as mask values.
void emit(const Target& tg, int y, int x, int n, const Color32* src, Color32 tint, bool opaqueRun) {
  if (tg.capture) {
    const IntRect& b = tg.captureBox;
    std::memcpy(tg.capture + static_cast<std::size_t>(y - b.y0) * static_cast<std::size_t>(b.width()) +
                    static_cast<std::size_t>(x - b.x0),
                src, static_cast<std::size_t>(n) * sizeof(Color32));
    return;
  }
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(tg.width) + static_cast<std::size_t>(x);
  const std::uint8_t* mask = tg.mask ? tg.mask + at : nullptr;
  if (tg.cover) {
    coverRow(tg.cover + at, src, n, tint, mask);
    return;
  }
  Color32* dst = tg.pixels + at;
  if (tg.blend != BlendMode::Normal) {
    blendModeRow(tg.blend, dst, src, n, tint, mask, false);
    return;
  }
  if (opaqueRun && !mask && tint == kWhite) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(Color32));
    return;
  }
  blendRow(dst, src, n, tint, mask);
}

// emit() for premultiplied pixels (filtered samples, or a resampled copy's pixels). A capture
// takes them as they are: a resampled copy keeps them premultiplied.
void emitPremultiplied(const Target& tg, int y, int x, int n, const Color32* src, Color32 tint, bool opaqueRun) {
  if (tg.capture || (opaqueRun && !tg.cover && tg.blend == BlendMode::Normal)) {
    emit(tg, y, x, n, src, tint, opaqueRun);  // opaque: the same pixels either way
    return;
  }
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(tg.width) + static_cast<std::size_t>(x);
  const std::uint8_t* mask = tg.mask ? tg.mask + at : nullptr;
  if (tg.cover) {
    coverRow(tg.cover + at, src, n, tint, mask);  // alpha only: the same either way
    return;
  }
  if (tg.blend != BlendMode::Normal)
    blendModeRow(tg.blend, tg.pixels + at, src, n, tint, mask, true);
  else
    blendPremultiplied(tg.pixels + at, src, n, tint, mask);
}

void emitSolid(const Target& tg, int y, int x, int n, Color32 c) {
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(tg.width) + static_cast<std::size_t>(x);
  const std::uint8_t* mask = tg.mask ? tg.mask + at : nullptr;
  if (tg.cover)
    coverSolid(tg.cover + at, c.a, n, mask);
  else if (tg.blend != BlendMode::Normal)
    blendModeRow(tg.blend, tg.pixels + at, nullptr, n, c, mask, false);
  else
    blendSolid(tg.pixels + at, c, n, mask);
}

// Calls `visit(a, b)` for the stretches of [xl, xr) in one row of an upright picture (u = u0 + x du,
// du > 0, v fixed) whose samples may be other than transparent: the texel runs of the two picture
// rows that the row samples, widened by a sample's reach. The pixels left out would blend nothing.
template <class Visit>
void visibleSpans(const SourceImage& img, std::int64_t u0, std::int64_t du, std::int64_t v, int xl, int xr,
                  Visit&& visit) {
  const int w = img.width(), h = img.height();
  const std::int64_t iv = (v - 32768) >> 16;
  const std::vector<Run>& a = img.runs(static_cast<int>(std::clamp<std::int64_t>(iv, 0, h - 1)));
  const std::vector<Run>& b = img.runs(static_cast<int>(std::clamp<std::int64_t>(iv + 1, 0, h - 1)));
  // The pixels x whose texel pair [iu, iu + 1], iu = (u0 + x du - 1/2) >> 16, meets [lo, hi), with
  // a pixel of slack; the first and last texels also serve every pixel beyond the picture's edge.
  auto columns = [&](int lo, int hi, int& x0, int& x1) {
    const std::int64_t first = ceilDiv((std::int64_t{lo} - 1) * 65536 + 32768 - u0, du) - 1;
    const std::int64_t end = ceilDiv(std::int64_t{hi} * 65536 + 32768 - u0, du) + 1;
    x0 = lo <= 0 ? xl : static_cast<int>(std::clamp<std::int64_t>(first, xl, xr));
    x1 = hi >= w ? xr : static_cast<int>(std::clamp<std::int64_t>(end, xl, xr));
  };
  std::size_t i = 0, j = 0;
  int from = 0, to = 0;
  bool open = false;
  while (i < a.size() || j < b.size()) {
    const Run& r = (j >= b.size() || (i < a.size() && a[i].x0 <= b[j].x0)) ? a[i++] : b[j++];
    int x0 = 0, x1 = 0;
    columns(r.x0, r.x1, x0, x1);
    if (x0 >= x1) continue;
    if (open && x0 <= to) {
      to = std::max(to, x1);
      continue;
    }
    if (open) visit(from, to);
    from = x0;
    to = x1;
    open = true;
  }
  if (open) visit(from, to);
}

bool near(double a, double b) { return std::abs(a - b) < 1e-7; }

// Picture coordinates (in pixels of the picture) as functions of p, affine case.
glm::dvec3 pictureU(const Quad& q, int width) { return static_cast<double>(width) * (q.uv.z * q.map.S + glm::dvec3(0, 0, q.uv.x)); }
glm::dvec3 pictureV(const Quad& q, int height) { return static_cast<double>(height) * (q.uv.w * q.map.T + glm::dvec3(0, 0, q.uv.y)); }

bool unscaled(const Quad& q) {
  if (!q.image || !q.map.affine || q.fill.radial) return false;
  const glm::dvec3 U = pictureU(q, q.image->width()), V = pictureV(q, q.image->height());
  return near(U.x, 1) && near(V.y, 1) && std::abs(U.y) < 1e-9 && std::abs(V.x) < 1e-9;
}

}  // namespace

void snapToPixels(Quad& q) {
  if (!q.image || !q.map.affine || q.map.depth || q.map.S.y != 0 || q.map.T.x != 0 || q.fill.radial) return;
  if (q.map.S.x == 0 || q.map.T.y == 0 || q.uv.z == 0 || q.uv.w == 0) return;
  // The pixel column where texel column 0 begins, u = 0: s = -uv.x / uv.z there.
  const double x = (-q.uv.x / q.uv.z - q.map.S.z) / q.map.S.x, y = (-q.uv.y / q.uv.w - q.map.T.z) / q.map.T.y;
  if (!(std::abs(x) < 1e9) || !(std::abs(y) < 1e9)) return;
  q.map.S.z -= q.map.S.x * (std::round(x) - x);
  q.map.T.z -= q.map.T.y * (std::round(y) - y);
}

void shiftMapping(Mapping& m, int dx, int dy) {
  m.S.z -= m.S.x * dx + m.S.y * dy;
  m.T.z -= m.T.x * dx + m.T.y * dy;
  m.W.z -= m.W.x * dx + m.W.y * dy;
  m.L.z -= m.L.x * dx + m.L.y * dy;
}

glm::ivec2 pictureOrigin(const Quad& q) {
  const glm::dvec3 U = pictureU(q, q.image->width()), V = pictureV(q, q.image->height());
  return {static_cast<int>(std::llround(std::clamp(-U.z / U.x, -1e9, 1e9))),
          static_cast<int>(std::llround(std::clamp(-V.z / V.y, -1e9, 1e9)))};
}

bool readsFiltered(const Quad& q) { return q.image && !unscaled(q); }

bool isScaledUpright(const Quad& q) {
  return q.image && q.map.affine && !q.map.depth && q.map.S.y == 0 && q.map.T.x == 0 && !unscaled(q);
}

IntRect mappedBox(const Mapping& m, double s0, double s1, double t0, double t1, const IntRect& clip) {
  double x0 = kInf, x1 = -kInf, y0 = kInf, y1 = -kInf;
  if (m.affine) {
    const double det = m.S.x * m.T.y - m.S.y * m.T.x;
    if (!(std::abs(det) > 1e-300)) return clip;
    for (double s : {s0, s1})
      for (double t : {t0, t1}) {
        const double bs = s - m.S.z, bt = t - m.T.z;
        const double px = (m.T.y * bs - m.S.y * bt) / det, py = (m.S.x * bt - m.T.x * bs) / det;
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
      }
  } else {
    // (s, t, 1) is proportional to M p for the pixel centre p: p follows from M's inverse, unless
    // the rect reaches the horizon, where it may cover anything.
    const glm::dmat3 M = glm::transpose(glm::dmat3(m.S, m.T, m.W));
    if (!(std::abs(glm::determinant(M)) > 1e-300)) return clip;
    const glm::dmat3 inv = glm::inverse(M);
    int sign = 0;
    for (double s : {s0, s1})
      for (double t : {t0, t1}) {
        const glm::dvec3 p = inv * glm::dvec3(s, t, 1);
        const int side = p.z > 1e-12 ? 1 : p.z < -1e-12 ? -1 : 0;
        if (side == 0 || (sign != 0 && side != sign)) return clip;
        sign = side;
        x0 = std::min(x0, p.x / p.z);
        x1 = std::max(x1, p.x / p.z);
        y0 = std::min(y0, p.y / p.z);
        y1 = std::max(y1, p.y / p.z);
      }
  }
  if (!(x1 - x0 < 1e9) || !(y1 - y0 < 1e9)) return clip;
  return {std::max(clip.x0, firstPixel(x0) - 1), std::max(clip.y0, firstPixel(y0) - 1),
          std::min(clip.x1, firstPixel(x1) + 1), std::min(clip.y1, firstPixel(y1) + 1)};
}

IntRect quadBox(const Quad& q, const IntRect& clip) {
  if (!q.map.affine) return clip;
  return mappedBox(q.map, q.fill.s0, q.fill.s1, q.fill.t0, q.fill.t1, clip);
}

bool paintsOpaque(const Quad& quad) {
  if (quad.tint.a != 255 || !quad.map.affine || quad.map.depth || quad.fill.radial) return false;
  const glm::dvec4& uv = quad.uv;
  return !quad.image || (uv.x >= 0 && uv.y >= 0 && uv.z > 0 && uv.w > 0 && uv.x + uv.z <= 1 && uv.y + uv.w <= 1 &&
                         quad.image->opaque());
}

CoverTest::CoverTest(const Quad& quad) {
  if (!quad.map.affine) return;
  Quad q = quad;
  snapToPixels(q);  // as drawQuad draws it
  const Mapping& m = q.map;
  const Fill& f = q.fill;
  edges_ = {m.S - glm::dvec3(0, 0, f.s0), glm::dvec3(0, 0, f.s1) - m.S, m.T - glm::dvec3(0, 0, f.t0), glm::dvec3(0, 0, f.t1) - m.T};
  for (glm::dvec3& g : edges_) {
    const double reach = std::sqrt(g.x * g.x + g.y * g.y);
    if (!(reach > 0) || !std::isfinite(reach)) return;
    g /= reach;  // g·p is now the distance from the edge in pixels
  }
  usable_ = true;
}

bool CoverTest::covers(const IntRect& r) const {
  if (!usable_ || r.empty()) return false;
  // Each corner's centre a pixel inside every edge (the region is convex, so every centre
  // between them is too).
  for (const glm::dvec3& g : edges_)
    for (const double x : {r.x0 + 0.5, r.x1 - 0.5})
      for (const double y : {r.y0 + 0.5, r.y1 - 0.5})
        if (!(g.x * x + g.y * y + g.z > 1)) return false;
  return true;
}

bool affineMapping(glm::dvec2 o, glm::dvec2 u, glm::dvec2 v, Mapping& out) {
  const double det = u.x * v.y - u.y * v.x;
  if (!(std::abs(det) > 1e-12)) return false;
  out = Mapping{};
  out.S = glm::dvec3(v.y, -v.x, -(o.x * v.y - o.y * v.x)) / det;
  out.T = glm::dvec3(-u.y, u.x, -(u.x * o.y - u.y * o.x)) / det;
  return true;
}

glm::dvec3 projectPoint(const CameraView& view, glm::dvec3 world) {
  const glm::dvec3 c = view.toCamera * (world - view.position);
  if (view.orthographic) return {view.half.x + c.x / view.unitsPerPixel, view.half.y + c.y / view.unitsPerPixel, c.z};
  const double upp = view.unitsPerPixel * c.z;
  if (upp == 0) return {view.half.x, view.half.y, c.z};
  return {view.half.x + c.x / upp, view.half.y + c.y / upp, c.z};
}

bool cameraMapping(const CameraView& view, glm::dvec3 o, glm::dvec3 u, glm::dvec3 v, Mapping& out) {
  const glm::dvec3 oc = view.toCamera * (o - view.position), uc = view.toCamera * u, vc = view.toCamera * v;
  const glm::dvec3 n = glm::cross(uc, vc);
  if (!(glm::dot(n, n) > 1e-24)) return false;
  // The dual basis: s = (X - oc)·ud and t = (X - oc)·vd for a point X of the plane.
  const glm::dvec3 ud = glm::cross(vc, n) / glm::dot(uc, glm::cross(vc, n));
  const glm::dvec3 vd = glm::cross(n, uc) / glm::dot(vc, glm::cross(n, uc));
  const double k = view.unitsPerPixel, hx = view.half.x, hy = view.half.y;
  const double n0 = glm::dot(n, oc);
  out = Mapping{};
  out.depth = true;
  out.nearClip = view.nearClip;
  out.farClip = view.farClip;
  if (view.orthographic) {
    // The ray through p starts at q(p) = (k (px - hx), k (py - hy), 0) and runs along +z.
    if (!(std::abs(n.z) > 1e-12)) return false;
    const glm::dvec3 qx(k, 0, -k * hx), qy(0, k, -k * hy);
    const glm::dvec3 lambda = (glm::dvec3(0, 0, n0) - n.x * qx - n.y * qy) / n.z;
    out.S = ud.x * qx + ud.y * qy - glm::dvec3(0, 0, glm::dot(oc, ud)) + ud.z * lambda;
    out.T = vd.x * qx + vd.y * qy - glm::dvec3(0, 0, glm::dot(oc, vd)) + vd.z * lambda;
    out.L = lambda;
    // A plane that faces the camera lies at one depth: test it once here rather than per pixel, so
    // a canvas seen through the camera is drawn exactly like an overlay (and its pictures cached).
    if (lambda.x == 0 && lambda.y == 0) {
      if (!(lambda.z >= out.nearClip && lambda.z <= out.farClip)) return false;
      out.depth = false;
    }
    return true;
  }
  // Perspective: the ray through p runs along d(p) = (k (px - hx), k (py - hy), 1) and meets the
  // plane at depth n0 / (n·d); everything is a ratio of two linear functions of d, so of p.
  if (!(std::abs(n0) > 1e-12)) return false;
  glm::dvec3 sd = n0 * ud - glm::dot(oc, ud) * n, td = n0 * vd - glm::dot(oc, vd) * n, wd = n;
  double l = n0;
  if (n0 < 0) {
    sd = -sd;
    td = -td;
    wd = -wd;
    l = -l;
  }
  auto toPixels = [&](const glm::dvec3& r) { return glm::dvec3(r.x * k, r.y * k, r.z - r.x * k * hx - r.y * k * hy); };
  out.S = toPixels(sd);
  out.T = toPixels(td);
  out.W = toPixels(wd);
  out.L = glm::dvec3(0, 0, l);
  out.affine = false;
  return true;
}

namespace {

// A triangle's corner colours weighed into each pixel, perspective-correct: corner i counts
// bary[i]·p, for the pixel centre p, out of their sum, and a channel's value is rounded from
// (b0 c0 + b1 c1 + b2 c2) / (b0 + b1 + b2). Pixels go in chunks through plain loops over arrays,
// which the vectoriser takes, each value worked out with the same operations in the same order
// as for one pixel alone. A channel that is the same at the three corners is that value at every
// pixel inside (the weights there are not negative, so rounding moves it by far less than half),
// and channels that agree at every corner (a grey) are worked out once.
struct Shading {
  std::array<glm::dvec3, 3> bary;
  std::array<Color32, 3> colours;
  // For each channel: the earlier channel it repeats (or itself), and whether it varies at all.
  std::array<int, 4> same{0, 1, 2, 3};
  std::array<bool, 4> varies{};

  static constexpr int kChunk = 64;

  int channel(int corner, int k) const { return (&colours[static_cast<std::size_t>(corner)].r)[k]; }

  Shading() = default;
  Shading(const std::array<glm::dvec3, 3>& b, const std::array<Color32, 3>& c) : bary(b), colours(c) {
    for (int k = 0; k < 4; ++k) {
      varies[static_cast<std::size_t>(k)] = channel(0, k) != channel(1, k) || channel(1, k) != channel(2, k);
      for (int j = 0; j < k; ++j)
        if (same[static_cast<std::size_t>(j)] == j && channel(0, j) == channel(0, k) && channel(1, j) == channel(1, k) &&
            channel(2, j) == channel(2, k)) {
          same[static_cast<std::size_t>(k)] = j;
          break;
        }
    }
  }

  // Premultiplied pixels times the colour at their own place.
  void apply(Color32* out, int xl, int n, double cy) const {
    // The dot products bary[i]·p, p = (cx, cy, 1), as glm forms them: (x cx + y cy) + z.
    const double y0 = bary[0].y * cy, y1 = bary[1].y * cy, y2 = bary[2].y * cy;
    alignas(16) double b0[kChunk], b1[kChunk], b2[kChunk], sum[kChunk];
    alignas(16) std::uint8_t value[4][kChunk];
    for (int at = 0; at < n; at += kChunk) {
      const int m = std::min(kChunk, n - at);
      const int x0 = xl + at;
      for (int i = 0; i < m; ++i) {
        const double cx = static_cast<double>(x0 + i) + 0.5;
        b0[i] = (bary[0].x * cx + y0) + bary[0].z;
        b1[i] = (bary[1].x * cx + y1) + bary[1].z;
        b2[i] = (bary[2].x * cx + y2) + bary[2].z;
        sum[i] = (b0[i] + b1[i]) + b2[i];
      }
      for (int k = 0; k < 4; ++k) {
        std::uint8_t* v = value[k];
        if (same[static_cast<std::size_t>(k)] != k) continue;
        if (!varies[static_cast<std::size_t>(k)]) {
          std::fill_n(v, m, static_cast<std::uint8_t>(channel(0, k)));
          continue;
        }
        const double c0 = channel(0, k), c1 = channel(1, k), c2 = channel(2, k);
        // floor(w + 0.5) clamped to [0, 255] is the truncation of w + 0.5 clamped first.
        for (int i = 0; i < m; ++i)
          v[i] = static_cast<std::uint8_t>(static_cast<int>(std::clamp(((b0[i] * c0 + b1[i] * c1) + b2[i] * c2) / sum[i] + 0.5, 0.0, 255.0)));
      }
      const std::uint8_t *r = value[same[0]], *g = value[same[1]], *b = value[same[2]], *a = value[same[3]];
      Color32* o = out + at;
      for (int i = 0; i < m; ++i)
        o[i] = {mul255(mul255(o[i].r, r[i]), a[i]), mul255(mul255(o[i].g, g[i]), a[i]), mul255(mul255(o[i].b, b[i]), a[i]),
                mul255(o[i].a, a[i])};
    }
  }
};

// Draws rows of a quad's picture (or colour): what every row needs is worked out once, then each
// row's pixels [xl, xr) are sampled, tinted and blended. Quads and triangles share it: they differ
// only in which pixels of a row they cover.
class RowPainter {
 public:
  RowPainter(const Target& tg, const Quad& q, const Shading* shade)
      : tg_(tg), q_(q), shade_(shade), img_(q.image), tw_(img_ ? img_->width() : 1), th_(img_ ? img_->height() : 1),
        U_(pictureU(q, tw_)), V_(pictureV(q, th_)), fast_(unscaled(q) && !shade),
        dx_(fast_ ? static_cast<int>(std::floor(0.5 + U_.z + 1e-6)) : 0),
        dy_(fast_ ? static_cast<int>(std::floor(0.5 + V_.z + 1e-6)) : 0), radial_(q.fill.radial ? q.fill : Fill{}),
        // Made beforehand when drawing runs on several threads; made here otherwise.
        pm_(!img_ || fast_ ? nullptr : img_->premultipliedMade() ? img_->premultipliedMade() : img_->premultiplied()),
        upright_(img_ && !fast_ && q.map.affine && U_.y == 0 && V_.x == 0 && U_.x != 0 && V_.y != 0),
        origin_(upright_ ? pictureOrigin(q) : glm::ivec2(0)) {}

  void row(int y, int xl, int xr, std::vector<Color32>& scratch) const;

 private:
  const Target& tg_;
  const Quad& q_;
  const Shading* shade_;
  SourceImage* img_;
  int tw_, th_;
  glm::dvec3 U_, V_;
  bool fast_;
  int dx_, dy_;
  RadialTest radial_;
  const Color32* pm_;
  bool upright_;
  glm::ivec2 origin_;
};

void RowPainter::row(int y, int xl, int xr, std::vector<Color32>& scratch) const {
  const Quad& q = q_;
  const Mapping& m = q.map;
  const Fill& f = q.fill;
  const double cy = y + 0.5;
  // Samples come premultiplied, and so do plain pixels once shaded.
  auto finish = [&](int x, int n, Color32* o) {
    if (shade_) shade_->apply(o, x, n, cy);
    if (img_ || shade_)
      emitPremultiplied(tg_, y, x, n, o, q.tint, false);
    else
      emit(tg_, y, x, n, o, q.tint, false);
  };
  if (!img_ && !f.radial && !shade_) {
    emitSolid(tg_, y, xl, xr - xl, q.tint);
    return;
  }
  if (fast_) {
    const int ty = y + dy_;
    if (ty < 0 || ty >= th_) return;
    xl = std::max(xl, -dx_);
    xr = std::min(xr, tw_ - dx_);
    const Color32* packed = img_->packed(ty);
    for (const Run& r : img_->runs(ty)) {
      if (r.x0 >= xr + dx_) break;
      const int a = std::max(r.x0, xl + dx_), b = std::min(r.x1, xr + dx_);
      if (a >= b) continue;
      const Color32* from = packed + r.offset + (a - r.x0);
      if (img_->premultipliedPixels)
        emitPremultiplied(tg_, y, a - dx_, b - a, from, q.tint, r.opaque);
      else
        emit(tg_, y, a - dx_, b - a, from, q.tint, r.opaque);
    }
    return;
  }
  const int n = xr - xl;
  if (scratch.size() < static_cast<std::size_t>(n)) scratch.resize(static_cast<std::size_t>(n));
  Color32* out = scratch.data();
  if (m.affine) {
    // Every pixel's sample is counted from the row's origin, so a pixel comes out the same
    // whatever clip it is drawn in (redrawing part of a frame gives the pixels of the whole).
    const glm::dvec3 p(0.5, cy, 1);
    const std::int64_t du = std::llround(U_.x * kFixed), dv = std::llround(V_.x * kFixed);
    const std::int64_t ds = std::llround(m.S.x * kFixed), dt = std::llround(m.T.x * kFixed);
    std::int64_t u0 = std::llround(glm::dot(U_, p) * kFixed), v0 = std::llround(glm::dot(V_, p) * kFixed);
    const std::int64_t s0 = std::llround(glm::dot(m.S, p) * kFixed), t0 = std::llround(glm::dot(m.T, p) * kFixed);
    if (upright_) {
      // Counted from the picture's own first pixel, so the same picture at the same size gives
      // the same pixels wherever it stands (and a copy resampled once serves every place).
      u0 = std::llround(0.5 * U_.x * kFixed) - origin_.x * du;
      v0 = std::llround((y - origin_.y + 0.5) * V_.y * kFixed);
    }
    auto sample = [&](int a, int b) {
      Color32* o = out + (a - xl);
      if (img_)
        sampleLine(o, pm_, tw_, th_, u0 + a * du, du, v0 + a * dv, dv, b - a);
      else
        std::fill_n(o, b - a, kWhite);
      if (f.radial) {
        std::int64_t s = s0 + a * ds, t = t0 + a * dt;
        for (int x = a; x < b; ++x, s += ds, t += dt)
          if (!radial_.inside(s, t)) o[x - a] = {0, 0, 0, 0};
      }
      finish(a, b - a, o);
    };
    // A row that stays on one picture row in fixed point skips what would sample clear texels
    // only: so also a mesh's triangle that is upright but for the rounding of its float corners.
    if (img_ && dv == 0 && du > 0)
      visibleSpans(*img_, u0, du, v0, xl, xr, sample);
    else
      sample(xl, xr);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const glm::dvec3 pi(xl + i + 0.5, cy, 1);
    const double w = glm::dot(m.W, pi);
    const double s = glm::dot(m.S, pi) / w, t = glm::dot(m.T, pi) / w;
    if (f.radial && !radial_.inside(std::llround(s * kFixed), std::llround(t * kFixed))) {
      out[i] = {0, 0, 0, 0};
      continue;
    }
    if (!img_) {
      out[i] = kWhite;
      continue;
    }
    const double u = static_cast<double>(tw_) * (q.uv.x + s * q.uv.z), v = static_cast<double>(th_) * (q.uv.y + t * q.uv.w);
    out[i] = sampleAt(pm_, tw_, th_, std::llround(u * kFixed), std::llround(v * kFixed));
  }
  finish(xl, n, out);
}

IntRect targetClip(const Target& tg) {
  return {std::max(tg.clip.x0, 0), std::max(tg.clip.y0, 0), std::min(tg.clip.x1, tg.width), std::min(tg.clip.y1, tg.height)};
}

}  // namespace

void drawQuad(const Target& tg, Quad& q, std::vector<Color32>& scratch, const Quad* samples) {
  snapToPixels(q);
  const IntRect clip = targetClip(tg);
  const Fill& f = q.fill;
  if (clip.empty() || !(f.s1 > f.s0) || !(f.t1 > f.t0) || (f.radial && f.amount <= 0)) return;
  const Mapping& m = q.map;
  int y0 = clip.y0, y1 = clip.y1;
  if (m.affine) {
    // Rows between the lowest and highest corner of the visible part.
    const double det = m.S.x * m.T.y - m.S.y * m.T.x;
    if (!(std::abs(det) > 1e-300)) return;
    double lo = kInf, hi = -kInf;
    for (double s : {f.s0, f.s1})
      for (double t : {f.t0, f.t1}) {
        const double bs = s - m.S.z, bt = t - m.T.z;
        const double py = (m.S.x * bt - m.T.x * bs) / det;
        lo = std::min(lo, py);
        hi = std::max(hi, py);
      }
    y0 = std::max(y0, static_cast<int>(std::clamp(std::floor(lo), -1e9, 1e9)));
    y1 = std::min(y1, static_cast<int>(std::clamp(std::ceil(hi), -1e9, 1e9)) + 1);
  }
  const glm::dvec3 gS0 = m.S - f.s0 * m.W, gS1 = f.s1 * m.W - m.S, gT0 = m.T - f.t0 * m.W, gT1 = f.t1 * m.W - m.T;
  const glm::dvec3 gNear = m.L - m.nearClip * m.W, gFar = m.farClip * m.W - m.L;
  const RowPainter painter(tg, samples ? *samples : q, nullptr);
  for (int y = y0; y < y1; ++y) {
    const double cy = y + 0.5;
    Interval iv;
    iv.limit(gS0, cy);
    iv.limit(gS1, cy);
    iv.limit(gT0, cy);
    iv.limit(gT1, cy);
    if (!m.affine) iv.limit(m.W - glm::dvec3(0, 0, 1e-12), cy);
    if (m.depth) {
      iv.limit(gNear, cy);
      iv.limit(gFar, cy);
    }
    if (iv.empty || !(iv.hi > iv.lo)) continue;
    const int xl = std::max(clip.x0, firstPixel(iv.lo)), xr = std::min(clip.x1, firstPixel(iv.hi));
    if (xl < xr) painter.row(y, xl, xr, scratch);
  }
}

namespace {

// The affine function (x, y, 1) -> cross(b - a, p - a) of the pixel centre p.
glm::dvec3 sideOf(glm::dvec2 a, glm::dvec2 b) {
  const glm::dvec2 d = b - a;
  return {-d.y, d.x, d.y * a.x - d.x * a.y};
}

// One edge of a counter-clockwise triangle, running from a to b with the inside on its left, as
// an exact test of pixel centres. Its value comes from the two ends in a fixed order (the lower
// by x, then y, first), so the triangles either side of an edge work out the same number, each
// with its own sign; a centre right on the edge goes to the triangle whose left or top edge it is.
struct Edge {
  glm::dvec2 lo, hi;
  double sign;
  bool takesTies;

  Edge(glm::dvec2 a, glm::dvec2 b) {
    const bool ordered = a.x < b.x || (a.x == b.x && a.y < b.y);
    lo = ordered ? a : b;
    hi = ordered ? b : a;
    sign = ordered ? 1 : -1;
    takesTies = b.y < a.y || (b.y == a.y && b.x < a.x);  // a left edge runs down, a top edge left (y up)
  }
  bool inside(double x, double y) const {
    const double e = sign * ((hi.x - lo.x) * (y - lo.y) - (hi.y - lo.y) * (x - lo.x));
    return e > 0 || (e == 0 && takesTies);
  }
  // Roughly the same as a function g·p >= 0, for finding where a row crosses it.
  glm::dvec3 line() const { return sign * sideOf(lo, hi); }
};

double signedArea(const Triangle& t) {
  const glm::dvec2 u = t.corners[1] - t.corners[0], v = t.corners[2] - t.corners[0];
  return u.x * v.y - u.y * v.x;
}

bool sameColours(const Triangle& t) { return t.colours[0] == t.colours[1] && t.colours[1] == t.colours[2]; }

}  // namespace

bool triangleMapping(const Triangle& tri, const std::array<glm::dvec2, 3>& uvs, Mapping& out) {
  const double area = signedArea(tri);
  if (!(std::abs(area) > 1e-12) || !std::isfinite(area)) return false;
  const std::array<glm::dvec2, 3>& c = tri.corners;
  // Each corner's share of a pixel centre, as seen on the screen...
  const std::array<glm::dvec3, 3> share{sideOf(c[1], c[2]) / area, sideOf(c[2], c[0]) / area, sideOf(c[0], c[1]) / area};
  out = Mapping{};
  const bool affine = tri.weights[0] == tri.weights[1] && tri.weights[1] == tri.weights[2];
  out.affine = affine;
  if (!affine) out.W = glm::dvec3(0);
  for (std::size_t i = 0; i < 3; ++i) {
    // ...and, weighed by the inverse depth, in the plane the corners lie in.
    const glm::dvec3 b = affine ? share[i] : share[i] * tri.weights[i];
    out.S += uvs[i].x * b;
    out.T += uvs[i].y * b;
    if (!affine) out.W += b;
  }
  return true;
}

IntRect triangleBox(const Triangle& tri, const IntRect& clip) {
  double x0 = kInf, x1 = -kInf, y0 = kInf, y1 = -kInf;
  for (const glm::dvec2& p : tri.corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  if (!(x1 - x0 < 1e9) || !(y1 - y0 < 1e9)) return clip;
  return {std::max(clip.x0, firstPixel(x0) - 1), std::max(clip.y0, firstPixel(y0) - 1),
          std::min(clip.x1, firstPixel(x1) + 1), std::min(clip.y1, firstPixel(y1) + 1)};
}

bool triangleReadsFiltered(const Quad& q, const Triangle& tri) { return q.image && (!unscaled(q) || !sameColours(tri)); }

void drawTriangle(const Target& tg, const Quad& quad, const Triangle& tri, std::vector<Color32>& scratch) {
  const IntRect clip = targetClip(tg);
  const double area = signedArea(tri);
  if (clip.empty() || !(std::abs(area) > 1e-12) || !std::isfinite(area)) return;
  // Counter-clockwise, so that the inside is left of every edge.
  const std::array<int, 3> order = area > 0 ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{0, 2, 1};
  auto corner = [&](int i) { return tri.corners[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]; };
  const std::array<Edge, 3> edges{Edge(corner(0), corner(1)), Edge(corner(1), corner(2)), Edge(corner(2), corner(0))};
  auto covered = [&](int x, double cy) {
    const double cx = x + 0.5;
    return edges[0].inside(cx, cy) && edges[1].inside(cx, cy) && edges[2].inside(cx, cy);
  };
  // One colour at every corner is one more tint; several are weighed pixel by pixel.
  Quad q = quad;
  Shading shading;
  const bool shaded = !sameColours(tri);
  if (shaded) {
    const std::array<glm::dvec2, 3>& c = tri.corners;
    shading = Shading({sideOf(c[1], c[2]) * tri.weights[0], sideOf(c[2], c[0]) * tri.weights[1], sideOf(c[0], c[1]) * tri.weights[2]},
                      tri.colours);
  } else if (!(tri.colours[0] == kWhite)) {
    const Color32 k = tri.colours[0];
    q.tint = {mul255(q.tint.r, k.r), mul255(q.tint.g, k.g), mul255(q.tint.b, k.b), mul255(q.tint.a, k.a)};
  }
  const RowPainter painter(tg, q, shaded ? &shading : nullptr);
  const IntRect box = triangleBox(tri, clip);
  const std::array<glm::dvec3, 3> lines{edges[0].line(), edges[1].line(), edges[2].line()};
  for (int y = box.y0; y < box.y1; ++y) {
    const double cy = y + 0.5;
    Interval iv;
    for (const glm::dvec3& line : lines) iv.limit(line, cy);
    if (iv.empty) continue;
    // The crossings found by division are right to within rounding: the exact test settles the
    // pixels at either end (the set is one run, as each edge's test is monotonic along the row).
    int xl = std::clamp(firstPixel(iv.lo), clip.x0, clip.x1);
    int xr = std::clamp(firstPixel(std::max(iv.hi, iv.lo)), xl, clip.x1);
    while (xl < xr && !covered(xl, cy)) ++xl;
    while (xl > clip.x0 && covered(xl - 1, cy)) --xl;
    while (xr > xl && !covered(xr - 1, cy)) --xr;
    while (xr < clip.x1 && covered(xr, cy)) ++xr;
    if (xl < xr) painter.row(y, xl, xr, scratch);
  }
}

void drawDot(const Target& tg, const Dot& dot, std::vector<Color32>& scratch) {
  const IntRect clip = targetClip(tg);
  if (clip.empty() || !(dot.radius > 0) || dot.colour.a == 0) return;
  const double outer = dot.radius + 0.5;
  const double edge = std::max(std::clamp(dot.softness, 0.0, 1.0) * dot.radius, 1.0);
  const int y0 = std::max(clip.y0, firstPixel(dot.centre.y - outer));
  const int y1 = std::min(clip.y1, firstPixel(dot.centre.y + outer));
  for (int y = y0; y < y1; ++y) {
    const double ry = y + 0.5 - dot.centre.y;
    const double reach2 = outer * outer - ry * ry;
    if (!(reach2 > 0)) continue;
    const double reach = std::sqrt(reach2);
    const int xl = std::max(clip.x0, firstPixel(dot.centre.x - reach));
    const int xr = std::min(clip.x1, firstPixel(dot.centre.x + reach));
    if (xl >= xr) continue;
    // Pixels well inside the inner circle (a pixel of slack either side keeps rounding out of it)
    // have full cover and are blended as one colour; the rest are weighed one by one.
    int sl = xr, sr = xr;
    const double inner2 = (outer - edge) * (outer - edge) - ry * ry;
    if (outer > edge && inner2 > 0 && !tg.capture) {
      const double in = std::sqrt(inner2);
      sl = std::max(xl, firstPixel(dot.centre.x - in) + 1);
      sr = std::max(sl, std::min(xr, firstPixel(dot.centre.x + in) - 1));
    }
    // Straight onto colour pixels, one colour at the weighed alphas blends as a solid colour seen
    // through a mask of them (255 times a mask byte is the byte), with no row of pixels between.
    const bool solid = !tg.capture && !tg.cover && !tg.mask && tg.blend == BlendMode::Normal;
    auto weighed = [&](int a, int b) {
      if (a >= b) return;
      const int n = b - a;
      thread_local std::vector<std::uint8_t> alphas;
      if (alphas.size() < static_cast<std::size_t>(n)) alphas.resize(static_cast<std::size_t>(n));
      int i = 0;
#if defined(__SSE2__)
      // Two at a time in doubles, each step the scalar one's (IEEE sqrt and division are exact);
      // the rounded alpha is at least 0.5, so truncating is flooring.
      const __m128d cx = _mm_set1_pd(dot.centre.x), half = _mm_set1_pd(0.5), ry2 = _mm_set1_pd(ry * ry);
      const __m128d out = _mm_set1_pd(outer), soft = _mm_set1_pd(edge), one = _mm_set1_pd(1), zero = _mm_setzero_pd();
      const __m128d full = _mm_set1_pd(dot.colour.a);
      for (; i + 2 <= n; i += 2) {
        const __m128d at = _mm_set_pd(static_cast<double>(a + i + 1), static_cast<double>(a + i));
        const __m128d rx = _mm_sub_pd(_mm_add_pd(at, half), cx);
        const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(rx, rx), ry2));
        const __m128d cover = _mm_min_pd(_mm_max_pd(_mm_div_pd(_mm_sub_pd(out, d), soft), zero), one);
        alignas(16) std::int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(full, cover), half)));
        alphas[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k[0]);
        alphas[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(k[1]);
      }
#endif
      for (; i < n; ++i) {
        const double rx = a + i + 0.5 - dot.centre.x;
        const double cover = std::clamp((outer - std::sqrt(rx * rx + ry * ry)) / edge, 0.0, 1.0);
        alphas[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::floor(dot.colour.a * cover + 0.5));
      }
      if (solid) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(tg.width) + static_cast<std::size_t>(a);
        blendSolid(tg.pixels + at, {dot.colour.r, dot.colour.g, dot.colour.b, 255}, n, alphas.data());
        return;
      }
      if (scratch.size() < static_cast<std::size_t>(n)) scratch.resize(static_cast<std::size_t>(n));
      for (int j = 0; j < n; ++j)
        scratch[static_cast<std::size_t>(j)] = {dot.colour.r, dot.colour.g, dot.colour.b, alphas[static_cast<std::size_t>(j)]};
      emit(tg, y, a, n, scratch.data(), kWhite, false);
    };
    weighed(xl, sl);
    if (sl < sr) emitSolid(tg, y, sl, sr - sl, dot.colour);
    weighed(sr, xr);
  }
}

}  // namespace tinto::render
