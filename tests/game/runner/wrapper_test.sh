#!/usr/bin/env bash
# The ./tinto wrapper stays quiet: `run` with a bad flag gives the runner's one message on standard
# error and its exit status, with nothing of the wrapper's own; a step that succeeds shows nothing,
# a step that fails shows its log; `web` with bad arguments; `help` and an unknown command; the web
# build's libraries built before its configure step. It runs the game of an already built tree
# (TINTO_BUILD_DIR), so it never starts a build inside the build that runs it.
#   wrapper_test.sh PATH/TO/tinto BUILD_DIR OUT
set -euo pipefail

wrapper=${1:?usage: wrapper_test.sh PATH/TO/tinto BUILD_DIR OUT}
built=${2:?usage: wrapper_test.sh PATH/TO/tinto BUILD_DIR OUT}
out=${3:?usage: wrapper_test.sh PATH/TO/tinto BUILD_DIR OUT}

failures=0
bad() {
  echo "wrapper_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
lines() { if [ -s "$1" ]; then wc -l <"$1"; else echo 0; fi; }

rm -rf "$out"
mkdir -p "$out"

# Runs the wrapper with ARGS; sets `status`, output in $out/out.txt and $out/err.txt.
wrap() {
  status=0
  TINTO_BUILD_DIR=$built "$wrapper" "$@" >"$out/out.txt" 2>"$out/err.txt" || status=$?
}

wrap run --bogus
[ "$status" -eq 2 ] || bad "run --bogus: exit status $status, not 2"
[ "$(lines "$out/err.txt")" -eq 1 ] || bad "run --bogus: not one line on standard error: $(cat "$out/err.txt")"
grep -q 'unknown option "--bogus"' "$out/err.txt" || bad "run --bogus: not the runner's message: $(cat "$out/err.txt")"
[ ! -s "$out/out.txt" ] || bad "run --bogus: standard output not empty: $(cat "$out/out.txt")"

wrap run --headless --assets "$(dirname "$wrapper")/tests/fixtures/assets" --data-dir "$out/data" --seconds 0.1
[ "$status" -eq 0 ] || bad "run --headless: exit status $status: $(cat "$out/err.txt")"
[ ! -s "$out/err.txt" ] || bad "run --headless: standard error not empty: $(cat "$out/err.txt")"

# The fuzzers' command refuses what it cannot run before it builds anything.
wrap fuzz nosuchparser
[ "$status" -eq 1 ] && grep -q 'no fuzzer "nosuchparser" (all or one of: .*png' "$out/err.txt" ||
  bad "fuzz of an unknown target: status $status, $(cat "$out/err.txt")"
wrap fuzz png soon
[ "$status" -eq 1 ] && grep -q 'SECONDS must be a whole number above 0, not "soon"' "$out/err.txt" ||
  bad "fuzz with bad seconds: status $status, $(cat "$out/err.txt")"

wrap frobnicate
[ "$status" -eq 2 ] && [ "$(lines "$out/err.txt")" -eq 1 ] || bad "an unknown command: status $status, $(cat "$out/err.txt")"

# `web` refuses what it cannot use before it builds anything: one line saying what was wrong.
for args in "--port abc" "--port" "--out" "--bogus"; do
  # shellcheck disable=SC2086
  wrap web $args
  [ "$status" -ne 0 ] && [ "$(lines "$out/err.txt")" -eq 1 ] && [ ! -s "$out/out.txt" ] ||
    bad "web $args: status $status, output: $(cat "$out/out.txt" "$out/err.txt")"
  grep -q -- "${args%% *}" "$out/err.txt" || bad "web $args: the message does not name ${args%% *}: $(cat "$out/err.txt")"
done

wrap help
[ "$status" -eq 0 ] || bad "help: exit status $status"
for word in play run test build bench web --port --out TINTO_BUILD_DIR; do
  grep -q -- "$word" "$out/out.txt" || bad "help does not mention $word"
done

for args in "-h" "--help"; do
  wrap $args
  [ "$status" -eq 0 ] && grep -q "TINTO_BUILD_DIR" "$out/out.txt" && [ ! -s "$out/err.txt" ] ||
    bad "$args: not the usage (status $status): $(cat "$out/out.txt" "$out/err.txt")"
done

# Each command's --help is its own: what it does and what it takes, before anything is built.
# Cases: the arguments, then words its help must show.
while IFS='|' read -r args words; do
  # shellcheck disable=SC2086  # the words of each case are its arguments
  wrap $args
  [ "$status" -eq 0 ] && [ ! -s "$out/err.txt" ] || bad "$args: status $status, $(cat "$out/err.txt")"
  for word in $words; do
    grep -q -- "$word" "$out/out.txt" || bad "$args: its help does not show $word: $(cat "$out/out.txt")"
  done
  case "$args" in
    run* | play*) ;;
    *) grep -q "^Usage: ./tinto ${args%% *}" "$out/out.txt" && ! grep -q "TINTO_JOBS" "$out/out.txt" ||
         bad "$args: not that command's own help: $(cat "$out/out.txt")" ;;
  esac
done <<'CASES'
bench --help|--threads --sizes --frames --min-frames --cell-seconds
bench --threads 2 -h|--threads --sizes
soak --help|--minutes --allow-mb --assets
test --help|ctest -R fuzzer
test -R Runner --help|ctest
build -h|release test clang web
build release --help|release
fuzz --help|TARGET SECONDS corpus
web --help|--port --out
run --help|--dump --screenshot --data-dir --size
play --help|--shadow --data-dir
CASES

# Paths given to the game are taken from where the wrapper is called, not from the checkout it
# changes into to build: a relative data folder, screenshot, dump and assets folder land there.
elsewhere=$out/elsewhere
mkdir -p "$elsewhere"
fixtures=$(realpath --relative-to="$elsewhere" "$(dirname "$wrapper")/tests/fixtures/assets")
status=0
(cd "$elsewhere" && TINTO_BUILD_DIR=$built "$wrapper" run --headless --assets "$fixtures" --data-dir mydata \
  --seconds 0.2 --screenshot 0.1:shots/shot.png --dump=0.1:d.json) >"$out/out.txt" 2>"$out/err.txt" || status=$?
[ "$status" -eq 0 ] || bad "run from another folder: status $status, $(cat "$out/err.txt")"
for made in mydata/log.txt shots/shot.png d.json; do
  [ -f "$elsewhere/$made" ] || bad "run from another folder: no $made there"
  [ ! -e "$(dirname "$wrapper")/$made" ] || bad "run from another folder: $made landed in the checkout"
done

wrap --version
[ "$status" -eq 0 ] && [ "$(cat "$out/out.txt")" = "$(TINTO_BUILD_DIR=$built "$built/tinto" --version)" ] ||
  bad "--version: status $status, \"$(cat "$out/out.txt")\" is not the game's version"

# The wrapper's functions, sourced: a step's output goes to its log, shown only when the step fails.
# shellcheck source=/dev/null
source "$wrapper"
log=$out/step.log
quiet_status=0
quietly "$log" bash -c 'echo made; echo warned >&2' >"$out/out.txt" 2>"$out/err.txt" || quiet_status=$?
[ "$quiet_status" -eq 0 ] && [ ! -s "$out/out.txt" ] && [ ! -s "$out/err.txt" ] ||
  bad "a step that succeeds: status $quiet_status, output: $(cat "$out/out.txt" "$out/err.txt")"
grep -q warned "$log" || bad "a step's output is not in its log"
quiet_status=0
quietly "$log" bash -c 'echo "error: broken"; exit 3' >"$out/out.txt" 2>"$out/err.txt" || quiet_status=$?
[ "$quiet_status" -eq 3 ] || bad "a step that fails: status $quiet_status, not its own 3"
grep -q "error: broken" "$out/err.txt" && grep -q "$log" "$out/err.txt" ||
  bad "a step that fails does not show its log: $(cat "$out/err.txt")"
[ ! -s "$out/out.txt" ] || bad "a step that fails writes to standard output"

# `build web` builds the page's libraries before the configure step that finds them, and configures
# again a tree made before the web build took them; a tree that names them is only built. The
# commands are stood in for, in a folder of the test's own.
(
  cd "$out"
  calls=$out/calls.txt
  ensure_packages() { :; }
  cmake() { echo "cmake $*" >>"$calls"; }
  bash() { echo "bash $*" >>"$calls"; }
  for cache in "" "TINTO_WEB_DEPS:PATH=$out/build/web-deps/prefix"; do
    rm -rf build "$calls"
    mkdir -p build/web
    touch build/web/build.ninja
    echo "$cache" >build/web/CMakeCache.txt
    build web
    expected=$'bash tools/web/deps.sh build/web-deps\n'
    [ -n "$cache" ] || expected+=$'cmake --preset web\n'
    expected+="cmake --build --preset web -j ${TINTO_JOBS:-$(nproc)}"
    [ "$(cat "$calls")" = "$expected" ] ||
      echo "build web with the cache \"$cache\": ran $(cat "$calls"), not $expected" >>"$out/web-build-faults.txt"
  done
)
[ ! -s "$out/web-build-faults.txt" ] || bad "$(cat "$out/web-build-faults.txt")"

[ "$failures" -eq 0 ] || exit 1
echo "wrapper_test: OK"
