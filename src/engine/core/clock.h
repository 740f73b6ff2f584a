// Virtual time. The engine never reads the OS clock: the caller hands each frame its time, and all
// timing is kept in integer ticks so that the same input gives the same frames, bit for bit.
// 720000 ticks a second divides evenly by the frame rates and steps we use (1/60, 1/120, 1/144,
// 0.02, 0.001), so frames and fixed steps never drift against each other.
#pragma once

#include <cmath>
#include <cstdint>

namespace tinto {

using Ticks = std::int64_t;
inline constexpr Ticks kTicksPerSecond = 720000;
inline constexpr Ticks kFixedStepTicks = kTicksPerSecond / 50;  // 0.02 s

/// Seconds to ticks, rounded to the nearest tick (0.3f, which is slightly above 0.3, is 216000).
inline Ticks toTicks(double seconds) { return static_cast<Ticks>(std::llround(seconds * kTicksPerSecond)); }
/// Ticks to seconds.
inline double toSeconds(Ticks t) { return static_cast<double>(t) / kTicksPerSecond; }

}  // namespace tinto
