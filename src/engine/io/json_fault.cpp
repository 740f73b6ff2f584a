/*
 * Finds where a JSON text breaks by running the library's event parser over it with a handler that
 * accepts every value and builds nothing. The handler notes the byte position, the last token and
 * whether a number overflowed. The position is then turned into a line and a column for the
 * message.
 */
#include "engine/io/json_fault.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/printable.h"

namespace tinto {

namespace {

// Reads the text through and keeps only the first fault's place and kind.
struct FaultFinder {
  using json = nlohmann::json;
  bool failed = false;
  bool tooLarge = false;
  std::size_t at = 0;
  std::string token;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
    failed = true;
    // The library reports an overflowing number as out_of_range and a syntax fault as another
    // type, so the exception's type tells them apart.
    tooLarge = dynamic_cast<const json::out_of_range*>(&ex) != nullptr;
    at = position;
    token = lastToken;
    return false;
  }
};

}  // namespace

std::string jsonFault(std::string_view text) {
  FaultFinder finder;
  nlohmann::json::sax_parse(text, &finder);
  if (!finder.failed) return "";
  if (finder.at >= text.size() && !finder.tooLarge) return "not valid JSON: the text ends too soon";
  // The byte at fault (for a number, where it begins), counted from 1 as editors show it.
  const std::size_t end = std::min(finder.at, text.size());
  // The position counts bytes already read, so it lies past the fault. In "[1, 1e400]" it is 9;
  // less the token's 5 bytes that is offset 4, column 5.
  const std::size_t first = end - std::min(end, finder.tooLarge ? finder.token.size() : std::size_t{1});
  // Offset 0 is handled apart because subtracting 1 would wrap round and search the whole text.
  const std::size_t lineStart = first == 0 ? std::string_view::npos : text.rfind('\n', first - 1);
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first), '\n');
  const std::size_t column = lineStart == std::string_view::npos ? first + 1 : first - lineStart;
  const std::string place = " at line " + std::to_string(line) + ", column " + std::to_string(column);
  if (finder.tooLarge) return "a number too large" + place + " (\"" + printable(finder.token, 40) + "\")";
  return "not valid JSON" + place;
}

}  // namespace tinto
