// Floats in text files. A float is written as the shortest decimal that reads back as the same
// float (0.1f is written 0.1, not 0.10000000149011612), so stored files and records show the
// values the game used. Numbers are read without the locale, so "1.5" means the same everywhere.
// The C++ libraries of the desktop convert floating point with <charconv>; the web toolchain's has
// only the integer conversions, so there the C library does it, held to the same rules.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace tinto {

/// The double whose shortest decimal form names `f`; `f` itself when no shorter form survives.
double shortestDecimal(float f);

/// The shortest text that reads back as the same double: 0.99, 5, 0.30000000000000004.
std::string shortestText(double d);

/// Reads a double from [first, last) exactly as std::from_chars does: no blanks, no leading '+',
/// no hexadecimal; `ptr` is where the number ended, `ec` out of range for a value too large.
std::from_chars_result readDouble(const char* first, const char* last, double& value);

/// `d` when it is a whole number an int holds (4.0 is 4); nothing for 4.5, infinity or NaN.
std::optional<int> wholeNumber(double d);
/// The whole number that decimal text names, blanks around it allowed: "4", "-2", " 4.0 ".
std::optional<int> wholeNumber(std::string_view text);

// The same two through the C library, as the web build has them; built everywhere, so that tests
// hold them to the <charconv> answers.
double shortestDecimalByCLibrary(float f);
std::string shortestTextByCLibrary(double d);
std::from_chars_result readDoubleByCLibrary(const char* first, const char* last, double& value);

}  // namespace tinto
