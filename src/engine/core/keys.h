// Keyframes as data: a list of [time, value...] keys. Sampling is linear between the keys around a
// time, holding the first value before the first key and the last after the last. The animation
// player and the skeletal runtime both key their values this way.
#pragma once

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace tinto {

/// The keyed value at `t`, `width` numbers wide (0: as wide as the keys are); empty without keys.
/// Keys that are not [time, numbers...] of that width are skipped.
std::vector<float> sampleKeys(const nlohmann::json& keys, float t, std::size_t width = 0);

}  // namespace tinto
