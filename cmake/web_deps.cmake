# The web build's libraries: Box2D, libdeflate, libwebp, libspng and FreeType (both with zlib), libvorbisfile
# (with libvorbis and libogg), static wasm libraries that tools/web/deps.sh builds from Debian's
# source packages into one prefix. TINTO_WEB_DEPS names that prefix (the script's OUTDIR/prefix).
# They are imported under the names the desktop build finds them by, so the targets that link them
# are the same in both builds.
include_guard(GLOBAL)

set(TINTO_WEB_DEPS "" CACHE PATH "The prefix tools/web/deps.sh built the web libraries into (OUTDIR/prefix)")
if(NOT TINTO_WEB_DEPS)
  message(FATAL_ERROR "TINTO_WEB_DEPS is not set: build the web libraries with "
    "`bash tools/web/deps.sh OUTDIR` and configure with -DTINTO_WEB_DEPS=OUTDIR/prefix")
endif()
cmake_path(ABSOLUTE_PATH TINTO_WEB_DEPS NORMALIZE OUTPUT_VARIABLE tinto_web_deps)

# Every file taken from the prefix goes through here, so a prefix the script has not finished
# stops the configure on the first file missing.
function(tinto_web_deps_file var relative)
  set(file ${tinto_web_deps}/${relative})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The web libraries' prefix TINTO_WEB_DEPS=${TINTO_WEB_DEPS} has no ${relative} "
      "(${file}); build it with `bash tools/web/deps.sh OUTDIR` (TINTO_WEB_DEPS=OUTDIR/prefix)")
  endif()
  set(${var} ${file} PARENT_SCOPE)
endfunction()

# tinto_web_deps_import(TARGET ARCHIVE [INCLUDE_DIR DIR] [HEADERS HEADER...] [LINKS ARCHIVE...]):
# TARGET is lib/ARCHIVE of the prefix, with the prefix's include (or DIR under the prefix) as a
# system include directory, where each HEADER must be; LINKS are the archives it needs after it.
function(tinto_web_deps_import target archive)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "INCLUDE_DIR" "HEADERS;LINKS")
  tinto_web_deps_file(location lib/${archive})
  set(include_relative include)
  if(arg_INCLUDE_DIR)
    set(include_relative ${arg_INCLUDE_DIR})
  endif()
  tinto_web_deps_file(include_dir ${include_relative})
  foreach(header IN LISTS arg_HEADERS)
    tinto_web_deps_file(unused ${include_relative}/${header})
  endforeach()
  set(links)
  foreach(link IN LISTS arg_LINKS)
    tinto_web_deps_file(link_location lib/${link})
    list(APPEND links ${link_location})
  endforeach()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${location}
    INTERFACE_INCLUDE_DIRECTORIES ${include_dir}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${include_dir}
    INTERFACE_LINK_LIBRARIES "${links}")
endfunction()

tinto_web_deps_import(box2d::box2d libbox2d.a HEADERS box2d/box2d.h)
tinto_web_deps_import(PkgConfig::DEFLATE libdeflate.a HEADERS libdeflate.h)
tinto_web_deps_import(PkgConfig::SPNG libspng.a HEADERS spng.h zlib.h LINKS libz.a)
tinto_web_deps_import(PkgConfig::FREETYPE libfreetype.a INCLUDE_DIR include/freetype2
  HEADERS ft2build.h freetype/freetype.h LINKS libz.a)
tinto_web_deps_import(PkgConfig::VORBISFILE libvorbisfile.a
  HEADERS vorbis/vorbisfile.h vorbis/codec.h ogg/ogg.h LINKS libvorbis.a libogg.a)
tinto_web_deps_import(PkgConfig::WEBP libwebp.a HEADERS webp/decode.h webp/encode.h)
