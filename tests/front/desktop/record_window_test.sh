#!/usr/bin/env bash
# A session played in a real window on a virtual X display and recorded (`play --record`): a mouse
# click on level 1, its first step rubbed by the mouse until it is coloured, the game ended. The
# recording replayed headless (`run --headless --replay`, in a data folder of its own) gives the
# window's log lines, analytics and progress; the recording holds no path of the machine.
#   record_window_test.sh PATH/TO/tinto OUT
set -euo pipefail

tinto=${1:?usage: record_window_test.sh PATH/TO/tinto OUT}
out=${2:?usage: record_window_test.sh PATH/TO/tinto OUT}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "record_window_test: $tool is missing (Debian packages xvfb, xdotool; ./tinto test installs them)" >&2
    exit 1
  fi
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

rm -rf "$out"
mkdir -p "$out"
data=$out/window-data
session=$out/session.txt
xvfb_pid=
game_pid=

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

fail() {
  echo "record_window_test: FAIL: $*" >&2
  for f in "$out/game.out" "$out/game.err" "$out/replay.err"; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  echo "record_window_test: the recording and both data folders are in $out" >&2
  exit 1
}

wait_for() {
  local seconds=$1 what=$2 condition=$3 tries
  tries=$((seconds * 10))
  while ! eval "$condition"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "$what (waited ${seconds} s)"
    if [ -n "$game_pid" ] && ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid" && status=0 || status=$?
      game_pid=
      fail "the game ended with status $status while waiting: $what"
    fi
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$out/display" 2>"$out/xvfb.err" &
xvfb_pid=$!
wait_for 20 "Xvfb to start (see $out/xvfb.err)" '[ -s "$out/display" ]'
export DISPLAY=":$(head -n 1 "$out/display")"

# The child's data folder as it was before: some progress, the sound switched off.
mkdir -p "$data"
printf '{"IsFirst": 1, "UserLevel": 2}\n' >"$data/prefs.json"
printf '{"sound": 0}\n' >"$data/sound.json"
SDL_VIDEODRIVER=x11 WAYLAND_DISPLAY= "$tinto" play --data-dir "$data" --record "$session" >"$out/game.out" 2>"$out/game.err" &
game_pid=$!

wid=
find_window() { wid=$(xdotool search --onlyvisible --name '^Tinto$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
wait_for 60 "a visible window named Tinto" find_window
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "record_window_test: window $wid, ${WIDTH}x${HEIGHT}"

# A point of the 1920x1080 page (origin bottom-left, as the input scripts have it) in the window.
to_window() {
  awk -v w="$WIDTH" -v h="$HEIGHT" -v x="$1" -v y="$2" 'BEGIN {
    k = w / 1920; if (h / 1080 < k) k = h / 1080
    printf "%d %d\n", w / 2 + (x - 960) * k, h / 2 - (y - 540) * k }'
}

# The level select follows the launch (whose first line is in the log); level 1's centre is at
# (220, 540) of the page. A click before its buttons are drawn (slower in a sanitized build) does
# nothing, and is tried again.
wait_for 30 "the launch" "[ -s '$data/log.txt' ]"
picked() { grep -Eq '"LevelCount": *1([^0-9]|$)' "$data/prefs.json" 2>/dev/null; }
read -r x y < <(to_window 220 540)
for _ in 1 2 3 4 5 6; do
  sleep 2
  xdotool mousemove --window "$wid" --sync "$x" "$y"
  xdotool click 1
  for _ in $(seq 20); do picked && break; sleep 0.1; done
  picked && break
done
picked || fail "the click on level 1 did not store \"LevelCount\": 1"

# The first step's grey (the cat's head) comes some 3.5 s after the press: rub it row by row, as
# tests/fixtures/input/level1-step1.txt does, until the step is coloured ("shunxu" moves to 2).
sleep 4
coloured() { grep -Eq '"shunxu": *2([^0-9]|$)' "$data/prefs.json" 2>/dev/null; }
for pass in 1 2 3 4 5 6; do
  coloured && break
  read -r x y < <(to_window 700 890)
  xdotool mousemove --window "$wid" "$x" "$y" mousedown 1
  for row in $(seq 0 18); do
    ry=$((890 - row * 26))
    for col in $(seq 0 10); do
      [ $((row % 2)) -eq 0 ] && rx=$((700 + col * 50)) || rx=$((1200 - col * 50))
      read -r x y < <(to_window "$rx" "$ry")
      xdotool mousemove --window "$wid" "$x" "$y"
    done
  done
  xdotool mouseup 1
  for _ in $(seq 20); do coloured && break; sleep 0.1; done
  echo "record_window_test: rubbed the first step, pass $pass"
done
coloured || fail "the first step was not coloured by the mouse"
sleep 1

# Ended as a closed window ends (the bare X server has no window manager to ask it to close; the
# game ends the same way on SIGTERM): the recording is closed with its end line.
kill -TERM "$game_pid"
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" -eq 0 ] || fail "the game exited with status $status"
tail -n 1 "$session" | grep -qx end || fail "the recording does not end with its end line"
grep -q "$out\|$HOME" "$session" && fail "the recording holds a path of the machine"
grep -qx 'sound off' "$session" || fail "the recording does not carry the sound switch"

# Replayed headless in a folder of its own, it logs and saves what the window did.
"$tinto" run --headless --replay "$session" --data-dir "$out/replay-data" >"$out/replay.out" 2>"$out/replay.err" ||
  fail "the replay failed"
# The window's own lines (the sound device) are the window's alone.
window_only='no sound device|the window is .* pixels'
diff <(grep -Ev "$window_only" "$data/log.txt") <(grep -Ev "$window_only" "$out/replay-data/log.txt") >"$out/log.diff" ||
  fail "the replay's log differs from the window's (see $out/log.diff)"
diff "$data/analytics.jsonl" "$out/replay-data/analytics.jsonl" >"$out/analytics.diff" ||
  fail "the replay's analytics differ (see $out/analytics.diff)"
diff "$data/prefs.json" "$out/replay-data/prefs.json" >"$out/prefs.diff" || fail "the replay's progress differs (see $out/prefs.diff)"
lines=$(wc -l <"$data/log.txt")
echo "record_window_test: ok ($(wc -c <"$session") bytes recorded, $lines log lines and the progress replayed alike)"
