// Fuzzes font reading: any bytes are refused with an error naming the font, or give a font that
// measures and draws text into a bitmap without touching memory outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/text/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto font = tinto::Font::fromBytes(std::vector<unsigned char>(data, data + size), "fuzz.ttf");
  if (!font) {
    if (font.error().rfind("fuzz.ttf: ", 0) != 0) std::abort();
    return 0;
  }
  const tinto::Font& f = **font;
  (void)f.capHeight(30);
  (void)f.lineHeight(30);
  tinto::CoverageBitmap out;
  out.resize(48, 24);
  f.draw(out, "Hi \xC3\xA9 7%\nWo", 18, {-4, -4, 40, 30}, tinto::TextAlign::Center);
  f.draw(out, "Ag", 300, {0, 0, 48, 24}, tinto::TextAlign::Right);
  return 0;
}
