#!/usr/bin/env bash
# Runs one part of the browser tests: Chromium (through playwright-core) plays the page from a
# local server, headless, or in a window on a private Xvfb for the parts that need one (headful).
# Installs what it needs first: the web packages, playwright-core into BUILD/web-node from the
# committed package-lock.json, the page (./web.sh --build-only) and the test page beside it
# (build/web/test-site, the target zephorandule_web_test).
# Usage: run.sh PROJECT_ROOT BUILD_DIR WEB_REFERENCE PART
#   (PART: setup, game, touch, report, page, offline, figures, headful, gamepad)
# Exit status 77 (skipped) only when the browser toolchain cannot be installed here.
set -uo pipefail
root=$1
build=$2
reference=$3
part=$4

skip() {
  echo "======================================================================"
  echo "SKIPPED: the browser tests cannot run here: $1"
  echo "======================================================================"
  exit 77
}

missing_tools() {
  local t missing=()
  for t in em++ emcmake chromium node npm; do command -v "$t" >/dev/null 2>&1 || missing+=("$t"); done
  echo "${missing[*]}"
}
if [ -n "$(missing_tools)" ]; then
  "$root/scripts/install-packages.sh" webtest || true
  [ -z "$(missing_tools)" ] || skip "missing $(missing_tools) and they could not be installed"
fi

node_dir="$build/web-node"
if [ "$part" = setup ]; then
  mkdir -p "$node_dir"
  if ! cmp -s "$root/tests/web/package-lock.json" "$node_dir/package-lock.json" ||
     [ ! -d "$node_dir/node_modules/playwright-core" ]; then
    cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$node_dir/"
    (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error) ||
      skip "npm could not install playwright-core"
  fi
  "$root/web.sh" --build-only || { echo "FAIL: the web page does not build"; exit 1; }
  NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" \
    cmake --build "$root/build/web" --target zephorandule_web_test -j6 >"$root/build/web/test-build.log" 2>&1 ||
    { tail -n 30 "$root/build/web/test-build.log"; echo "FAIL: the test page does not build"; exit 1; }
  echo "the page and playwright-core are ready"
  exit 0
fi

[ -d "$node_dir/node_modules/playwright-core" ] || skip "playwright-core is not installed (the setup test did not run or was skipped)"
for site in site test-site; do
  [ -f "$root/build/web/$site/zephorandule.wasm" ] || { echo "FAIL: no page built in build/web/$site"; exit 1; }
done
work="$build/web-work/$part"
rm -rf "$work" && mkdir -p "$work"
export NODE_PATH="$node_dir/node_modules"
export ZP_ROOT="$root" ZP_SITE="$root/build/web/site" ZP_TEST_SITE="$root/build/web/test-site"
export ZP_WORK="$work" ZP_REFERENCE="$reference"
if [ "$part" = headful ]; then
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
    "$root/scripts/install-packages.sh" test || true
  fi
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
    skip "Xvfb, xdotool or ImageMagick's import is missing"
  fi
  # shellcheck source=tests/xvfb/display.bash
  . "$root/tests/xvfb/display.bash"
  start_private_xvfb "$work" || { echo "FAIL: no private Xvfb"; exit 1; }
  node "$root/tests/web/browser_test.js" "$part"
  status=$?
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  exit "$status"
fi
script="$root/tests/web/browser_test.js"
[ "$part" = gamepad ] && script="$root/tests/web/gamepad_test.js"
exec node "$script" "$part"
