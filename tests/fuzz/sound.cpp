// Fuzzes sound decoding: any bytes are a mono sound at the mix rate within the length limit, or one
// error saying what is wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sound = tinto::Audio::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!sound) {
    if (sound.error().empty()) std::abort();
    return 0;
  }
  if (!*sound || (*sound)->samples.size() > tinto::Audio::kMaxSamples) std::abort();
  for (const float s : (*sound)->samples)
    if (!(s >= -1.0f && s <= 1.0f)) std::abort();
  return 0;
}
