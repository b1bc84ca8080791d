#!/usr/bin/env bash
# The game's command line and start-up without a window: one meaning per exit status, one line
# on stderr where the README promises one, and output errors that are not taken for success.
# Usage: exit_status_test.sh <zephorandule exe>.
set -u
exe=${1:?usage: $0 <zephorandule exe>}
case $exe in /*) ;; *) exe="$PWD/$exe" ;; esac
failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/zp_exit_status.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
supp="$(cd "$(dirname "$0")/../sanitizer" && pwd)/lsan.supp"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"

# Runs the game with the arguments after "--" under the environment changes before it; sets
# status, out (stdout) and err (stderr).
run() {
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  (cd "$work" && env "${envs[@]}" timeout 20 "$exe" "$@" >"$work/out" 2>"$work/err")
  status=$?
  out=$(cat "$work/out" 2>/dev/null)
  err=$(cat "$work/err")
}
# Checks the last run: status $1, $2 lines on stderr, stderr matching the extended regex $3
# (when given); $4 names the case.
expect() {
  local lines
  lines=$(grep -c '' "$work/err")
  if [ "$status" = "$1" ] && [ "$lines" -eq "$2" ] && { [ -z "$3" ] || grep -qE "$3" <<<"$err"; }; then
    echo "ok: $4: status $status${err:+, stderr: $err}"
  else
    echo "FAIL: $4: status $status (want $1), $lines stderr lines (want $2): $err"
    failures=$((failures + 1))
  fi
}
usage_shown() {
  if [[ $out == Usage:* ]]; then echo "ok: $1 shows the usage"; else
    echo "FAIL: $1 shows '$out'"; failures=$((failures + 1)); fi
}

# --- the command line ---
run -- --help --version
expect 0 0 "" "--help --version"
usage_shown "--help --version"
run -- --version --help
expect 0 0 "" "--version --help"
usage_shown "--version --help"
run -- --version
expect 0 0 "" "--version"
[[ $out =~ ^zephorandule\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: --version says '$out'"; failures=$((failures + 1)); }
run -- --bogus
expect 64 1 "unknown argument '--bogus'" "an unknown argument"
run -- --help --bogus
expect 64 1 "unknown argument '--bogus'" "--help with an unknown argument"
# Standard output that cannot be written: not a success.
for arg in --help --version; do
  (cd "$work" && timeout 20 "$exe" "$arg" >/dev/full 2>"$work/err")
  status=$? err=$(cat "$work/err")
  expect 74 1 "cannot write to standard output" "$arg into a full device"
done
# Standard output closed: the same.
(cd "$work" && timeout 20 "$exe" --version >&- 2>"$work/err")
status=$? err=$(cat "$work/err")
expect 74 1 "cannot write to standard output" "--version with standard output closed"

# --- no window: status 2 and exactly one line ---
run -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -- 
expect 2 1 "cannot open a window" "no display"
# A display no server answers (a number nothing listens on).
n=4242
while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
run -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n" XDG_RUNTIME_DIR= --
expect 2 1 "the X display :$n does not answer" "an unreachable display"

# --- SDL missing or damaged: it is loaded only when a window opens ---
# LD_LIBRARY_PATH puts a stand-in first: a text file, then a real library that is not SDL.
lib="$work/lib"
mkdir -p "$lib"
printf 'not a library\n' >"$lib/libSDL2-2.0.so.0"
run LD_LIBRARY_PATH="$lib" DISPLAY=":$n" --
expect 2 1 "^zephorandule: cannot open a window: SDL cannot be loaded \(.*libSDL2-2\.0\.so\.0.*\); the window needs SDL 2\.26 or later \(libsdl2-2\.0-0\)$" \
  "a damaged libSDL2"
zlib=$(ldconfig -p 2>/dev/null | awk '$1 == "libz.so.1" && /x86-64|64bit/ { print $NF; exit }')
if [ -n "$zlib" ]; then
  cp "$zlib" "$lib/libSDL2-2.0.so.0"
  run LD_LIBRARY_PATH="$lib" DISPLAY=":$n" --
  expect 2 1 "^zephorandule: cannot open a window: SDL cannot be loaded: libSDL2-2\.0\.so\.0 has no SDL_[A-Za-z]+; " \
    "a libSDL2 that is not SDL"
else
  echo "FAIL: no libz.so.1 to stand in for SDL"
  failures=$((failures + 1))
fi
# Without a window SDL is never loaded: a replay goes on as if it were not there.
demo="$(cd "$(dirname "$0")/../demos" && pwd)/whole_board.demo"
run -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$lib" -- --replay "$demo" --headless
expect 0 1 "replayed .*whole_board\.demo" "a headless replay with a damaged libSDL2"
[[ $out == *final\ * ]] || { echo "FAIL: the headless replay printed '$out'"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
