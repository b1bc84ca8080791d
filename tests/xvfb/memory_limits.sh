#!/usr/bin/env bash
# The game started in a real window under Xvfb with less and less address space (ulimit -v):
# it either runs (until SIGINT: 130), or ends with one line and its own status (2: no window,
# 4: out of memory), or the dynamic loader cannot even map its libraries (127, before any of
# the game runs). Never an abort, a signal of its own or a library's error dump.
# Usage: memory_limits.sh <zephorandule exe built without sanitizers> <build dir>.
set -u

exe=${1:?usage: $0 <exe> <build dir>}
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"

need_tools Xvfb xdotool timeout
need_built "$exe"
if nm -D "$exe" 2>/dev/null | grep -q __asan_init; then
  echo "FAIL: $exe is a sanitizer build; address-space limits need a plain one"
  exit 1
fi
make_work memory_limits
start_xvfb

# The limits the first reports named, then a fine sweep where the failures lie now.
limits=(1000000 800000 600000 400000 200000 100000 60000 40000)
for ((kb = 36000; kb >= 20000; kb -= 1000)); do limits+=("$kb"); done
ran=0 oom=0 loader=0 lowest_ran=""
# Runs the game under a limit of $1 KB and counts the outcome; "$2" = quiet: no line when it
# ends as it may.
try_limit() {
  local kb=$1 status lines
  (cd "$work" && ulimit -v "$kb" && exec timeout --preserve-status -s INT 2 "$exe" >/dev/null 2>"$work/err")
  status=$?
  lines=$(grep -c '' "$work/err")
  case "$status:$lines" in
    130:0) ran=$((ran + 1)); lowest_ran=$kb ;;
    2:1 | 4:1)
      oom=$((oom + 1))
      [ "${2:-}" = quiet ] || echo "ok: ${kb} KB: status $status: $(cat "$work/err")"
      ;;
    127:1) loader=$((loader + 1)) ;;
    *) fail "${kb} KB: status $status, $lines stderr lines: $(head -c 400 "$work/err")" ;;
  esac
}
for kb in "${limits[@]}"; do try_limit "$kb"; done
tried=${#limits[@]}
# Below the lowest limit it ran under, every 50 KB for 6 MB: where the window's libraries and
# the display's connection run out of room one after another (a crash once hid there).
if [ -n "$lowest_ran" ]; then
  from=$lowest_ran
  for ((kb = from - 50; kb > from - 6000 && kb > 0; kb -= 50)); do
    try_limit "$kb" quiet
    tried=$((tried + 1))
  done
fi
echo "info: ran ${ran}, ended with one line ${oom}, could not load ${loader} of ${tried} limits"
[ "$ran" -gt 0 ] || fail "the game never ran under any limit"
finish
