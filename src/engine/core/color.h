// Colours: `Color` is four floats in [0, 1] with straight (not premultiplied) alpha, as graphics and
// tweens use them; `Color32` is one stored pixel of a texture, RGBA8.
#pragma once

#include <cstdint>

namespace tinto {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace tinto
