// Pixels in tests: a colour from ints, the plain source-over blend, and failure messages that show
// pixels as numbers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/color.h"
#include "engine/render/render.h"

namespace tinto {

// Found by argument lookup when a pixel comparison fails.
inline void PrintTo(const Color32& c, std::ostream* os) {
  *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace testing {

inline Color32 px(int r, int g, int b, int a = 255) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
}

// Source-over of a straight colour, written out plainly with ordinary division.
inline Color32 expectedOver(Color32 d, Color32 s) {
  auto ch = [&](int sv, int dv) { return (sv * s.a + dv * (255 - s.a) + 127) / 255; };
  return px(ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), ch(255, d.a));
}

// Where two frames first differ ("" when they do not).
inline std::string firstDifference(const Framebuffer& a, const Framebuffer& b) {
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!(a.at(x, y) == b.at(x, y)))
        return "at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + ::testing::PrintToString(a.at(x, y)) +
               " against " + ::testing::PrintToString(b.at(x, y));
  return "";
}

}  // namespace testing
}  // namespace tinto
