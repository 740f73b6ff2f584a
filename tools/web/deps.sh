#!/usr/bin/env bash
# Builds the web page's libraries (Box2D, zlib, libspng, libogg, libvorbis, FreeType, libdeflate,
# libwebp)
# from Debian's source packages with Debian's Emscripten, as static wasm libraries in one prefix:
#
#   bash tools/web/deps.sh OUTDIR     ->  OUTDIR/prefix/{include,lib,lib/pkgconfig,lib/cmake}
#
# cmake/web_deps.cmake imports them from there. The sources come through apt from the Debian
# archive this machine already uses (its own entries of /etc/apt, read as deb-src), with a private
# apt folder under OUTDIR, so the system's apt state is left alone and no root is needed.
#
# Each library built leaves a stamp (OUTDIR/stamps/NAME) naming its Debian version and this script's
# hash; with every stamp current the script does nothing, without network. A changed script (or
# Emscripten) rebuilds everything; removing OUTDIR/stamps/NAME rebuilds NAME, with whatever version
# the archive has by then. Output goes to OUTDIR/deps.log and is shown only when a step fails; on
# success it prints one line per library built.
set -euo pipefail

# In build order: a library comes after the ones it links against.
libs=(zlib libspng libogg libvorbis freetype libdeflate libwebp box2d)
# Rebuilt whenever the library they link against is.
declare -A dependents=([zlib]="libspng freetype" [libogg]=libvorbis)

fail() {
  echo "deps.sh: $*" >&2
  exit 1
}

usage="usage: bash tools/web/deps.sh OUTDIR   (builds the web libraries into OUTDIR/prefix)"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
if [ $# -ne 1 ] || [ -z "$1" ] || [ "${1:0:1}" = - ]; then
  echo "$usage" >&2
  exit 2
fi
out=$(realpath -m "$1")
prefix=$out/prefix
stamps=$out/stamps
log=$out/deps.log
self=$(readlink -f "${BASH_SOURCE[0]}")

# What every stamp must record besides the library's version: this script and the Emscripten
# that compiled the libraries.
emscripten_version=$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null || echo unknown)
key="$(sha256sum "$self" | cut -d' ' -f1) emscripten $emscripten_version"

# Whether NAME's stamp is current.
built() {
  local line=""
  [ -f "$stamps/$1" ] && read -r line <"$stamps/$1" && [ "$line" = "$key" ]
}

all_built() {
  local lib
  for lib in "${libs[@]}"; do built "$lib" || return 1; done
}

all_built && exit 0

mkdir -p "$out" || fail "cannot create $out"
# One build at a time per OUTDIR; a second run waits, then finds the work done.
exec 9>"$out/.lock"
flock 9
all_built && exit 0

for tool in apt-get:apt dpkg-source:dpkg-dev emcc:emscripten emcmake:emscripten emmake:emscripten \
  emar:emscripten node:nodejs cmake:cmake ninja:ninja-build make:make; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "${tool%%:*} is missing (Debian package ${tool#*:})"
done

# A stamp made by another version of this script or of Emscripten: start again from nothing, so
# nothing of the older build stays in the prefix.
for lib in "${libs[@]}"; do
  if [ -f "$stamps/$lib" ] && ! built "$lib"; then
    rm -rf "$prefix" "$stamps" "$out/src"
    break
  fi
done
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$stamps" "$out/src"
: >"$log"

# Runs a command with its output added to the log; when it fails, shows that output and names what
# failed.
quietly() {
  local what=$1 status=0
  shift
  echo "\$ $*" >>"$log"
  "$@" >"$out/step.log" 2>&1 || status=$?
  cat "$out/step.log" >>"$log"
  if [ "$status" -ne 0 ]; then
    cat "$out/step.log" >&2
    rm -f "$out/step.log"
    fail "$what failed (status $status): $* (the whole log is $log)"
  fi
  rm -f "$out/step.log"
}

# --- Sources -------------------------------------------------------------------------------------

apt_dir=$out/apt
apt_opts=(-o "Dir::State::Lists=$apt_dir/lists" -o Dir::Etc::SourceList=/dev/null
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d" -o "Dir::Cache=$apt_dir/cache"
  -o Debug::NoLocking=1 -o APT::Get::Only-Source=1)
# As root apt hands downloads to the _apt user, who cannot write to our folders; download as root.
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)

# The deb-src twin of each of the machine's own Debian entries: the deb822 stanzas of
# /etc/apt/sources.list.d/debian.sources (Signed-By and the rest kept as they are) and the lines
# of /etc/apt/sources.list. Other lists there are left out.
write_sources() {
  local dir=$apt_dir/etc/sources.list.d
  rm -rf "$dir"
  mkdir -p "$dir" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk '
      function flush() {
        if (n > 0 && types ~ /(^|[ \t])deb(-src)?([ \t]|$)/ && enabled !~ /^[ \t]*(no|false)[ \t]*$/) {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) print kept[i]
          print ""
        }
        n = 0; types = ""; enabled = ""; field = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^[ \t]/ { if (field != "types" && field != "enabled") kept[++n] = $0; next }
      {
        field = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
        if (field == "types") types = value
        else if (field == "enabled") enabled = value
        else kept[++n] = $0
      }
      END { flush() }
    ' /etc/apt/sources.list.d/debian.sources >"$dir/debian-src.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[ \t]*deb\(-src\)\{0,1\}\([ \t]\)/deb-src\2/p' /etc/apt/sources.list | sort -u >"$dir/debian-src.list"
  fi
  grep -qs . "$dir"/* ||
    fail "no Debian archive entries in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
}

apt_updated=false
apt_update() {
  $apt_updated && return 0
  write_sources
  quietly "reading Debian's source lists" apt-get "${apt_opts[@]}" --error-on=any update
  apt_updated=true
}

# Fetches NAME's Debian source package and unpacks it, Debian's patches applied, into
# OUTDIR/src/NAME/tree; sets `version` and `src`.
fetch() {
  local name=$1 dl=$out/src/$1 dscs
  apt_update
  rm -rf "$dl"
  mkdir -p "$dl"
  (cd "$dl" && quietly "downloading the source of $name" apt-get "${apt_opts[@]}" source --download-only "$name")
  dscs=("$dl"/*.dsc)
  if [ ${#dscs[@]} -ne 1 ] || [ ! -f "${dscs[0]}" ]; then
    fail "apt-get source $name gave no single .dsc in $dl"
  fi
  version=$(sed -n 's/^Version: *//p' "${dscs[0]}")
  [ -n "$version" ] || fail "no Version in ${dscs[0]}"
  quietly "unpacking $name $version (with Debian's patches)" dpkg-source -x "${dscs[0]}" "$dl/tree"
  src=$dl/tree
}

# --- Builds --------------------------------------------------------------------------------------

jobs=${TINTO_JOBS:-$(nproc)}  # as many as ./tinto builds with
cflags="-O2"
# The game throws through its own calls into Box2D; the C libraries need no unwinding of their own.
cxxflags="-O2 -fexceptions"
# pkg-config sees only the prefix, never the host's .pc files.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH="" EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig

# The configure checks that run a test program (libogg's type sizes) run it with node. emcmake's
# own choice of flags adds --experimental-wasm-threads, which node 20 refuses; and this Emscripten's
# JavaScript loads its .wasm with fetch() wherever there is one, which node 18 and later have for
# URLs only, so every test program would fail without --no-experimental-fetch.
node_run="$(command -v node)"
if node --no-experimental-fetch -e 0 2>/dev/null; then node_run+=";--no-experimental-fetch"; fi

# Configures, builds and installs a CMake project from SRC in BUILD with the given settings.
cmake_build() {
  local name=$1 build=$out/src/$1/build
  shift
  quietly "configuring $name" emcmake cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$node_run" "$@"
  quietly "building $name" cmake --build "$build" -j "$jobs"
  quietly "installing $name" cmake --install "$build"
}

# Compiles C files of SRC (one emcc for all: its start-up is most of the time) and archives them as
# LIB, with the flags of the array cc_args.
compile_c() {
  local name=$1 lib=$2 obj=$out/src/$1/obj
  shift 2
  rm -rf "$obj"
  mkdir -p "$obj"
  (cd "$obj" && quietly "compiling $name" emcc $cflags "${cc_args[@]}" -c "${@/#/$src/}")
  rm -f "$lib"
  quietly "archiving $name" emar rcs "$lib" "$obj"/*.o
}

build_zlib() {
  # Its configure takes emcc for a compiler without vsnprintf (and falls back to vsprintf), and its
  # CMake file wants win32/zlib1.rc, which Debian's tarball leaves out; the sources are plain C.
  local files=(adler32.c crc32.c deflate.c infback.c inffast.c inflate.c inftrees.c trees.c zutil.c
    compress.c uncompr.c gzclose.c gzlib.c gzread.c gzwrite.c)
  cc_args=(-DHAVE_UNISTD_H -DHAVE_STDARG_H -DHAVE_HIDDEN)
  compile_c zlib "$prefix/lib/libz.a" "${files[@]}"
  install -m644 "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  local zversion
  zversion=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${exec_prefix}/lib|" \
    -e "s|@sharedlibdir@|\${libdir}|; s|@includedir@|\${prefix}/include|; s|@VERSION@|$zversion|" \
    "$src/zlib.pc.in" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_libspng() {
  # One C file; its CMake file cannot build the static library alone. It is built as Debian's
  # meson build names it (spng.pc, -lspng).
  cc_args=(-I"$prefix/include")
  compile_c libspng "$prefix/lib/libspng.a" spng/spng.c
  install -m644 "$src/spng/spng.h" "$prefix/include/"
  local v
  v=$(sed -n "s/^ *version *: *'\([0-9.]*\)'.*/\1/p" "$src/meson.build" | head -n1)
  cat >"$prefix/lib/pkgconfig/spng.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: spng
Description: PNG decoding and encoding library
Version: ${v:-0}
Requires.private: zlib
Libs: -L\${libdir} -lspng
Libs.private: -lm
Cflags: -I\${includedir}
EOF
}

build_libogg() {
  cmake_build libogg -DINSTALL_DOCS=OFF
}

build_libvorbis() {
  cmake_build libvorbis -DOGG_ROOT="$prefix"
}

build_freetype() {
  # With the zlib above: without it FreeType compiles in its own copy of zlib's inflate, with the
  # same global names, and a program linking both zlib (through libspng) and FreeType then fails
  # on duplicate symbols.
  cmake_build freetype -DFT_REQUIRE_ZLIB=TRUE -DZLIB_ROOT="$prefix" -DFT_DISABLE_BZIP2=TRUE \
    -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
}

build_libdeflate() {
  # Its Makefile, for the static library only (the programs and the shared library are not for wasm).
  quietly "building libdeflate" emmake make -C "$src" -j "$jobs" libdeflate.a CC=emcc AR=emar \
    CFLAGS="$cflags"
  install -m644 "$src/libdeflate.a" "$prefix/lib/"
  install -m644 "$src/libdeflate.h" "$prefix/include/"
  local v
  v=$(sed -n 's/#define LIBDEFLATE_VERSION_STRING.*"\(.*\)"/\1/p' "$src/libdeflate.h")
  sed -e "s|@PREFIX@|$prefix|; s|@INCDIR@|$prefix/include|; s|@LIBDIR@|$prefix/lib|; s|@VERSION@|$v|" \
    "$src/libdeflate.pc.in" >"$prefix/lib/pkgconfig/libdeflate.pc"
}

build_libwebp() {
  # The library alone (the game decodes; the art tools encode with the desktop's cwebp), in plain C:
  # no threads (the page decodes on its one thread) and no SSE paths translated to wasm.
  cmake_build libwebp -DWEBP_ENABLE_SIMD=OFF -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF \
    -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_BUILD_WEBP_JS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
}

build_box2d() {
  cmake_build box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
}

for lib in "${libs[@]}"; do
  built "$lib" && continue
  echo "== $lib" >>"$log"
  start=$EPOCHREALTIME
  fetch "$lib"
  fetched=$EPOCHREALTIME
  "build_$lib"
  rm -rf "$out/src/$lib"
  printf '%s\n%s\n' "$key" "$version" >"$stamps/$lib"
  for dependent in ${dependents[$lib]:-}; do rm -f "$stamps/$dependent"; done
  awk -v lib="$lib" -v version="$version" -v start="$start" -v fetched="$fetched" -v end="$EPOCHREALTIME" \
    'BEGIN { printf "deps.sh: built %s %s in %.1f s (fetched in %.1f s)\n", lib, version, end - fetched, fetched - start }'
done
