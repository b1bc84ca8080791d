#!/usr/bin/env bash
# The floor client of tools/measure-performance.sh on a private Xvfb, sleeping and busy: its
# window is found by its own name at 640x480 and cannot be resized, its shape follows the pointer
# (the old place given back its background), and SIGTERM or SIGINT end it with status 0 and
# nothing on stderr. Usage: x11_floor_client_window_test.sh CLIENT
# shellcheck disable=SC2317  # shellcheck 0.9 takes the checks wait_shot runs for unreachable
set -u
# shellcheck source=../xvfb/common.bash
. "$(dirname "$0")/../xvfb/common.bash"
client=${1:?usage: $0 CLIENT}
need_tools Xvfb xdotool xprop xwininfo import convert
need_built "$client"
make_work floor_client
start_xvfb

# The colours, as hex RGB, of the pixels at logical ($1, $2), ($3, $4), ... of the last shot.
hex_at() {
  local format=""
  while [ $# -ge 2 ]; do
    format+="%[hex:p{$((X + $1)),$((Y + $2))}] "
    shift 2
  done
  convert "$shot" -format "$format" info: 2>/dev/null
}
# True when the shape's hot spot is at ($1, $2): the edge there, the fill below and right of it,
# the background left of it and where the shape has a gap.
shape_at() {
  local seen
  seen=$(hex_at "$1" "$2" $(($1 + 1)) $(($2 + 2)) $(($1 - 1)) "$2" $(($1 + 5)) "$2")
  [ "$seen" = "000000 FFFFFF 0000AA 0000AA " ]
}
# True when the square of a shape at ($1, $2) is all background.
shape_gone() {
  [ "$(convert "$shot" -crop "16x16+$((X + $1))+$((Y + $2))" +repage -format '%k' info:)" = 1 ] &&
    [ "$(hex_at "$1" "$2")" = "0000AA " ]
}

# CASE: the client's arguments, the signal that ends it.
for c in ":TERM" "--busy:INT"; do
  IFS=: read -r args signal <<<"$c"
  what="x11_floor_client${args:+ $args}"
  # shellcheck disable=SC2086  # the arguments are words
  start_app floor 60 "$client" $args
  wid=$(timeout 10 xdotool search --sync --name '^ZEPHORANDULE floor$' | head -n 1)
  [ -n "$wid" ] || die "$what: no window named 'ZEPHORANDULE floor'"
  read_geometry
  if [ "$WIDTH" != 640 ] || [ "$HEIGHT" != 480 ]; then
    fail "$what: the window is ${WIDTH}x$HEIGHT, not 640x480"
  fi
  hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
  [[ $hints == *"minimum size: 640 by 480"* && $hints == *"maximum size: 640 by 480"* ]] ||
    fail "$what: the window may be resized: $hints"
  move_to 200 150
  wait_shot shape_at 200 150 || fail "$what: no shape at (200, 150): $(hex_at 200 150 201 152 199 150 205 150)"
  glide_to 400 300 5
  wait_shot shape_at 400 300 || fail "$what: no shape at (400, 300): $(hex_at 400 300 401 302 399 300 405 300)"
  shape_gone 200 150 || fail "$what: the shape is still at (200, 150)"
  client_pid=$(app_process)
  [ -n "$client_pid" ] || die "$what: the window is there but its process is not"
  kill -"$signal" "$client_pid"
  expect_app_exit
  expect_quiet_stderr
done
finish
