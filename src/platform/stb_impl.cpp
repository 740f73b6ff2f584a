// The one translation unit that compiles the bodies of the stb headers. On the desktop that is the
// image encoder and the Vorbis decoder, which read only our own pixels and the game's own sounds:
// pictures and fonts are read by libraries made for damaged input (image_io.cpp,
// font_freetype.cpp). The web build, which has no such libraries, reads its own packaged pictures
// and font with stb's decoders too.
// The build includes them as system headers, which already silences their warnings; the pragmas
// keep this file clean when it is compiled some other way.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if !TINTO_DECODERS
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_TRUETYPE_IMPLEMENTATION
#endif
#define STB_VORBIS_NO_STDIO  // sounds are decoded from memory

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
#if !TINTO_DECODERS
#include <stb_image.h>
#include <stb_truetype.h>
#endif
#include <stb_vorbis.h>
#pragma GCC diagnostic pop
