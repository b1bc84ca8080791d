# The private X server of the real-window checks and tools: sourced by common.bash and
# tools/measure-performance.sh.

# Starts Xvfb (1280x1024, 24 bits, no TCP) on a free display, which it writes into "$1/display",
# and sets xvfb_pid to its process. Once xdotool can reach it (at most about 10 s), exports
# DISPLAY and returns 0; returns 1 when the server ends or never answers, DISPLAY unchanged.
start_private_xvfb() {
  local n="" i
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    n=$(head -n 1 "$1/display" 2>/dev/null)
    [ -n "$n" ] && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    n=""
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$n" ] || return 1
  export DISPLAY=":$n"
}
