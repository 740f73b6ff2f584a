#!/usr/bin/env bash
# The headless front-end: no window library among the libraries it loads, and it runs the game
# (a scene dumped, exit status 0) where none is installed.
#   headless_test.sh PATH/TO/tinto_headless ASSETS OUT
set -euo pipefail

bin=${1:?usage: headless_test.sh PATH/TO/tinto_headless ASSETS OUT}
assets=${2:?usage: headless_test.sh PATH/TO/tinto_headless ASSETS OUT}
out=${3:?usage: headless_test.sh PATH/TO/tinto_headless ASSETS OUT}

fail() { echo "headless_test: FAIL: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
if ldd "$bin" | grep -i sdl >&2; then fail "$bin loads a window library"; fi
status=0
"$bin" run --headless --assets "$assets" --data-dir "$out/data" --seconds 0.5 --dump "0.5:$out/dump.json" \
  >"$out/out.txt" 2>"$out/err.txt" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$out/err.txt")"
grep -q '"objects"' "$out/dump.json" || fail "no dump of the scene in $out/dump.json"
echo "headless_test: OK"
