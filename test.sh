#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize, then runs the whole suite with ctest (the
# browser tests build the web page in build/web themselves).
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
