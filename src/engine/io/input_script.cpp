/*
 * Turns the text of a script into events sorted by time. The file's text goes through a loop that
 * cuts it into lines, trims them and hands each to the size parser or the event parser. Those
 * return nothing on failure and leave the reason in a string, to which the loop adds the file
 * name, line number and line before giving up. Coordinates are fitted to the screen last, once
 * every line has been accepted. Until then the code works on views into the caller's text, which
 * must stay alive during the parse.
 */
#include "engine/io/input_script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/core/decimal.h"
#include "engine/core/printable.h"
#include "engine/io/file_read.h"

namespace tinto {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A whole-field number, or a reason it is not one. from_chars ignores the locale, so "1.5" means
// the same everywhere.
std::optional<double> parseNumber(std::string_view field, std::string& why) {
  std::string_view digits = field;
  // A plus sign is dropped here, so "+5" reads as 5. "+-5" keeps its plus, or it would pass as -5.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = readDouble(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    why = "is out of range";
    return std::nullopt;
  }
  // Reading must also have used the whole field: "12px" stops after 12 and is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    why = "is not a number";
    return std::nullopt;
  }
  // A NaN must not reach an event's time: it compares false with everything, which would get past
  // the negative check and break the ordering the sort relies on.
  if (!std::isfinite(value)) {
    why = "is not finite";
    return std::nullopt;
  }
  return value;
}

// One non-blank, non-comment line; `line` is already trimmed.
std::optional<InputEvent> parseLine(std::string_view line, int lineNumber, std::string& error) {
  std::string_view rest = line;
  const std::string_view timeField = nextField(rest);
  const std::string_view kindField = nextField(rest);

  InputEvent event;
  event.line = lineNumber;
  if (kindField == "down") {
    event.kind = InputEvent::Kind::Down;
  } else if (kindField == "move") {
    event.kind = InputEvent::Kind::Move;
  } else if (kindField == "up") {
    event.kind = InputEvent::Kind::Up;
  } else if (kindField == "tap") {
    event.kind = InputEvent::Kind::Tap;
  } else if (kindField.empty()) {
    error = "missing event kind (down, move, up or tap)";
    return std::nullopt;
  } else {
    error = "unknown event kind \"" + printable(kindField) + "\" (expected down, move, up or tap)";
    return std::nullopt;
  }

  std::string why;
  const auto time = parseNumber(timeField, why);
  if (!time) {
    error = "time \"" + printable(timeField) + "\" " + why;
    return std::nullopt;
  }
  if (*time < 0) {
    error = "negative time " + printable(timeField);
    return std::nullopt;
  }
  event.time = *time == 0 ? 0.0 : *time;  // folds -0 into 0

  if (event.kind == InputEvent::Kind::Tap) {
    if (rest.empty()) {
      error = "tap needs a path";
      return std::nullopt;
    }
    // What is left after two fields is already trimmed, and blanks inside it stay: "2 tap
    // Menu/Play Button" gives "Menu/Play Button".
    event.path = std::string(rest);
    return event;
  }

  const std::string_view xField = nextField(rest);
  const std::string_view yField = nextField(rest);
  // An exhausted line yields empty fields, so testing the second coordinate catches a missing
  // first one too.
  if (yField.empty()) {
    error = "missing coordinates: expected \"T " + std::string(kindField) + " X Y\"";
    return std::nullopt;
  }
  if (!rest.empty()) {
    error = "extra field \"" + printable(nextField(rest)) + "\" after \"T " + std::string(kindField) + " X Y\"";
    return std::nullopt;
  }
  constexpr auto kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
  const std::pair<std::string_view, float*> coords[] = {{xField, &event.x}, {yField, &event.y}};
  for (const auto& [field, out] : coords) {
    auto value = parseNumber(field, why);
    // Checked before the cast, since converting a double beyond float's range is undefined: 1e39
    // is a fine double but too large for a float.
    if (value && std::fabs(*value) > kFloatMax) {
      value.reset();
      why = "is out of range";
    }
    if (!value) {
      error = "coordinate \"" + printable(field) + "\" " + why;
      return std::nullopt;
    }
    *out = static_cast<float>(*value);
  }
  return event;
}

// `size WxH`: the screen the script's pixels belong to.
std::optional<glm::vec2> parseSize(std::string_view rest, std::string& error) {
  // Splits at the first x: "1920x1080" gives "1920" and "1080". Nothing is trimmed around it, so
  // "1920 x 1080" fails as a number. The reason in `why` is dropped, as one message covers every
  // fault.
  const std::size_t x = rest.find('x');
  std::string why;
  const auto w = x == std::string_view::npos ? std::nullopt : parseNumber(rest.substr(0, x), why);
  const auto h = x == std::string_view::npos ? std::nullopt : parseNumber(rest.substr(x + 1), why);
  if (!w || !h || *w < 1 || *h < 1 || *w > 65536 || *h > 65536) {
    error = "size \"" + printable(rest) + "\" is not WIDTHxHEIGHT in pixels (1 to 65536 each)";
    return std::nullopt;
  }
  return glm::vec2(static_cast<float>(*w), static_cast<float>(*h));
}

}  // namespace

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Expects `rest` without leading blanks; with one, the field comes back empty, just as at the end
// of the line.
std::string_view nextField(std::string_view& rest) {
  std::size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  const std::string_view field = rest.substr(0, end);
  rest = trimBlanks(rest.substr(end));
  return field;
}

Result<std::vector<InputEvent>> parseInputScript(std::string_view text, const std::string& fileName,
                                                 glm::vec2 screen) {
  std::vector<InputEvent> events;
  std::optional<glm::vec2> size;
  text = withoutByteOrderMark(text);
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n');
    const std::string_view raw = text.substr(0, newline);
    // With no newline left the text becomes empty and the loop ends. A newline at the very end
    // starts no further line.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);

    const std::string_view line = trimBlanks(raw);
    if (line.empty() || line.front() == '#') continue;
    std::string error;
    // The word must stand alone: "sizes 3" goes on to the event parser. A bare "size" is taken
    // here and refused for its empty dimensions.
    if (line.starts_with("size") && (line.size() == 4 || isBlank(line[4]))) {
      std::string_view rest = trimBlanks(line.substr(4));
      if (size) error = "a second size line";
      else if (!events.empty()) error = "the size line must come before the first event";
      else size = parseSize(rest, error);
      if (!error.empty())
        return Error{fileName + ":" + std::to_string(lineNumber) + ": " + error + " (got \"" + printable(line) + "\")"};
      continue;
    }
    auto event = parseLine(line, lineNumber, error);
    if (!event)
      return Error{fileName + ":" + std::to_string(lineNumber) + ": " + error + " (got \"" + printable(line) + "\")"};
    events.push_back(std::move(*event));
  }
  // Stability matters for a down and an up at the same time: swapped, the press would never be
  // released.
  std::stable_sort(events.begin(), events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
  // The default screen of 0 x 0 turns fitting off, and equal sizes skip it so that coordinates
  // keep their exact values.
  if (size && screen.x > 0 && screen.y > 0 && *size != screen) {
    // The smaller ratio keeps the whole scripted screen visible. From 800x600 to 1920x1080 it is
    // min(2.4, 1.8) = 1.8, so the corner 0,0 lands at 960 - 400 * 1.8 = 240 across and 540 - 300 *
    // 1.8 = 0 up.
    const float k = std::min(screen.x / size->x, screen.y / size->y);
    for (InputEvent& e : events) {
      e.x = screen.x * 0.5f + (e.x - size->x * 0.5f) * k;
      e.y = screen.y * 0.5f + (e.y - size->y * 0.5f) * k;
    }
  }
  return events;
}

Result<std::vector<InputEvent>> readInputScript(const std::filesystem::path& file, glm::vec2 screen) {
  auto text = readRegularFile(file, readLimit::kInputScript);
  if (!text) return Error{text.error()};
  // Events hold their own copies of tap paths, so the file's text may go when this returns.
  return parseInputScript(*text, file.string(), screen);
}

}  // namespace tinto
