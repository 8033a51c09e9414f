#!/usr/bin/env bash
# Builds everything and starts the program (x64 build) under Wine, in a
# prefix of its own.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/tools/build.sh" >/dev/null
export QEL_WINE_PREFIX=demo
program=${QEL_BUILD_DIR:-$ROOT/build}/x64/bin/utils_demo.exe
exec "$ROOT/tools/wine/run.sh" "$program" "$@"
