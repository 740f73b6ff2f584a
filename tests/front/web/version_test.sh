#!/usr/bin/env bash
# The service worker's version as the web build writes it: the placeholder is replaced by 16 hex
# digits; the same files give the same version, a change to any one of them another, and so does a
# file added; the .gz made from a file counts for nothing of its own.
#   version_test.sh CMAKE SOURCE_DIR WORK_DIR
set -euo pipefail
cmake=${1:?usage: version_test.sh CMAKE SOURCE_DIR WORK_DIR} src=${2:?} work=${3:?}
rm -rf "$work" && mkdir -p "$work/page"
files=(index.html page.0123abcd.js tinto.89abcdef.js tinto-0.00112233.wasm base-0.44556677.pack manifest.webmanifest
       favicon.png icon-192.png icon-512.png icon-maskable-512.png)
for f in "${files[@]}"; do echo "$f" > "$work/page/$f"; done
version() {
  "$cmake" -DPAGE="$work/page" -DSOURCE="$src/web/sw.js" -P "$src/cmake/web_version.cmake"
  grep -o '^const version = "[^"]*";' "$work/page/sw.js" | cut -d'"' -f2
}
fail() { echo "version_test: FAIL: $*" >&2; exit 1; }
first=$(version)
[[ $first =~ ^[0-9a-f]{16}$ ]] || fail "the version is not 16 hex digits: '$first'"
grep -q '@TINTO_VERSION@' "$work/page/sw.js" && fail "the placeholder is left in sw.js"
[ "$(version)" = "$first" ] || fail "the same files gave another version"
for f in "${files[@]}"; do
  cp "$work/page/$f" "$work/kept"
  echo changed >> "$work/page/$f"
  [ "$(version)" != "$first" ] || fail "a change to $f kept the version $first"
  mv "$work/kept" "$work/page/$f"
done
[ "$(version)" = "$first" ] || fail "the files put back gave another version"
echo more > "$work/page/level-1-0.8899aabb.pack"
[ "$(version)" != "$first" ] || fail "a file added kept the version $first"
rm "$work/page/level-1-0.8899aabb.pack"
echo zipped > "$work/page/tinto-0.00112233.wasm.gz"
[ "$(version)" = "$first" ] || fail "a .gz beside a file changed the version"
rm "$work/page/index.html"
if "$cmake" -DPAGE="$work/page" -DSOURCE="$src/web/sw.js" -P "$src/cmake/web_version.cmake" 2>/dev/null; then
  fail "a page without index.html got a version"
fi
echo "version_test: passed ($first)"
