// Fuzzes WebP decoding: any bytes are a texture of the header's size or one error naming the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/texture.h"
#include "engine/io/image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  const auto texture = tinto::decodeWebp(bytes, "fuzz.webp");
  if (!texture) {
    if (texture.error().rfind("fuzz.webp: ", 0) != 0) std::abort();
    return 0;
  }
  const tinto::Texture& t = **texture;
  if (t.width() < 1 || t.height() < 1 || t.width() > tinto::kMaxImageSide || t.height() > tinto::kMaxImageSide ||
      t.pixels().size() != static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()))
    std::abort();
  return 0;
}
