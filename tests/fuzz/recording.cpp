// Fuzzes the recording parser (`run --headless --replay`): any text is a session whose length stays
// within a day, or one error naming the file and its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/runner/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto recording = tinto::parseRecording(text, "fuzz.txt", "0.1.0");
  if (!recording) {
    if (recording.error().rfind("fuzz.txt:", 0) != 0) std::abort();  // every fault names the file and line
    return 0;
  }
  if (recording->length() < 0 || recording->length() > 86400 * tinto::kTicksPerSecond) std::abort();
  return 0;
}
