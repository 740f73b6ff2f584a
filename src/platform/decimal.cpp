/*
 * Goes through text: prints the float, parses the digits as a double and keeps that double only if
 * it narrows back to the same float.
 */
#include "platform/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tinto {

double shortestDecimal(float f) {
  char buf[32];
  const auto printed = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  const auto parsed = std::from_chars(buf, printed.ptr, d);
  // The range test must precede the cast, since narrowing an out-of-range double is undefined;
  // infinity and NaN fail it too.
  const bool exact = printed.ec == std::errc() && parsed.ec == std::errc() &&
                     std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()) && static_cast<float>(d) == f;
  return exact ? d : static_cast<double>(f);
}

}  // namespace tinto
