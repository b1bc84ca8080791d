#!/usr/bin/env bash
# Plays ZEPHORANDULE: installs what is missing, builds build/zephorandule and starts it.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$ROOT/scripts/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$ROOT" -B "$ROOT/build" -DZEPHORANDULE_TESTS=OFF -DZEPHORANDULE_BENCH=OFF >/dev/null
cmake --build "$ROOT/build" -j"$(jobs_count)" --target zephorandule >/dev/null
exec "$ROOT/build/zephorandule" "$@"
