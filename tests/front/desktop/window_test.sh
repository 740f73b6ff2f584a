#!/usr/bin/env bash
# The game in a real window on a virtual X display: the window opens, a mouse click on level 1 of
# the level select reaches the game (the press stores the level in prefs.json at once), a window
# grown past what the game draws is drawn smaller and the game plays on, and SIGTERM ends the game
# with status 0; started again, it ends with status 0 too when the X server closes its connection. Screenshots of the display before and after the click stay in OUT.
#   window_test.sh PATH/TO/tinto OUT
set -euo pipefail

tinto=${1:?usage: window_test.sh PATH/TO/tinto OUT}
out=${2:?usage: window_test.sh PATH/TO/tinto OUT}

for tool in Xvfb xdotool xkill import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_test: $tool is missing (Debian packages xvfb, xdotool, x11-utils, imagemagick; ./tinto test installs them)" >&2
    exit 1
  fi
done

# X and GL libraries leak at exit, which is none of our business here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

rm -rf "$out"
mkdir -p "$out"
data=$out/data
xvfb_pid=
game_pid=

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

fail() {
  echo "window_test: FAIL: $*" >&2
  for f in "$out/game.out" "$out/game.err"; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  echo "window_test: screenshots and the game's data are in $out" >&2
  exit 1
}

# Polls `condition` (a shell command) every 0.1 s for up to `seconds`; fails the test naming `what`.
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

# Xvfb picks a free display number itself and writes it to the file descriptor. Without -noreset
# it would reset whenever its last client leaves (one of our xdotool calls, say) and refuse the
# game's connection for a moment.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$out/display" 2>"$out/xvfb.err" &
xvfb_pid=$!
wait_for 20 "Xvfb to start (see $out/xvfb.err)" '[ -s "$out/display" ]'
export DISPLAY=":$(head -n 1 "$out/display")"

SDL_VIDEODRIVER=x11 WAYLAND_DISPLAY= "$tinto" play --data-dir "$data" >"$out/game.out" 2>"$out/game.err" &
game_pid=$!

wid=
find_window() { wid=$(xdotool search --onlyvisible --name '^Tinto$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
wait_for 60 "a visible window named Tinto" find_window

eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window_test: window $wid at ${X},${Y}, ${WIDTH}x${HEIGHT} on display $DISPLAY"
[ "$WIDTH" -gt 0 ] && [ "$HEIGHT" -gt 0 ] || fail "the window has no size (${WIDTH}x${HEIGHT})"

# Level 1's centre sits at (-740, 0) on a 1920x1080 canvas fitted into the window, aspect kept.
read -r click_x click_y < <(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
  k = w / 1920; if (h / 1080 < k) k = h / 1080
  printf "%d %d\n", w / 2 - 740 * k, h / 2 }')

# The launch lasts 0.3 s; the level select's first frame writes the first-run record and makes its
# buttons, so from then on a click there lands on level 1.
select_started() { grep -q '"IsFirst"' "$data/prefs.json" 2>/dev/null; }
wait_for 30 "the level select to start (\"IsFirst\" in $data/prefs.json)" select_started
# Its first drawing can take a while in a sanitized build; a plain patch where level 1 belongs means
# it is not on the screen yet (its picture has well over 16 colours in a 40x40 patch).
patch() { import -window root -crop "40x40+$((X + click_x - 20))+$((Y + click_y - 20))" +repage png:- 2>/dev/null; }
button_drawn() {
  local colours
  colours=$(patch | convert - -format %k info: 2>/dev/null) || return 1
  [ "${colours:-0}" -gt 16 ]
}
wait_for 30 "level 1's button to be drawn at ${click_x},${click_y} in the window" button_drawn
import -window root "$out/before-click.png" || fail "cannot take a screenshot of the display"
drawn_patch=$(patch | md5sum)

echo "window_test: clicking level 1 at ${click_x},${click_y} in the window"
xdotool mousemove --window "$wid" --sync "$click_x" "$click_y"
xdotool click 1

# The press stores the level at once; the margin is for a slow sanitized frame or two.
stored() { grep -Eq '"LevelCount": *1([^0-9]|$)' "$data/prefs.json" 2>/dev/null; }
wait_for 5 "the click on level 1 to store \"LevelCount\": 1 in $data/prefs.json" stored
# The press fades a cover in: give the screen up to 3 s to show it (the test does not rest on it).
for _ in $(seq 30); do [ "$(patch | md5sum)" != "$drawn_patch" ] && break; sleep 0.1; done
import -window root "$out/after-click.png" || fail "cannot take a screenshot of the display"

# A window wider than the game draws: it draws smaller, scaled to the window, says so once and
# plays on (it used to end on a texture it could not make).
scaled='the window is 16385x100 pixels, more than the game draws'
echo "window_test: resizing the window to 16385x100, then 16400x120"
xdotool windowsize "$wid" 16385 100
wait_for 10 "the log to say the window is drawn smaller" "grep -q '$scaled' '$data/log.txt'"
xdotool windowsize "$wid" 16400 120
sleep 1
xdotool windowsize "$wid" "$WIDTH" "$HEIGHT"
sleep 0.5
kill -0 "$game_pid" 2>/dev/null || fail "the game ended after the window grew past the limit"
[ "$(grep -c 'more than the game draws' "$data/log.txt")" -eq 1 ] || fail "the log says more than once that the window is drawn smaller"

# Waits up to `seconds` for the game to end after `what`; its exit status goes into $status.
wait_for_end() {
  local seconds=$1 what=$2 tries
  tries=$((seconds * 10))
  # An ended child stays a zombie until waited for: its state in /proc is Z then.
  while [ -r "/proc/$game_pid/stat" ] && [ "$(cut -d' ' -f3 "/proc/$game_pid/stat" 2>/dev/null)" != Z ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the game did not end within $seconds s of $what"
    sleep 0.1
  done
  status=0
  wait "$game_pid" || status=$?
  game_pid=
}

kill -TERM "$game_pid"
wait_for_end 10 SIGTERM
[ "$status" -eq 0 ] || fail "the game exited with status $status after SIGTERM (expected 0)"

# The X server closes the game's connection (xkill): the game ends with status 0 and one line in
# the log, not with Xlib's fatal error and status 1; the progress made so far is still there.
SDL_VIDEODRIVER=x11 WAYLAND_DISPLAY= "$tinto" play --data-dir "$data" >"$out/game.out" 2>"$out/game.err" &
game_pid=$!
wait_for 60 "a visible window named Tinto, again" find_window
wait_for 30 "the second run's log" "[ -s '$data/log.txt' ]"
echo "window_test: killing the window's connection with xkill"
xkill -id "$wid" >/dev/null
wait_for_end 20 xkill
[ "$status" -eq 0 ] || fail "the game exited with status $status when its display went away (expected 0)"
lost='the display went away'
[ "$(grep -c "$lost" "$data/log.txt")" -eq 1 ] || fail "the log does not say once that the display went away"
grep -q 'XIO' "$out/game.err" && fail "Xlib's fatal error ended the game"
stored || fail "the progress is gone after the display went away"
echo "window_test: ok (screenshots in $out)"
