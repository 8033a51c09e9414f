#!/usr/bin/env bash
# Runs one Windows program under wine64 in the run's prefix (or the test's
# own prefix when QEL_WINE_PREFIX names one). CTest's cross-compiling
# emulator for the x64 build.
set -u
. "$(dirname "$0")/env.sh"
export WINEPREFIX=$QEL_WINE_RUN/${QEL_WINE_PREFIX:-default}
mkdir -p "$QEL_WINE_RUN"
(
  flock 9
  wine_ready_prefix
) 9>"$QEL_WINE_ROOT/.lock"
exec env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@"
