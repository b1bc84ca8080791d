#!/usr/bin/env bash
# Runs one part of the browser tests: headless Chromium (through playwright-core) plays the page
# from a local server. Installs what it needs first: the web packages, playwright-core into
# BUILD/web-node from the committed package-lock.json, and the page (./web.sh --build-only).
# Usage: run.sh PROJECT_ROOT BUILD_DIR WEB_REFERENCE PART   (PART: setup, game, touch, report, figures,
# gamepad)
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
  echo "the page and playwright-core are ready"
  exit 0
fi

[ -d "$node_dir/node_modules/playwright-core" ] || skip "playwright-core is not installed (the setup test did not run or was skipped)"
[ -f "$root/build/web/site/zephorandule.wasm" ] || { echo "FAIL: no page built in build/web/site"; exit 1; }
work="$build/web-work/$part"
rm -rf "$work" && mkdir -p "$work"
export NODE_PATH="$node_dir/node_modules"
export ZP_ROOT="$root" ZP_SITE="$root/build/web/site" ZP_WORK="$work" ZP_REFERENCE="$reference"
script="$root/tests/web/browser_test.js"
[ "$part" = gamepad ] && script="$root/tests/web/gamepad_test.js"
exec node "$script" "$part"
