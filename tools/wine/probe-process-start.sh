#!/usr/bin/env bash
# Probe of the test bench: does Wine refuse process starts on a loaded
# machine? Several programs in one prefix of their own each start a child
# with piped output many times, as the product starts adb; every start that
# failed is printed with Windows' error. On this machine at a load of about
# 35 (two suites beside it), 3 of some 4,200 starts failed with error 1359
# (ERROR_INTERNAL_ERROR): Wine's server saw the child end before its
# start-up was done. A product that starts adb takes that for "adb did not
# run" ("程序运行异常！").
#   probe-process-start.sh [programs] [starts each] [x64 build folder]
# Exit 1 when a start failed.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PROGRAMS=${1:-8}
STARTS=${2:-300}
BUILD=$(cd "${3:-$ROOT/build/x64}" && pwd)
. "$ROOT/tools/wine/env.sh"
WORK=$(mktemp -d)
export WINEPREFIX=$QEL_WINE_ROOT/probe-process-start
trap 'wine_stop_server; rm -rf "$WORK"' EXIT
wine_ready_prefix || { echo "probe: no prefix"; exit 2; }
for n in $(seq "$PROGRAMS"); do
  wine64 "$BUILD/bin/start_probe.exe" "$STARTS" >"$WORK/out-$n" 2>&1 </dev/null &
done
wait
cat "$WORK"/out-*
! grep -q "failed,\|ended with" "$WORK"/out-*
