/*
 * One pass picks the last listed key at or before t and the first listed after it, so keys must be
 * in ascending time order.
 */
#include "engine/core/keys.h"

namespace tinto {

std::vector<float> sampleKeys(const nlohmann::json& keys, float t, std::size_t width) {
  std::vector<float> before, after;
  float tb = 0, ta = 0;
  if (!keys.is_array()) return before;
  for (const auto& k : keys) {
    if (!k.is_array() || k.size() < 2 || !k[0].is_number()) continue;
    const std::size_t w = width ? width : k.size() - 1;
    if (k.size() < w + 1) continue;
    std::vector<float> v;
    for (std::size_t i = 1; i <= w; ++i) v.push_back(k[i].is_number() ? k[i].get<float>() : 0.0f);
    const float kt = k[0].get<float>();
    if (kt <= t) {
      before = std::move(v);
      tb = kt;
    } else if (after.empty()) {
      after = std::move(v);
      ta = kt;
    }
  }
  if (before.empty()) return after;
  // Width 0 lets keys differ in length; the earlier is then held, as after[i] could overrun.
  if (after.empty() || after.size() != before.size() || ta <= tb) return before;
  // Keys [1, 10] and [3, 20] at t = 1.5 give u = 0.25, hence 12.5.
  const float u = (t - tb) / (ta - tb);
  for (std::size_t i = 0; i < before.size(); ++i) before[i] += (after[i] - before[i]) * u;
  return before;
}

}  // namespace tinto
