#!/usr/bin/env bash
# Demos recorded in a real window under Xvfb by xdotool play: a whole board recorded with
# --record replays headless to a last picture identical, pixel for pixel, to the window's at
# the end, and in a window to the same picture whatever the real mouse does meanwhile; a
# recording killed mid-game replays up to the moment of the kill, to the picture shown then.
# Usage: demo_window.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# The demos and pictures go to <build dir>/xvfb_shots/demo_*.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
shots="$build/xvfb_shots"
deadline=150
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"
# shellcheck source=play.bash
. "$(dirname "$0")/play.bash"

need_tools Xvfb xdotool xwininfo import convert compare timeout
need_built "$exe" "$reader"
mkdir -p "$shots"
failed_shot="$shots/demo_failed.png"
rm -f "$failed_shot"
make_work demo_window
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac

# Cuts the window's 640x480 out of the last screenshot into $1.
window_picture() { convert "$shot" -crop "640x480+$X+$Y" +repage "$1"; }
# How many pixels differ between pictures $1 and $2 (ImageMagick's absolute error count).
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1; }
# Checks pictures $1 and $2 are identical; $3 says what they are.
expect_same_picture() {
  local n
  n=$(pixels_differing "$1" "$2")
  if [ "$n" = 0 ]; then
    echo "ok: $3: identical, pixel for pixel"
  else
    fail "$3: $n pixels differ ($1, $2)"
  fi
}
# Replays demo $1 headless into folder $2; its stdout and stderr go to $2.out and $2.err.
replay_headless() {
  mkdir -p "$2"
  "$exe" --replay "$1" --headless --frames "$2" >"$2.out" 2>"$2.err"
}

start_xvfb
write_launcher

# --- a whole board recorded in the window, then Esc at the face: the hand-off ---
demo="$work/board.demo"
start_app game 120 "$exe" --record "$demo"
find_window
game=$(app_process)
start_board
whole_board
sleep 0.3
shoot
wait_shot face_shown || die "the face went away"
window_picture "$work/board_window.png"
keep_shot "$shots/demo_board_window_shot.png"
xdotool key Escape
expect_app_exit
expect_launcher_record "$game"
cp "$demo" "$shots/demo_board.demo"
if [ "$(tail -n 1 "$demo")" = handoff ]; then
  echo "ok: the demo ends with the hand-off"
else
  fail "the demo's last line is '$(tail -n 1 "$demo")'"
fi
echo "ok: recorded $(grep -c '^wait' "$demo") waits, $(wc -c <"$demo") bytes"

if replay_headless "$demo" "$work/board_replay"; then
  echo "ok: replayed headless: $(cat "$work/board_replay.err")"
else
  fail "the headless replay failed: $(cat "$work/board_replay.err")"
fi
expect_same_picture "$work/board_window.png" "$work/board_replay/final.png" \
  "the window at the end and the headless replay's last picture"
cp "$work/board_replay/final.png" "$shots/demo_board_replay_final.png"
final_hash=$(sed -n 's/^final //p' "$work/board_replay.out")

# --- the same demo replayed in the window: the real mouse is ignored, Esc leaves ---
start_app replay 90 "$exe" --replay "$demo"
find_window
# The watcher's mouse runs around the window; the replay must not follow it. At the end of the
# demo the replay prints the last picture's hash and keeps the picture until Esc.
wiggle() { xdotool mousemove $((X + RANDOM % 640)) $((Y + 170 + RANDOM % 300)) click 1; }
replay_ended() {
  wiggle
  grep -q '^final ' "$app_out"
}
retry 300 0.2 replay_ended || die "the replay in the window never came to its end"
sleep 0.3
shoot
window_picture "$work/replay_window.png"
keep_shot "$shots/demo_replay_window_shot.png"
expect_same_picture "$work/board_window.png" "$work/replay_window.png" \
  "the recorded window at the end and the replay in the window at its end"
xdotool key Escape
expect_app_exit
if [ "$(cat "$app_out")" = "final $final_hash" ]; then
  echo "ok: the replay in the window printed the same last hash"
else
  fail "the replay in the window printed '$(cat "$app_out")', headless 'final $final_hash'"
fi

# --- a replay in the window ended by SIGTERM leaves nothing in the temporary folder ---
replay_tmp="$work/replay_tmp"
mkdir -p "$replay_tmp"
TMPDIR="$replay_tmp" start_app replay_term 90 "$exe" --replay "$demo"
find_window
game=$(app_process)
sleep 0.5
kill -TERM "$game"
wait "$app_pid" 2>/dev/null
status=$?
app_pid=""
if [ "$status" -eq 143 ] && [ -z "$(ls -A "$replay_tmp")" ]; then
  echo "ok: a replay in the window ended by SIGTERM: status 143, nothing left in its TMPDIR"
else
  fail "a replay ended by SIGTERM: status $status, its TMPDIR holds: $(ls -A "$replay_tmp")"
fi

# --- a recording killed mid-game: what it recorded replays, to the picture shown then ---
demo="$work/killed.demo"
start_app game 60 "$exe" --record "$demo"
find_window
game=$(app_process)
start_board
carry_home 6
pick_up 5
glide_to 300 300 6
sleep 0.5
shoot
window_picture "$work/killed_window.png"
kill -KILL "$game"
wait "$app_pid" 2>/dev/null
app_pid=""
cp "$demo" "$shots/demo_killed.demo"
if [ "$(tail -c 1 "$demo" | od -An -tx1 | tr -d ' ')" = 0a ]; then
  echo "ok: the killed recording's file ends with a whole line"
else
  fail "the killed recording's file ends mid-line"
fi
if replay_headless "$demo" "$work/killed_replay" && grep -q 'the demo ends here' "$work/killed_replay.err"; then
  echo "ok: the killed recording replays to its end: $(cat "$work/killed_replay.err")"
else
  fail "the killed recording does not replay: $(cat "$work/killed_replay.err")"
fi
expect_same_picture "$work/killed_window.png" "$work/killed_replay/final.png" \
  "the window when the recording was killed and the replay's last picture"

# --- a recording stopped by a file size limit (a full disk, as the process meets it): the
# game goes on, ends with one line and status 73, and the demo replays up to its last whole line
demo="$work/limited.demo"
rm -f "$work/menu"
app_file_limit=2 start_app game 60 "$exe" --record "$demo"
find_window
game=$(app_process)
start_board
glide_to 300 300 40
glide_to 100 400 40
[ -n "$(app_process)" ] || fail "the game ended when the recording met the limit"
xdotool key Escape
sleep 1.5
xdotool key k
status=""
retry 50 0.1 app_ended && { wait "$app_pid"; status=$?; app_pid=""; }
sleep 0.3  # the last lines through the pipe
if [ "$status" = 73 ] && [ "$(wc -l <"$app_err")" = 1 ] &&
   grep -q "the demo stopped recording: .*File too large" "$app_err"; then
  echo "ok: under a file size limit: status 73, $(cat "$app_err")"
else
  fail "recording under a file size limit: status ${status:-still running}: $(cat "$app_err")"
fi
if replay_headless "$demo" "$work/limited_replay" && grep -q 'the demo ends here' "$work/limited_replay.err"; then
  echo "ok: the limited recording ($(wc -c <"$demo") bytes) replays to its end"
else
  fail "the limited recording does not replay: $(cat "$work/limited_replay.err")"
fi
finish
