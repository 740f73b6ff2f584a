// How a drawn pixel combines with the one below it. Source-over is the default everywhere; the
// others serve light and shadow: multiply darkens what is below by the source colour (a shadow
// on paper), add brightens it (a beam of light). Every mode works on the source premultiplied by
// its alpha, so a half-clear pixel has half the effect, and the alpha channel composes as
// source-over in all of them.
#pragma once

#include <cstdint>

namespace tinto {

enum class BlendMode : std::uint8_t {
  Normal,    // source-over
  Multiply,  // out = d * (1 - a + s): white leaves d as it is, opaque black makes it black
  Additive,  // out = d + s, clamped to full
};

}  // namespace tinto
