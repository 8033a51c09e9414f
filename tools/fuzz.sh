#!/usr/bin/env bash
# Fuzz run of every reader of outside input (APK manifest and resource table,
# package archives and their manifests, zip entry names, the save package's
# configuration, download lists and links, update replies, the update
# service's data files): mutated inputs in supervised children under Wine,
# counting crashes, hangs and files written outside the destination.
#   bash tools/fuzz.sh                 the fixed-seed run of the tests (1000 cases a reader)
#   bash tools/fuzz.sh --long          200000 cases a reader with a new seed
#   further options go to the program: --reader NAME, --cases N, --seed S, --budget-ms T
# Inputs that caused a finding are kept in build/fuzz/findings. QEL_BUILD_DIR
# moves the build folder; QEL_WINE_ROOT the Wine folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
args=(--cases 1000 --seed 1)
if [ "${1:-}" = --long ]; then
  shift
  args=(--cases 200000 --seed "$(date +%s)")
fi
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null
WORK=$BUILD/fuzz
mkdir -p "$WORK"
QEL_WINE_PREFIX=fuzz "$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/qel_fuzz.exe" "${args[@]}" \
  --findings "Z:${WORK//\//\\}\\findings" "$@"
