#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize, then runs the whole suite with ctest.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-packages.sh" build test
TREE="$ROOT/build/sanitize"
cmake -S "$ROOT" -B "$TREE" -DZEPHORANDULE_SANITIZE=ON -DZEPHORANDULE_WERROR=ON -DZEPHORANDULE_BENCH=ON >/dev/null
cmake --build "$TREE" -j"$(jobs_count)"
cd "$TREE"
ctest -j"$(jobs_count)" --output-on-failure --timeout 300
