#!/usr/bin/env bash
# Plays ZEPHORANDULE in a browser: installs what is missing, builds the page in build/web/site
# with emscripten and serves it on 127.0.0.1 until Ctrl+C.
# Usage: ./web.sh [--port N] [--build-only] [--tree DIR]   (port 8640 by default, any free one
# if taken; --tree: the emscripten tree, build/web by default, the page in DIR/site)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
port=8640
build_only=0
tree="$ROOT/build/web"
while [ $# -gt 0 ]; do
  case $1 in
    --port)
      if ! { [ $# -ge 2 ] && [[ $2 =~ ^[0-9]{1,5}$ ]] && [ "$2" -le 65535 ]; }; then
        echo "web.sh: --port needs a number 0..65535" >&2
        exit 64
      fi
      port=$2
      shift 2 ;;
    --build-only) build_only=1; shift ;;
    --tree)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        echo "web.sh: --tree needs a folder" >&2
        exit 64
      fi
      tree=$(realpath -m "$2")
      shift 2 ;;
    -h | --help)
      echo "usage: $0 [--port N] [--build-only] [--tree DIR]"
      exit 0 ;;
    *) echo "web.sh: unknown argument '$1' (try --help)" >&2; exit 64 ;;
  esac
done
"$ROOT/scripts/install-packages.sh" web
log="$tree/build.log"
mkdir -p "$tree"
# Debian's emscripten finds its JavaScript tools (acorn, terser) there when it optimises.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
echo "Building the web page (${tree#"$ROOT"/}/site)..."
if ! { emcmake cmake -S "$ROOT" -B "$tree" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$tree" -j"$(jobs_count)"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "The build failed; the whole log is in $log" >&2
  exit 1
fi
[ "$build_only" -eq 1 ] && exit 0
echo "Open the address below in a browser; Ctrl+C stops the server."
exec node "$ROOT/tools/serve-web.js" --or-any "$port" "$tree/site"
