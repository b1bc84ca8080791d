#!/usr/bin/env bash
# Runs the window's picture test (x11_present_test) on a private Xvfb of its own.
# Usage: x11_present.sh TEST_EXECUTABLE
set -u
# shellcheck source=common.bash
. "$(dirname "$0")/common.bash"
need_tools Xvfb xdotool
need_built "$1"
make_work x11_present
start_xvfb
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$lsan_options" "$1" ||
  fail "the window's picture differs from the frame scaled"
finish
