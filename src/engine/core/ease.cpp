/*
 * Maps linear progress to eased progress with one switch over closed-form curves, and turns a
 * curve into its name and back. evaluateEase settles NaN and both ends first, so the curves only
 * see t strictly between 0 and 1 and need not hit their end values exactly themselves. The two
 * name functions share a table indexed by the enumerator's value, so that table and the enum must
 * change together.
 */
#include "engine/core/ease.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "engine/core/maths.h"

namespace tinto {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;          // the usual overshoot, about 10%
constexpr float kBackInOut = kBack * 1.525f;
constexpr float kElasticPeriod = 0.3f;
// 0.45 in units of u = 2t - 1, so one swing takes 0.225 of t.
constexpr float kElasticPeriodInOut = kElasticPeriod * 1.5f;  // the in-out curve spans two halves

constexpr std::array<const char*, 31> kNames = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
};
// Checks the count only; two swapped names would still compile and select the wrong curve.
static_assert(kNames.size() == static_cast<std::size_t>(Ease::InOutBounce) + 1);

// Plain repeated multiplication; n must be at least 1.
float power(float t, int n) {
  float r = t;
  for (int i = 1; i < n; ++i) r *= t;
  return r;
}

// The three shapes of every polynomial family, from the "in" curve alone.
float inPow(float t, int n) { return power(t, n); }
// The "in" curve turned about (0.5, 0.5): for n = 2, t = 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
float outPow(float t, int n) { return 1.0f - power(1.0f - t, n); }
float inOutPow(float t, int n) {
  return t < 0.5f ? 0.5f * power(2.0f * t, n) : 1.0f - 0.5f * power(2.0f - 2.0f * t, n);
}

// Four arcs of one parabola. Each shift moves t to the lowest point of its arc, and because n
// equals d * d the arcs meet at exactly height 1: at t = 2 / d the second gives 0.25 + 0.75.
float outBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The quarter-period shift s puts the sine at -1 when t reaches 1, so the leading minus makes the
// curve arrive at 1.
float inElastic(float t) {
  const float s = kElasticPeriod / 4.0f;
  const float u = t - 1.0f;
  return -math::exp2(10.0f * u) * math::sin((u - s) * 2.0f * kPi / kElasticPeriod);
}

float outElastic(float t) {
  const float s = kElasticPeriod / 4.0f;
  return math::exp2(-10.0f * t) * math::sin((t - s) * 2.0f * kPi / kElasticPeriod) + 1.0f;
}

// Both branches give 0.5 at u = 0, where the wave is -1, so the halves join without a jump.
float inOutElastic(float t) {
  const float s = kElasticPeriodInOut / 4.0f;
  const float u = 2.0f * t - 1.0f;
  const float wave = math::sin((u - s) * 2.0f * kPi / kElasticPeriodInOut);
  if (u < 0.0f) return -0.5f * math::exp2(10.0f * u) * wave;
  return 0.5f * math::exp2(-10.0f * u) * wave + 1.0f;
}

}  // namespace

float evaluateEase(Ease ease, float t) {
  // Written so that NaN also lands on the start value.
  if (!(t > 0.0f)) return 0.0f;
  // Several formulas stop just short of 1: OutExpo would give 1 - 1/1024 here.
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0f - math::cos(t * kPi / 2.0f);
    case Ease::OutSine: return math::sin(t * kPi / 2.0f);
    case Ease::InOutSine: return -0.5f * (math::cos(kPi * t) - 1.0f);
    case Ease::InQuad: return inPow(t, 2);
    case Ease::OutQuad: return outPow(t, 2);
    case Ease::InOutQuad: return inOutPow(t, 2);
    case Ease::InCubic: return inPow(t, 3);
    case Ease::OutCubic: return outPow(t, 3);
    case Ease::InOutCubic: return inOutPow(t, 3);
    case Ease::InQuart: return inPow(t, 4);
    case Ease::OutQuart: return outPow(t, 4);
    case Ease::InOutQuart: return inOutPow(t, 4);
    case Ease::InQuint: return inPow(t, 5);
    case Ease::OutQuint: return outPow(t, 5);
    case Ease::InOutQuint: return inOutPow(t, 5);
    case Ease::InExpo: return math::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo: return 1.0f - math::exp2(-10.0f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * math::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * math::exp2(10.0f - 20.0f * t);
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
      return t < 0.5f ? 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t))
                      : 0.5f * (std::sqrt(1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t)) + 1.0f);
    // Negative until t is about 0.63 (t = 0.5 gives about -0.088), so callers must accept results
    // outside [0, 1].
    case Ease::InBack: return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return u * u * ((kBack + 1.0f) * u + kBack) + 1.0f;
    }
    case Ease::InOutBack: {
      const float u = 2.0f * t;
      if (u < 1.0f) return 0.5f * (u * u * ((kBackInOut + 1.0f) * u - kBackInOut));
      const float v = u - 2.0f;
      return 0.5f * (v * v * ((kBackInOut + 1.0f) * v + kBackInOut) + 2.0f);
    }
    case Ease::InElastic: return inElastic(t);
    case Ease::OutElastic: return outElastic(t);
    case Ease::InOutElastic: return inOutElastic(t);
    case Ease::InBounce: return 1.0f - outBounce(1.0f - t);
    case Ease::OutBounce: return outBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? 0.5f * (1.0f - outBounce(1.0f - 2.0f * t)) : 0.5f * (outBounce(2.0f * t - 1.0f) + 1.0f);
  }
  // Reached only by a value that is no enumerator, which then eases linearly.
  return t;
}

std::optional<Ease> easeFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i]) return static_cast<Ease>(i);
  }
  return std::nullopt;
}

const char* easeName(Ease ease) {
  // A negative value wraps to a huge index, so it also falls back to "Linear".
  const auto i = static_cast<std::size_t>(ease);
  return i < kNames.size() ? kNames[i] : "Linear";
}

}  // namespace tinto
