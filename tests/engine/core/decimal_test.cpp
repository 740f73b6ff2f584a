// The C library's conversions (the web build's) against <charconv>'s (the desktop's): the same
// text must read as the same number and stop at the same place, and floats must be written the
// same, or a file saved on one would read differently on the other.
#include "engine/core/decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tinto {
namespace {

TEST(Decimal, TheCLibraryReadsTextAsCharconvDoes) {
  const char* cases[] = {"1.5",   "-0",    "0.1",   "1e3",    "-.5e-2", "5.",     ".5",   "007",
                         "1.5abc", "1e",   "1e+",   " 1",     "+1",     "0x10",   "-0x1", "abc",
                         "",       "-",    ".",     "1e400",  "-1e400", "inf",    "-infinity", "nan",
                         "1,5",    "2.5 "};
  for (const std::string text : cases) {
    SCOPED_TRACE("\"" + text + "\"");
    double a = 42, b = 42;
    const auto std = std::from_chars(text.data(), text.data() + text.size(), a);
    const auto ours = readDoubleByCLibrary(text.data(), text.data() + text.size(), b);
    EXPECT_EQ(ours.ec, std.ec);
    EXPECT_EQ(ours.ptr - text.data(), std.ptr - text.data());
    if (std::isnan(a)) EXPECT_TRUE(std::isnan(b));
    else EXPECT_EQ(b, a);
    EXPECT_EQ(std::signbit(b), std::signbit(a));
  }
}

TEST(Decimal, TheCLibraryWritesTheSameShortestFloats) {
  const float cases[] = {0.1f, -2.5f, 1.0f / 3.0f, 16777216.0f, 1e-30f, 0.0f, -0.0f, 123456.789f,
                         std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity()};
  for (const float f : cases) {
    SCOPED_TRACE(f);
    EXPECT_EQ(shortestDecimalByCLibrary(f), shortestDecimal(f));
    EXPECT_EQ(std::signbit(shortestDecimalByCLibrary(f)), std::signbit(f));
  }
  EXPECT_EQ(shortestDecimalByCLibrary(0.1f), 0.1);  // the point of it: not 0.10000000149011612
}

TEST(Decimal, DoublesAreWrittenAsTheShortestTextThatReadsBackByEitherLibrary) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.99, "0.99"}, {5, "5"}, {1.25, "1.25"}, {0.1 + 0.2, "0.30000000000000004"}, {-4.5, "-4.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortestText(c.value), c.text);
    EXPECT_EQ(shortestTextByCLibrary(c.value), c.text);
  }
  for (const double d : {1e300, 1.0 / 3.0, 123456789.125, 2.2250738585072014e-308}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(std::strtod(shortestTextByCLibrary(d).c_str(), nullptr), d);
    EXPECT_EQ(std::strtod(shortestText(d).c_str(), nullptr), d);
  }
}

}  // namespace
}  // namespace tinto
