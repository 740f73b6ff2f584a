// What is wrong with a JSON text that does not parse, in our words and with its place: "not valid
// JSON at line 3, column 14" or "a number too large at line 1, column 11 (\"1e400\")". The parse
// that failed keeps no place for every kind of fault (a number out of range has none), so the text
// is read once more for it, only when it has failed.
#pragma once

#include <string>
#include <string_view>

namespace tinto {

/// The first fault of `text` as JSON and where it is; "" when it parses.
std::string jsonFault(std::string_view text);

}  // namespace tinto
