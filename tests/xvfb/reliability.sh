#!/usr/bin/env bash
# Real-window checks under Xvfb of what a hostile environment does to the game: launchers that
# look startable but are not, what the launcher inherits, motion outside the window, the
# window or the display lost, signals, closed standard streams, and a leak of our own under
# the leak suppressions.
# Usage: reliability.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
build=${2:?usage: $0 <exe> <build dir>}
reader="$build/tests/board_reader"
probe="$build/tests/sdl_host_probe"
deadline=170
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool import timeout
need_built "$exe" "$reader" "$probe"
make_work reliability
start_xvfb

# Starts the game in $work (whatever "menu" is there), waits for its window, then past the
# title's one-second pause. Sets game to its process id.
start_game() {
  start_app game 40 "$exe"
  find_window
  game=$(app_process)
  sleep 1.3
}
# Waits up to about 6 s for the game to end; sets status ("" while it still runs).
await_exit() {
  status=""
  local deadline=$((SECONDS + 6))
  if retry 60 0.1 app_ended; then
    wait "$app_pid"
    status=$?
    app_pid=""
  fi
}
# Checks the game ended with status $1 and wrote exactly $2 lines on stderr ($3 names the case).
expect_end() {
  await_exit
  local lines
  lines=$(wc -l <"$app_err")
  if [ "$status" = "$1" ] && [ "$lines" -eq "$2" ]; then
    echo "ok: $3: status $status${2:+, stderr: $(head -c 200 "$app_err")}"
  else
    fail "$3: status '${status:-still running}' (want $1), $lines stderr lines (want $2): $(head -c 600 "$app_err")"
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    app_pid=""
  fi
}
# True when text rows 15..16 of the title screen (where the report goes, below the title's
# last line) show anything but black: its two lines blink in the title's colour.
report_shows() { ! all_colour 0 0 268 639 307; }

# --- 1. launchers that look startable but are not: the report, the key wait, status 1 ---
printf '#!/bin/sh\r\nexit 0\r\n' >"$work/crlf"
printf '#!/nonexistent/zp-shell\nexit 0\n' >"$work/nointerp"
printf '#!/tmp\nexit 0\n' >"$work/dirinterp"
# A 64-bit ELF header for AArch64 (x86-64 when that is us) and one that is garbage after its magic.
machine='\267'
[ "$(uname -m)" = aarch64 ] && machine='\076'
printf '\177ELF\002\001\001\000\000\000\000\000\000\000\000\000\002\000%b\000\001\000\000\000' "$machine" >"$work/foreign"
head -c 40 /dev/zero >>"$work/foreign"
printf '\177ELF garbage after the magic, no header' >"$work/damaged"
for case in crlf nointerp dirinterp foreign damaged; do
  cp "$work/$case" "$work/menu"
  chmod +x "$work/menu"
  start_game
  xdotool key Escape
  sleep 1
  if app_ended; then
    expect_end 1 0 "launcher '$case'"
    fail "launcher '$case': the window vanished on Esc, no report"
    continue
  fi
  if wait_shot report_shows; then
    echo "ok: launcher '$case': the report shows in the window and waits for a key"
  else
    fail "launcher '$case': no report on the screen"
  fi
  xdotool key x
  expect_end 1 0 "launcher '$case' after the key"
done

# --- 2. a launcher that starts inherits no descriptor of the game's, and the window goes ---
# It inherits the environment as the game found it (the window's start changes XCOMPOSEFILE,
# DBUS_SESSION_BUS_ADDRESS and LC_ALL for SDL's start only: one set, one unset, one empty here).
# With no session bus named, D-Bus would run dbus-launch to find one: a stand-in first in PATH
# notes whether anything did.
cat >"$work/menu" <<EOS
#!/bin/sh
ls -l /proc/\$\$/fd/ >"$work/fds"
printf '%s\n' "\${XCOMPOSEFILE-unset}" "\${DBUS_SESSION_BUS_ADDRESS-unset}" "\${LC_ALL-unset}" >"$work/compose"
exit 0
EOS
chmod +x "$work/menu"
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$work/dbus-launched" >"$work/bin/dbus-launch"
chmod +x "$work/bin/dbus-launch"
rm -f "$work/dbus-launched"
saved_path=$PATH saved_bus=${DBUS_SESSION_BUS_ADDRESS-} had_bus=${DBUS_SESSION_BUS_ADDRESS+1}
saved_lc=${LC_ALL-} had_lc=${LC_ALL+1}
export XCOMPOSEFILE="$work/my compose" LC_ALL="" PATH="$work/bin:$PATH"
unset DBUS_SESSION_BUS_ADDRESS
start_game
unset XCOMPOSEFILE
PATH=$saved_path
if [ -n "$had_lc" ]; then LC_ALL=$saved_lc; else unset LC_ALL; fi
if [ -n "$had_bus" ]; then export DBUS_SESSION_BUS_ADDRESS=$saved_bus; fi
# "N target" for each descriptor process $1 has open.
fds_of() {
  local f
  for f in "/proc/$1/fd/"*; do printf '%s %s\n' "${f##*/}" "$(readlink "$f")"; done
}
# The game's own descriptors: those it has that this script did not hand it.
fds_of "$game" >"$work/game_fds"
fds_of $$ >"$work/own_fds"
xdotool key Escape
expect_end 0 0 "a working launcher"
sed -n 's/.* \([0-9][0-9]*\) -> \(.*\)$/\1 \2/p' "$work/fds" >"$work/launcher_fds"
leaked=$(grep -vxFf "$work/own_fds" "$work/game_fds" | grep -vE '^[012] ' | grep -xFf - "$work/launcher_fds")
if [ -s "$work/launcher_fds" ] && [ -z "$leaked" ] && ! grep -q 'socket:' "$work/launcher_fds"; then
  echo "ok: the launcher inherits no descriptor of the game's ($(grep -cvxFf "$work/own_fds" "$work/game_fds") were open)"
else
  fail "the launcher inherits: $(tr '\n' ';' <"$work/launcher_fds")"
fi
expected=$(printf '%s\n' "$work/my compose" unset "")
if [ "$(cat "$work/compose" 2>/dev/null)" = "$expected" ]; then
  echo "ok: the launcher inherits XCOMPOSEFILE, DBUS_SESSION_BUS_ADDRESS and LC_ALL as they were"
else
  fail "the launcher's XCOMPOSEFILE, DBUS_SESSION_BUS_ADDRESS, LC_ALL are '$(tr '\n' ';' <"$work/compose" 2>/dev/null)', not '$(tr '\n' ';' <<<"$expected")'"
fi
if [ -e "$work/dbus-launched" ]; then
  fail "the window's start looked for a session bus (dbus-launch $(head -n 1 "$work/dbus-launched"))"
else
  echo "ok: the window's start looks for no session bus"
fi
if xdotool search --name '^ZEPHORANDULE$' >/dev/null 2>&1; then fail "the window outlives the hand-off"; fi
rm -f "$work/menu"

# --- 3. motion outside the window moves nothing, at the title and on the board ---
# The window opens under the pointer (the screen's centre); after the title's pause the
# pointer leaves it and wanders about the desktop: the title must stay.
xdotool mousemove 640 512
start_game
for p in "5 5" "100 40" "1200 1000" "40 900" "1270 10"; do
  read -r px py <<<"$p"
  xdotool mousemove "$px" "$py"
  sleep 0.15
done
sleep 0.5
shoot
if [[ $(summary | head -n 1) =~ ^board\ [1-6] ]]; then
  fail "motion outside the window left the title"
else
  echo "ok: the title stays while the pointer moves outside the window"
fi
# On the board: leaving the window fast leaves the cross where the pointer last was inside.
wake_board || die "no board after pointer moves over the window"
move_to 300 320
wait_shot cross_at 300 320 || fail "no cross at 300,320 before leaving"
xdotool mousemove $((X + WIDTH + 150)) $((Y + 320))
sleep 0.5
if wait_shot cross_at 300 320; then
  echo "ok: leaving the window leaves the cross at the last point inside"
else
  fail "leaving the window moved the cross: row 320 $(colours 600 320 639 320)"
fi
kill -INT "$game"
expect_end 130 0 "SIGINT on the board"

# --- 4. signals at the report: their own status ---
start_game
xdotool key Escape
sleep 0.5
kill -TERM "$game"
expect_end 143 0 "SIGTERM at the report"

# --- 5. the window or the display lost: status 3 and one line ---
start_game
xdotool windowkill "$wid"
expect_end 3 1 "the window's connection killed"
start_game
xdotool windowclose "$wid"
expect_end 3 1 "the window destroyed from outside"

# --- 6. standard streams closed: they are taken by /dev/null, never by the window's connection ---
(cd "$work" && exec env LSAN_OPTIONS="$lsan_options" SDL_VIDEODRIVER=x11 timeout 30 "$exe" <&- >&- 2>&-) &
app_pid=$! app_err="$work/none.err"
: >"$app_err"
find_window
game=$(app_process)
streams=$(for fd in 0 1 2; do readlink "/proc/$game/fd/$fd"; done | tr '\n' ' ')
if [ "$streams" = "/dev/null /dev/null /dev/null " ]; then
  echo "ok: closed standard streams are opened on /dev/null"
else
  fail "with the standard streams closed, descriptors 0 1 2 are: $streams"
fi
kill -TERM "$game"
expect_end 143 0 "SIGTERM with the standard streams closed"

# --- 7. a leak of our own still fails under the leak suppressions ---
start_app probe 20 "$probe"
find_window
if grep -qx sanitized "$app_out"; then
  xdotool key l
  sleep 0.3
  xdotool key Escape
  await_exit
  if [ "$status" != 0 ] && grep -q "LeakSanitizer" "$app_err" && grep -q "sdl_host_probe" "$app_err"; then
    echo "ok: a leak of the probe's own is reported (status $status)"
  else
    fail "a leak of our own went unreported: status $status, $(head -c 400 "$app_err")"
  fi
else
  echo "skip: not a sanitizer build, no leak check"
  xdotool key Escape
  await_exit
fi

# --- 8. the X server gone: status 3 and one line ---
start_game
kill "$xvfb_pid"
xvfb_pid=""
expect_end 3 1 "the X server gone"
finish
