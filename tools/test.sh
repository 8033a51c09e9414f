#!/usr/bin/env bash
# Builds x86 and x64 and runs every test of the x64 build under Wine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/tools/build.sh"
ctest --test-dir "${QEL_BUILD_DIR:-$ROOT/build}/x64" -j "$(nproc)" --output-on-failure "$@"
