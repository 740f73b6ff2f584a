// Fuzzes the input script parser: any text is a list of events or one error naming the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/io/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto events = tinto::parseInputScript(text, "fuzz.txt");
  if (!events && events.error().rfind("fuzz.txt", 0) != 0) std::abort();  // every fault names the file
  return 0;
}
