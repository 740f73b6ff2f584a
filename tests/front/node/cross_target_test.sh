#!/usr/bin/env bash
# The desktop build and the web build play the same input the same, bit for bit: each plays the
# colouring game (level 1 rubbed by a script, then the scripted player through the first level to
# its finish panel's sparkles) and the catch game (scene 4, by its script, for 10 s) through the
# runner, the web build's under node; the dumps must be the same bytes and the screenshots the
# same pixels (compared decoded: the two builds' PNG encoders differ).
#   cross_target_test.sh DESKTOP_TINTO NODE_TINTO_JS OUT
# Status 77 (skipped), saying what is missing, without the node build, node or ImageMagick's
# compare; with TINTO_REQUIRE_WEB=1 in the environment a missing one fails the test instead.
set -euo pipefail
desktop=${1:?usage: cross_target_test.sh DESKTOP_TINTO NODE_TINTO_JS OUT}
web=${2:?usage: cross_target_test.sh DESKTOP_TINTO NODE_TINTO_JS OUT}
out=${3:?usage: cross_target_test.sh DESKTOP_TINTO NODE_TINTO_JS OUT}
root=$(readlink -f "$(dirname "$(readlink -f "$0")")/../../..")

missing=()
[ -f "$web" ] && [ -f "${web%.js}.wasm" ] || missing+=("the web build's runner $web (./tinto build web)")
command -v node >/dev/null || missing+=("node")
command -v compare >/dev/null || missing+=("ImageMagick's compare (apt-get install imagemagick)")
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${TINTO_REQUIRE_WEB:-}" = 1 ]; then
    printf 'cross_target_test: FAIL: missing %s (TINTO_REQUIRE_WEB=1)\n' "${missing[@]}" >&2
    exit 1
  fi
  printf 'cross_target_test: skipped: missing %s\n' "${missing[@]}"
  exit 77
fi

# NAME SECONDS "DUMP TIMES" "SCREENSHOT TIMES" ARGS...: the run NAME on both, side by side.
runs=()
planned=0
plan() {
  local name=$1 seconds=$2 dumps=$3 shots=$4
  shift 4
  runs+=("$name")
  planned=$((planned + $(wc -w <<<"$dumps $shots")))
  local target t
  for target in desktop web; do
    local dir=$out/$name/$target
    mkdir -p "$dir"
    local args=(run --headless --assets "$root/assets" --data-dir "$dir/data" --seconds "$seconds" "$@")
    for t in $dumps; do args+=(--dump "$t:$dir/$t.json"); done
    for t in $shots; do args+=(--screenshot "$t:$dir/$t.png"); done
    if [ "$target" = desktop ]; then
      "$desktop" "${args[@]}" >"$dir/out.txt" 2>&1 &
    else
      node "$web" "${args[@]}" >"$dir/out.txt" 2>&1 &
    fi
  done
}

rm -rf "$out"
mkdir -p "$out"
start=$(date +%s%N)
# The first step half rubbed, the pencil and its glitter on it (and the level select's numbers).
plan colouring 6 "0.8 2 4.4 6" "0.8 2 6" --input "$root/tests/fixtures/input/level1-step1.txt"
# The scripted player colours level 1 to its finish panel: confetti and sparkles over the picture.
plan autoplay 24 "12 24" "16 23.5" --autoplay
# The catch game: the basket, the fruit falling on Box2D's bodies, four of them caught.
plan catch 10 "3 6 10" "5 10" --scene 4 --input "$root/tests/fixtures/shadow/scene4-catch.txt"
failed=0
for job in $(jobs -p); do wait "$job" || failed=1; done
ms=$((($(date +%s%N) - start) / 1000000))

fault() {
  echo "cross_target_test: FAIL: $*" >&2
  failed=1
}
if [ "$failed" -ne 0 ]; then
  for name in "${runs[@]}"; do
    for target in desktop web; do
      echo "--- $name on the $target:" >&2
      cat "$out/$name/$target/out.txt" >&2
    done
  done
  fault "a run did not complete"
  exit 1
fi
compared=0
for name in "${runs[@]}"; do
  d=$out/$name/desktop w=$out/$name/web
  for file in "$d"/*.json; do
    base=$(basename "$file")
    compared=$((compared + 1))
    if ! cmp -s "$file" "$w/$base"; then
      fault "$name: the dump $base differs (desktop < > web):"
      diff "$file" "$w/$base" | head -20 >&2 || true
    fi
  done
  for file in "$d"/*.png; do
    base=$(basename "$file")
    compared=$((compared + 1))
    # AE: the number of pixels that differ at all.
    pixels=$(compare -metric AE "$file" "$w/$base" "$out/$name/diff-$base" 2>&1 || true)
    [ "$pixels" = 0 ] || fault "$name: the screenshot $base differs in $pixels pixels (they are white in $out/$name/diff-$base)"
  done
done
[ "$compared" -eq "$planned" ] || fault "$compared files compared, not the $planned planned"
[ "$failed" -eq 0 ] || exit 1
echo "cross_target_test: OK: $compared dumps and screenshots the same on the desktop and the web build (runs $ms ms)"
