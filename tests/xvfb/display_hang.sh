#!/usr/bin/env bash
# Display servers that take the connection and never answer: a socket at an X display's place
# that accepts and stays silent, and a stopped Xvfb. The game must give up within a few seconds
# with one line and status 2, never hang at its start.
# Usage: display_hang.sh <zephorandule exe> <build dir>. Exit 77 when tools are missing.
# shellcheck disable=SC2317  # shellcheck 0.9 takes the trap and retry functions for unreachable
set -u

exe=${1:?usage: $0 <exe> <build dir>}
deadline=120
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool python3 timeout
need_built "$exe"
make_work display_hang

fake_pid=""
cleanup_fake() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null
  [ -n "${fake_socket:-}" ] && rm -f "$fake_socket"
  # A stopped Xvfb takes its SIGTERM only once it runs again.
  [ -n "$xvfb_pid" ] && kill -CONT "$xvfb_pid" 2>/dev/null
  cleanup
}
trap cleanup_fake EXIT

# Starts the game on the display $DISPLAY and checks it ends with status 2 and one line
# saying the display does not answer, within 15 s of its start ($1 names the case).
expect_gives_up() {
  local started=$SECONDS status lines
  start_app game 30 "$exe"
  wait "$app_pid"
  status=$?
  app_pid=""
  lines=$(wc -l <"$app_err")
  if [ "$status" = 2 ] && [ "$lines" -eq 1 ] && grep -q 'does not answer' "$app_err" &&
     [ $((SECONDS - started)) -le 15 ]; then
    echo "ok: $1: status 2 after $((SECONDS - started)) s: $(cat "$app_err")"
  else
    fail "$1: status $status after $((SECONDS - started)) s (want 2 within 15 s), $lines stderr lines (want 1): $(head -c 600 "$app_err")"
  fi
}

# --- 1. a socket at the X display's place that accepts and never answers ---
n=""
for ((i = 470; i < 520; i++)); do
  if [ ! -e "/tmp/.X11-unix/X$i" ] && [ ! -e "/tmp/.X$i-lock" ]; then n=$i; break; fi
done
if [ -n "$n" ] && mkdir -p /tmp/.X11-unix 2>/dev/null && [ -w /tmp/.X11-unix ]; then
  fake_socket="/tmp/.X11-unix/X$n"
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(8)
print("listening", flush=True)
held = []
while True:
    held.append(s.accept()[0])  # read nothing, answer nothing
' "$fake_socket" >"$work/fake.out" 2>&1 &
  fake_pid=$!
  retry 50 0.1 grep -q listening "$work/fake.out" || die "the silent server does not listen: $(cat "$work/fake.out")"
  DISPLAY=":$n" expect_gives_up "a silent server at :$n"
  kill "$fake_pid" 2>/dev/null
  wait "$fake_pid" 2>/dev/null
  fake_pid=""
  rm -f "$fake_socket"
else
  echo "skip: no free display number or /tmp/.X11-unix is not writable: no silent server"
fi

# --- 2. a stopped X server ---
start_xvfb
kill -STOP "$xvfb_pid"
expect_gives_up "Xvfb stopped (SIGSTOP) on $DISPLAY"
kill -CONT "$xvfb_pid"

# --- 3. the same server running again: the game starts as usual ---
start_app game 20 "$exe"
find_window
echo "ok: with the server running again the window opens"
finish
