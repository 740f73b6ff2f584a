// The elementary functions of maths.h. Every step is an IEEE addition, multiplication, division or
// square root, or exact integer arithmetic, so any compiler for any target computes the same bits.
// This file is compiled without contraction (-ffp-contract=off): a fused multiply-add would break
// the exact error terms below, and it is on some targets and not on others.
//
// Single precision: the argument is reduced in double precision and the series summed in double
// precision, a relative error of a few 2^-53, so the one rounding to float is nearly always the
// correct one and always within one unit. Double precision: the same steps in double-double
// arithmetic (a value hi + lo, about 106 bits), rounded once at the end.
//
// sin, cos and tan reduce x to r = x - n pi/2 with |r| <= pi/4. Up to 2^20 a float argument takes
// pi/2 in three parts (Cody and Waite); any other argument is reduced exactly, as an integer
// product of its mantissa with the bits of 2/pi that matter for its exponent (Payne and Hanek).
// On the reduced argument the Taylor series are short: |r|^30/30! < 2^-120. atan takes its
// argument to [0, 1], then to u = (t - c)/(1 + tc) with c = i/8 nearest t, |u| <= 1/16, and
// atan t = atan c + atan u. The coefficients and constants were computed with 2000-bit arithmetic.
#include "engine/core/maths.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tinto::math {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr double kInf = std::numeric_limits<double>::infinity();

// std::bit_cast, which the web build's C++ library does not have yet.
u64 bitsOf(double x) {
  u64 u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
double fromBits(u64 u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

bool isNan(double x) { return x != x; }
bool isInf(double x) { return x == kInf || x == -kInf; }
double absolute(double x) { return fromBits(bitsOf(x) & ~(u64{1} << 63)); }
double withSignOf(double x, double s) {
  return fromBits((bitsOf(x) & ~(u64{1} << 63)) | (bitsOf(s) & (u64{1} << 63)));
}
/// 2^k for -1022 <= k <= 1023.
double twoTo(int k) { return fromBits(static_cast<u64>(k + 1023) << 52); }
/// The integer nearest v (ties to even), for |v| < 2^51.
double nearest(double v) {
  constexpr double kMagic = 0x1.8p52;
  return (v + kMagic) - kMagic;
}

// --- Double-double arithmetic ---------------------------------------------------------------

struct DD {
  double hi = 0, lo = 0;
};

DD quickTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}
DD twoSum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
DD split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}
DD twoProd(double a, double b) {
  const double p = a * b;
  const DD x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}
DD operator+(DD x, DD y) {
  DD s = twoSum(x.hi, y.hi);
  const DD t = twoSum(x.lo, y.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}
DD operator-(DD x) { return {-x.hi, -x.lo}; }
DD operator-(DD x, DD y) { return x + -y; }
DD operator*(DD x, DD y) {
  DD p = twoProd(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return quickTwoSum(p.hi, p.lo);
}
DD operator*(DD x, double y) {
  DD p = twoProd(x.hi, y);
  p.lo += x.lo * y;
  return quickTwoSum(p.hi, p.lo);
}
DD operator/(DD x, DD y) {
  const double q1 = x.hi / y.hi;
  DD r = x - y * q1;
  const double q2 = r.hi / y.hi;
  r = r - y * q2;
  const double q3 = r.hi / y.hi;
  return DD(quickTwoSum(q1, q2)) + DD{q3, 0};
}
/// a / b as a double-double (both finite, b != 0, the quotient not far below 2^-900).
DD divide(double a, double b) {
  const double q = a / b;
  const DD p = twoProd(q, b);
  return quickTwoSum(q, ((a - p.hi) - p.lo) / b);
}

// --- Constants --------------------------------------------------------------------------------

constexpr DD kPiOver2{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DD kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr DD kPiOver4{0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};
// pi/2 in three parts; n * the first two is exact for n < 2^20.
constexpr double kPiOver2Part1 = 0x1.921fb54400000p+0, kPiOver2Part2 = 0x1.0b4611a600000p-34,
                 kPiOver2Part3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// The bits of 2/pi after the point, 32 to a word, the first word first: enough for the largest
// exponent of a double with 288 bits to spare.
constexpr u32 kTwoOverPiBits[] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a,
    0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
    0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf,
    0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
    0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d, 0xa9e39161, 0x5ee61b08,
};

// 1/k! for k = 0..29, as double-doubles.
constexpr DD kInverseFactorial[] = {
    {1, 0},
    {1, 0},
    {0x1.0000000000000p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

// 1/(2k+1) for k = 0..14.
constexpr DD kInverseOdd[] = {
    {1, 0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},
    {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
};

// atan(i/8) for i = 0..8.
constexpr DD kAtanOfEighths[] = {
    {0, 0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

constexpr double kLn2 = 0x1.62e42fefa39efp-1, kLog2e = 0x1.71547652b82fep+0;
// ln 2 in two parts; n * the first is exact for |n| < 2^20.
constexpr double kLn2Part1 = 0x1.62e42fef00000p-1, kLn2Part2 = 0x1.473de6af278edp-34;

// --- Argument reduction -----------------------------------------------------------------------

/// x = n pi/2 + r, |r| <= pi/4 (a little more at worst), for x >= 0 finite.
struct Reduced {
  int quadrant = 0;  // n mod 4
  DD r;
};

/// The exact reduction of any finite x > pi/4.
Reduced reduceExactly(double x) {
  const u64 bits = bitsOf(x);
  const u64 mantissa = (bits & ((u64{1} << 52) - 1)) | (u64{1} << 52);
  const int e = static_cast<int>(bits >> 52) - 1075;  // x = mantissa * 2^e
  // Bit i of 2/pi (weight 2^-i) times x weighs mantissa * 2^(e-i): a multiple of 4 when i <= e-2,
  // which leaves sin and cos alone. The words from the one holding bit max(1, e-1) on.
  constexpr int kWords = 9;
  const int first = e - 1 > 1 ? (e - 2) / 32 : 0;
  u32 v[kWords];  // least significant first
  for (int j = 0; j < kWords; ++j) v[j] = kTwoOverPiBits[first + kWords - 1 - j];
  // p = mantissa * v, exactly; its lowest `point` bits are the fraction of x * 2/pi.
  constexpr int kLimbs = kWords + 2;
  u32 p[kLimbs] = {};
  const u32 m[2] = {static_cast<u32>(mantissa), static_cast<u32>(mantissa >> 32)};
  for (int a = 0; a < 2; ++a) {
    u64 carry = 0;
    for (int j = 0; j < kWords; ++j) {
      const u64 t = static_cast<u64>(m[a]) * v[j] + p[a + j] + carry;
      p[a + j] = static_cast<u32>(t);
      carry = t >> 32;
    }
    p[a + kWords] = static_cast<u32>(carry);
  }
  const int point = 32 * (first + kWords) - e;  // 255 <= point <= 341
  const auto bit = [&](int i) { return i >= 0 && i < 32 * kLimbs ? (p[i / 32] >> (i % 32)) & 1 : 0u; };
  int quadrant = static_cast<int>(bit(point) | (bit(point + 1) << 1));
  // Round to the nearest quadrant: a fraction of one half or more is taken as one less than 1.
  const bool up = bit(point - 1) != 0;
  if (up) {
    quadrant = (quadrant + 1) & 3;
    u64 borrow = 0;  // p's fraction becomes 2^point - fraction
    for (int i = 0; i < kLimbs; ++i) {
      const u64 t = u64{0} - p[i] - borrow;
      p[i] = static_cast<u32>(t);
      borrow = (t >> 32) & 1;
    }
  }
  int top = point - 1;
  while (top >= 0 && bit(top) == 0) --top;
  if (top < 0) return {quadrant, {}};
  // The fraction's first 128 bits from its leading one down.
  const auto limb = [&](int i) -> u64 { return i >= 0 && i < kLimbs ? p[i] : 0; };
  const auto bitsFrom = [&](int from) {  // bits from - 63 .. from
    const int lowest = from - 63;
    const int q = lowest >= 0 ? lowest / 32 : -((31 - lowest) / 32);
    const int shift = lowest - 32 * q;
    const u64 low64 = limb(q) | (limb(q + 1) << 32);
    return shift == 0 ? low64 : (low64 >> shift) | (limb(q + 2) << (64 - shift));
  };
  const u64 high = bitsFrom(top), low = bitsFrom(top - 64);
  const double fHi = static_cast<double>(high >> 11) * twoTo(top - 52 - point);
  const double fLo = static_cast<double>(((high & 0x7ff) << 53) | (low >> 11)) * twoTo(top - 116 - point);
  DD f = quickTwoSum(fHi, fLo);
  if (up) f = -f;
  return {quadrant, f * kPiOver2};
}

Reduced reduce(double x) {
  if (x <= kPiOver4.hi) return {0, {x, 0}};
  return reduceExactly(x);
}

/// v rounded to float, infinite past the largest float.
float toFloat(double v) {
  constexpr float kInfF = std::numeric_limits<float>::infinity();
  if (absolute(v) >= 0x1.ffffffp127) return v > 0 ? kInfF : -kInfF;
  return static_cast<float>(v);
}

/// The reduction of a float argument x >= 0, to double precision.
struct ReducedF {
  int quadrant = 0;
  double r = 0;
};

ReducedF reduceF(double x) {
  if (x <= kPiOver4.hi) return {0, x};
  if (x < 0x1p20) {
    const double n = nearest(x * kTwoOverPi);
    return {static_cast<int>(n) & 3, ((x - n * kPiOver2Part1) - n * kPiOver2Part2) - n * kPiOver2Part3};
  }
  const Reduced r = reduceExactly(x);
  return {r.quadrant, r.r.hi};
}

// --- Series -----------------------------------------------------------------------------------

// Double precision, |r| <= pi/4: sin to r^17, cos to r^18 (the next terms < 2^-60).
// The term of r^k has the sign (-1)^(k/2) in both.
double termSign(int k) { return (k / 2) % 2 ? -1.0 : 1.0; }
double sinSeries(double r) {
  const double z = r * r;
  double s = 0;
  for (int k = 17; k >= 3; k -= 2) s = s * z + termSign(k) * kInverseFactorial[k].hi;
  return r + r * z * s;
}
double cosSeries(double r) {
  const double z = r * r;
  double s = 0;
  for (int k = 18; k >= 4; k -= 2) s = s * z + termSign(k) * kInverseFactorial[k].hi;
  return (1 - 0.5 * z) + z * z * s;
}

// Double-double, |r| <= pi/4: to r^29 and r^28.
DD sinSeries(DD r) {
  const DD z = r * r;
  DD s = kInverseFactorial[29];
  for (int k = 27; k >= 1; k -= 2) s = s * -z + kInverseFactorial[k];
  return s * r;
}
DD cosSeries(DD r) {
  const DD z = r * r;
  DD s = kInverseFactorial[28];
  for (int k = 26; k >= 0; k -= 2) s = s * -z + kInverseFactorial[k];
  return s;
}

/// atan t for 0 <= t <= 1, double precision.
double atanUnit(double t) {
  const int i = static_cast<int>(nearest(t * 8));
  const double c = i * 0.125;
  const double u = (t - c) / (1 + t * c), z = u * u;
  double s = 0;  // to u^15
  for (int k = 7; k >= 1; --k) s = s * z + (k % 2 ? -kInverseOdd[k].hi : kInverseOdd[k].hi);
  return kAtanOfEighths[i].hi + (kAtanOfEighths[i].lo + (u + u * z * s));
}

/// atan t for 0 <= t <= 1, double-double.
DD atanUnit(DD t) {
  if (t.hi < 0x1p-28) return t;  // atan t = t (1 - t^2/3 ...): the rest is below 2^-57 t
  const int i = static_cast<int>(nearest(t.hi * 8));
  const double c = i * 0.125;
  const DD u = (t - DD{c, 0}) / (DD{1, 0} + t * c), z = u * u;
  DD s = kInverseOdd[14];
  for (int k = 13; k >= 0; --k) s = s * -z + kInverseOdd[k];
  return kAtanOfEighths[i] + s * u;
}

/// e^r for |r| <= 0.35 (ln 2 / 2), double precision: to r^16.
double expSeries(double r) {
  double s = kInverseFactorial[16].hi;
  for (int k = 15; k >= 0; --k) s = s * r + kInverseFactorial[k].hi;
  return s;
}

// --- atan2 ------------------------------------------------------------------------------------

/// atan2 with C99's special values; `unit` is atan on [0, 1] of the quotient of its arguments (the
/// smaller over the larger), as a double-double.
template <class Unit>
double atan2With(double y, double x, Unit unit) {
  if (isNan(x) || isNan(y)) return x + y;
  const double a = absolute(y), b = absolute(x);
  const bool left = bitsOf(x) >> 63;  // x < 0 or x = -0
  DD angle;
  if (a == 0) {
    angle = left ? kPi : DD{};
  } else if (isInf(a) || isInf(b)) {
    if (isInf(a) && isInf(b)) angle = left ? kPi - kPiOver4 : kPiOver4;
    else if (isInf(a)) angle = kPiOver2;
    else angle = left ? kPi : DD{};
  } else if (b == 0) {
    angle = kPiOver2;
  } else {
    angle = a <= b ? unit(a, b) : kPiOver2 - unit(b, a);
    if (left) angle = kPi - angle;
  }
  return withSignOf(angle.hi, y);
}

}  // namespace

// --- Single precision -------------------------------------------------------------------------

float sin(float x) {
  const double d = static_cast<double>(x);
  if (isNan(d) || isInf(d)) return x - x;
  const ReducedF red = reduceF(absolute(d));
  double s = red.quadrant & 1 ? cosSeries(red.r) : sinSeries(red.r);
  if (red.quadrant & 2) s = -s;
  return static_cast<float>(withSignOf(1, d) * s);
}

float cos(float x) {
  const double d = static_cast<double>(x);
  if (isNan(d) || isInf(d)) return x - x;
  const ReducedF red = reduceF(absolute(d));
  double c = red.quadrant & 1 ? sinSeries(red.r) : cosSeries(red.r);
  if ((red.quadrant + 1) & 2) c = -c;
  return static_cast<float>(c);
}

float tan(float x) {
  const double d = static_cast<double>(x);
  if (isNan(d) || isInf(d)) return x - x;
  const ReducedF red = reduceF(absolute(d));
  const double s = sinSeries(red.r), c = cosSeries(red.r);
  const double t = red.quadrant & 1 ? -c / s : s / c;
  return static_cast<float>(withSignOf(1, d) * t);
}

DD atanOfQuotient(double a, double b) { return {atanUnit(a / b), 0}; }

float atan2(float y, float x) {
  return static_cast<float>(atan2With(static_cast<double>(y), static_cast<double>(x), atanOfQuotient));
}

float acos(float x) {
  const double d = static_cast<double>(x);
  if (isNan(d)) return x;
  if (absolute(d) > 1) return std::numeric_limits<float>::quiet_NaN();
  // acos x = atan2(sqrt(1 - x^2), x), with 1 - x^2 as (1 - x)(1 + x).
  const double s = std::sqrt((1 - d) * (1 + d));
  return static_cast<float>(atan2With(s, d, atanOfQuotient));
}

float exp(float x) {
  const double d = static_cast<double>(x);
  if (isNan(d)) return x;
  if (d > 129) return std::numeric_limits<float>::infinity();
  if (d < -105) return 0;
  const double n = nearest(d * kLog2e);
  const double r = (d - n * kLn2Part1) - n * kLn2Part2;
  return toFloat(expSeries(r) * twoTo(static_cast<int>(n)));
}

float exp2(float x) {
  const double d = static_cast<double>(x);
  if (isNan(d)) return x;
  if (d > 129) return std::numeric_limits<float>::infinity();
  if (d < -151) return 0;
  const double n = nearest(d);
  return toFloat(expSeries((d - n) * kLn2) * twoTo(static_cast<int>(n)));
}

// --- Double precision -------------------------------------------------------------------------

double sin(double x) {
  if (isNan(x) || isInf(x)) return x - x;
  const double a = absolute(x);
  if (a < 0x1p-27) return x;  // sin x = x (1 - x^2/6 ...): the rest is below half a unit
  const Reduced red = reduce(a);
  DD s = red.quadrant & 1 ? cosSeries(red.r) : sinSeries(red.r);
  if (red.quadrant & 2) s = -s;
  return withSignOf(1, x) * s.hi;
}

double cos(double x) {
  if (isNan(x) || isInf(x)) return x - x;
  const double a = absolute(x);
  if (a < 0x1p-27) return 1;
  const Reduced red = reduce(a);
  DD c = red.quadrant & 1 ? sinSeries(red.r) : cosSeries(red.r);
  if ((red.quadrant + 1) & 2) c = -c;
  return c.hi;
}

double tan(double x) {
  if (isNan(x) || isInf(x)) return x - x;
  const double a = absolute(x);
  if (a < 0x1p-27) return x;
  const Reduced red = reduce(a);
  const DD s = sinSeries(red.r), c = cosSeries(red.r);
  const DD t = red.quadrant & 1 ? -(c / s) : s / c;
  return withSignOf(1, x) * t.hi;
}

double atan2(double y, double x) {
  return atan2With(y, x, [](double a, double b) {
    const double q = a / b;
    // Below 2^-28, atan q = q to the last bit; and the quotient's error term may underflow.
    return q < 0x1p-28 ? DD{q, 0} : atanUnit(divide(a, b));
  });
}

double hypot(double x, double y) {
  if (isInf(x) || isInf(y)) return kInf;
  if (isNan(x) || isNan(y)) return x + y;
  double a = absolute(x), b = absolute(y);
  if (a < b) std::swap(a, b);
  if (b == 0) return a;
  const int ea = static_cast<int>(bitsOf(a) >> 52), eb = static_cast<int>(bitsOf(b) >> 52);
  if (ea - eb > 30) return a;  // a sqrt(1 + (b/a)^2) = a (1 + 2^-62 ...)
  // Both scaled near 1 (subnormal ones first lifted by 2^600), the sum of squares in double-double,
  // its square root refined once by Newton's step, scaled back.
  int scale = 0;
  if (ea == 0 || eb == 0) {
    a *= 0x1p600;
    b *= 0x1p600;
    scale = -600;
  }
  const int k = static_cast<int>(bitsOf(a) >> 52) - 1023;
  a = a * twoTo(-(k / 2)) * twoTo(-(k - k / 2));
  b = b * twoTo(-(k / 2)) * twoTo(-(k - k / 2));
  const DD sum = twoProd(a, a) + twoProd(b, b);
  const double s = std::sqrt(sum.hi);
  const DD square = twoProd(s, s);
  const double root = s + ((sum.hi - square.hi) - square.lo + sum.lo) / (2 * s);
  const int back = k + scale;
  // Back in two steps, so neither factor leaves the range of 2^k.
  return root * twoTo(back / 2) * twoTo(back - back / 2);
}

glm::quat angleAxis(float radians, const glm::vec3& axis) {
  const float half = radians * 0.5f;
  return glm::quat(cos(half), axis * sin(half));
}

}  // namespace tinto::math

// --- The C library's names --------------------------------------------------------------------
// glibc declares its functions noexcept to C++; musl does not.
#ifdef __GLIBC__
#define TINTO_LIBM_NOEXCEPT noexcept
#else
#define TINTO_LIBM_NOEXCEPT
#endif

extern "C" {
double sin(double x) TINTO_LIBM_NOEXCEPT { return tinto::math::sin(x); }
double cos(double x) TINTO_LIBM_NOEXCEPT { return tinto::math::cos(x); }
void sincos(double x, double* s, double* c) TINTO_LIBM_NOEXCEPT {
  *s = tinto::math::sin(x);
  *c = tinto::math::cos(x);
}
double tan(double x) TINTO_LIBM_NOEXCEPT { return tinto::math::tan(x); }
double atan2(double y, double x) TINTO_LIBM_NOEXCEPT { return tinto::math::atan2(y, x); }
double hypot(double x, double y) TINTO_LIBM_NOEXCEPT { return tinto::math::hypot(x, y); }
float sinf(float x) TINTO_LIBM_NOEXCEPT { return tinto::math::sin(x); }
float cosf(float x) TINTO_LIBM_NOEXCEPT { return tinto::math::cos(x); }
void sincosf(float x, float* s, float* c) TINTO_LIBM_NOEXCEPT {
  *s = tinto::math::sin(x);
  *c = tinto::math::cos(x);
}
float tanf(float x) TINTO_LIBM_NOEXCEPT { return tinto::math::tan(x); }
float atan2f(float y, float x) TINTO_LIBM_NOEXCEPT { return tinto::math::atan2(y, x); }
float acosf(float x) TINTO_LIBM_NOEXCEPT { return tinto::math::acos(x); }
float expf(float x) TINTO_LIBM_NOEXCEPT { return tinto::math::exp(x); }
float exp2f(float x) TINTO_LIBM_NOEXCEPT { return tinto::math::exp2(x); }
}
