#!/usr/bin/env bash
# The first frame of the given pages beside its floor, in one interleaved run of first_frame.js:
# a bare page that puts one picture into the game's canvas at once (fixtures/floor-picture), and
# one that first compiles and instantiates the wasm of the first page given (fixtures/floor-wasm).
# Usage: first_frame_floor.sh [--runs N] NAME=SITE_DIR [NAME=SITE_DIR ...]
#   (NODE_PATH must hold playwright-core, as for first_frame.js; run it under taskset yourself)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=()
if [ "${1:-}" = --runs ]; then
  [ $# -ge 2 ] || { echo "first_frame_floor.sh: --runs needs a number" >&2; exit 2; }
  runs=(--runs "$2")
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: first_frame_floor.sh [--runs N] NAME=SITE_DIR..." >&2; exit 2; }
first_site=${1#*=}
[ -f "$first_site/zephorandule.wasm" ] || { echo "first_frame_floor.sh: no zephorandule.wasm in $first_site" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/fixtures/floor-picture" "$here/fixtures/floor-wasm" "$work/"
cp "$first_site/zephorandule.wasm" "$work/floor-wasm/"
exec node "$here/first_frame.js" "${runs[@]}" floor-picture="$work/floor-picture" floor-wasm="$work/floor-wasm" "$@"
