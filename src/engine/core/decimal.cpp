/*
 * Turns floats and doubles into the shortest decimal that reads back as the same value, and reads
 * doubles and whole numbers from text. Where the standard library defines __cpp_lib_to_chars, the
 * conversions use to_chars and from_chars; otherwise they forward to the C library versions below,
 * which are compiled either way. Text read as a whole number goes through readDouble when it is
 * not a plain int.
 */
#include "engine/core/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace tinto {

#if defined(__cpp_lib_to_chars)

// Goes through text: 0.1f prints as "0.1" and comes back as the double 0.1, where a plain widening
// would give 0.10000000149.
double shortestDecimal(float f) {
  char buf[32];
  const auto printed = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  const auto parsed = std::from_chars(buf, printed.ptr, d);
  // The range test must precede the cast, since converting a double beyond float's range is
  // undefined. Infinity and NaN fail it and are widened instead.
  const bool exact = printed.ec == std::errc() && parsed.ec == std::errc() &&
                     std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()) && static_cast<float>(d) == f;
  return exact ? d : static_cast<double>(f);
}

std::string shortestText(double d) {
  char buf[32];
  const auto printed = std::to_chars(buf, buf + sizeof buf, d);
  // to_chars writes no terminating null, so the end pointer sets the length.
  return std::string(buf, printed.ptr);
}

std::from_chars_result readDouble(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}

#else

std::string shortestText(double d) { return shortestTextByCLibrary(d); }

double shortestDecimal(float f) { return shortestDecimalByCLibrary(f); }

std::from_chars_result readDouble(const char* first, const char* last, double& value) {
  return readDoubleByCLibrary(first, last, value);
}

#endif

double shortestDecimalByCLibrary(float f) {
  if (!std::isfinite(f)) return static_cast<double>(f);
  // Nine significant digits always name a float again; the first precision that does is the shortest.
  char buf[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
    const double d = std::strtod(buf, nullptr);
    // A decimal beyond the largest float would be read back as infinity elsewhere: not one of these.
    if (std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()) && static_cast<float>(d) == f) return d;
  }
  // The largest float ends here: 3.4028235e+38 and 3.40282347e+38 both lie above it.
  return static_cast<double>(f);
}

std::string shortestTextByCLibrary(double d) {
  char buf[40];
  if (!std::isfinite(d)) {
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
  }
  // Seventeen significant digits always name a double again; the first precision that does is
  // the shortest.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

std::from_chars_result readDoubleByCLibrary(const char* first, const char* last, double& value) {
  // strtod takes more than from_chars does: blanks and '+' are refused first, and "0x..." is only
  // the number 0 followed by other text.
  std::string text(first, last);
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const char* digits = text.c_str() + sign;
  const bool decimal = (*digits >= '0' && *digits <= '9') || *digits == '.' || *digits == 'i' || *digits == 'I' ||
                       *digits == 'n' || *digits == 'N';
  if (!decimal) return {first, std::errc::invalid_argument};
  // "-0x1F" is cut to "-0", so the end pointer stops at the 'x'.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) text.resize(sign + 1);
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(s, &end);
  if (end == s) return {first, std::errc::invalid_argument};
  // strtod ran on a null-terminated copy, so its offset is carried back to the caller's range.
  const char* ptr = first + (end - s);
  if (errno == ERANGE) return {ptr, std::errc::result_out_of_range};
  value = d;
  return {ptr, std::errc()};
}

std::optional<int> wholeNumber(double d) {
  // The range is checked before the cast, which would be undefined outside int: 3.0 gives 3, while
  // 3.5 and 2147483648 give nothing.
  if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
      d > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(d);
}

std::optional<int> wholeNumber(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  if (begin == end) return std::nullopt;
  int i = 0;
  if (auto [p, ec] = std::from_chars(begin, end, i); ec == std::errc() && p == end) return i;
  double d = 0;
  // "1.0" stops the int parse at the point but is read here as 1; "12abc" leaves text over in both
  // and is refused.
  if (auto [p, ec] = readDouble(begin, end, d); ec == std::errc() && p == end) return wholeNumber(d);
  return std::nullopt;
}

}  // namespace tinto
