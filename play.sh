#!/usr/bin/env bash
# Plays ZEPHORANDULE: installs what is missing, builds build/zephorandule and starts it.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-packages.sh" build
log="$ROOT/build/build.log"
mkdir -p "$ROOT/build"
echo "Building ZEPHORANDULE (build/zephorandule)..."
if ! { cmake -S "$ROOT" -B "$ROOT/build" -DZEPHORANDULE_TESTS=OFF -DZEPHORANDULE_BENCH=OFF &&
       cmake --build "$ROOT/build" -j"$(jobs_count)" --target zephorandule; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "The build failed; the whole log is in $log" >&2
  exit 1
fi
exec "$ROOT/build/zephorandule" "$@"
