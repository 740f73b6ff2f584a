// The one translation unit that compiles the bodies of the stb headers. On the desktop that is the
// image encoder alone: decoding is left to libraries made for damaged input (image_io.cpp,
// font_freetype.cpp), and the encoder only ever sees our own pixels. The web build, which has no
// such libraries, reads its own packaged pictures and font with stb's decoders too.
// The build includes them as system headers, which already silences their warnings; the pragmas
// keep this file clean when it is compiled some other way.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if !TINTO_DECODERS
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_TRUETYPE_IMPLEMENTATION
#endif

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
#pragma GCC diagnostic pop
