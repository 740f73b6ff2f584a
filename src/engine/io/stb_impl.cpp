// The one translation unit that compiles the body of stb's image encoder, which only ever sees our
// own pixels: pictures, fonts and sounds are read by libraries made for damaged input
// (image_io.cpp, font_freetype.cpp, audio.cpp).
// The build includes it as a system header, which already silences its warnings; the pragmas keep
// this file clean when it is compiled some other way.
#define STB_IMAGE_WRITE_IMPLEMENTATION

// PNGs are compressed by libdeflate, on rows left unfiltered: the encoder's search for the best
// filter of each row then its own deflate took most of the time of a screenshot or a kept picture,
// and on the game's flat-coloured pictures libdeflate packs unfiltered rows smaller than filtered
// ones (a 1920x1080 finish screen: 210 ms and 1.06 MB before, 90 ms and 0.97 MB so; a kept
// 1024x768 page: 60 ms before, 10 ms so). libspng's encoder, on zlib, takes half as long again for
// the same size.
#include <libdeflate.h>

#include <cstdlib>

namespace {
unsigned char* compressWithLibdeflate(unsigned char* data, int size, int* outSize, int /*quality*/) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  if (compressor == nullptr) return nullptr;
  const std::size_t room = libdeflate_zlib_compress_bound(compressor, static_cast<std::size_t>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(room));  // the encoder frees it with free()
  const std::size_t written =
      out == nullptr ? 0 : libdeflate_zlib_compress(compressor, data, static_cast<std::size_t>(size), out, room);
  libdeflate_free_compressor(compressor);
  if (written == 0) {
    std::free(out);
    return nullptr;
  }
  *outSize = static_cast<int>(written);
  return out;
}
}  // namespace
#define STBIW_ZLIB_COMPRESS compressWithLibdeflate

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {
// Set once, before main, and never again: the encoder reads it on every image.
[[maybe_unused]] const bool kUnfilteredRows = [] {
  stbi_write_force_png_filter = 0;
  return true;
}();
}  // namespace
