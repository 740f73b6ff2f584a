// The scripted input of the headless runner: a text file of timed pointer events, so a test can
// drive a whole game session without a person at the screen. One event a line:
//   T down X Y | T move X Y | T up X Y   (T seconds >= 0; X Y screen pixels, origin bottom-left)
//   T tap PATH                            (PATH: the rest of the line, may hold spaces and slashes)
// Blank lines and lines starting with `#` are skipped, and so is a UTF-8 byte-order mark at the
// start. A line `size WxH` before the first event says the pixels are those of a WxH screen: on a
// screen of another size they are fitted into it as the page is (the aspect kept, centred), so one
// script plays on every screen. A bad line stops parsing with one message that names the file, the line number and the
// line, echoed through printable() (printable.h): cut short and with control bytes escaped.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/result.h"

namespace tinto {

struct InputEvent {
  enum class Kind { Down, Move, Up, Tap };
  double time = 0;
  Kind kind = Kind::Down;
  float x = 0, y = 0;   // pointer events only
  std::string path;     // taps only
  int line = 0;         // 1-based line in the file, for messages
};

/// Parses the text of an input file, events sorted by time (ties keep file order); `fileName` only
/// names the file in error messages. With `screen` given, a script that states its size is fitted
/// into that screen.
Result<std::vector<InputEvent>> parseInputScript(std::string_view text, const std::string& fileName,
                                                 glm::vec2 screen = {0, 0});
/// Reads and parses a file (error naming the file when it cannot be read).
Result<std::vector<InputEvent>> readInputScript(const std::filesystem::path& file, glm::vec2 screen = {0, 0});

/// What the input scripts and the session recordings read their lines with: `s` without the
/// blanks (space, tab, CR, VT, FF) at its ends, and the first field of `rest` (trimmed at the
/// front) split off, `rest` keeping what follows, trimmed.
std::string_view trimBlanks(std::string_view s);
std::string_view nextField(std::string_view& rest);

}  // namespace tinto
