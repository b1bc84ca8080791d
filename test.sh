#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize, then runs the whole suite with ctest (the
# browser tests build the web page in build/web themselves), then the Windows leg: the
# Windows game cross-built and tested under wine (below).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-packages.sh" build test
# The browser tests' toolchain (emscripten, Chromium): without it those tests say so and skip.
"$ROOT/scripts/install-packages.sh" webtest ||
  echo "WARNING: emscripten or Chromium could not be installed: the browser tests (web_*) will be skipped" >&2
TREE="$ROOT/build/sanitize"
cmake -S "$ROOT" -B "$TREE" -DZEPHORANDULE_SANITIZE=ON -DZEPHORANDULE_WERROR=ON -DZEPHORANDULE_BENCH=ON >/dev/null
cmake --build "$TREE" -j"$(jobs_count)"
cd "$TREE"
ctest -j"$(jobs_count)" --output-on-failure --timeout 300

# The Windows leg: the game cross-built with mingw-w64 (scripts/build-windows.sh, cached in
# build/windows) and its tests under wine (tests/windows/wine-tests.sh) against this tree's
# Linux game. ZEPHORANDULE_SKIP_WINDOWS=1 skips it; so does a machine that cannot have the
# packages or Debian's sources (said on a line); a failing build or test fails the run.
if [ "${ZEPHORANDULE_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "SKIP: the Windows leg (ZEPHORANDULE_SKIP_WINDOWS=1)"
  exit 0
fi
windows_started=$SECONDS
set +e
"$ROOT/scripts/build-windows.sh"
built=$?
set -e
case $built in
  0)
    set +e
    bash "$ROOT/tests/windows/wine-tests.sh" "$ROOT/build/windows/game" "$TREE"
    tested=$?
    set -e
    [ "$tested" = 77 ] && echo "SKIP: the Windows tests: wine is missing"
    [ "$tested" = 0 ] || [ "$tested" = 77 ] || exit 1
    ;;
  69) echo "SKIP: the Windows leg: the mingw-w64 packages or Debian's SDL2 and libpng sources cannot be had on this machine" ;;
  *) echo "FAIL: the Windows build"; exit 1 ;;
esac
echo "the Windows leg took $((SECONDS - windows_started)) s"
