#!/usr/bin/env bash
# Runs one Windows program under wine64 in the run's prefix (or the test's
# own prefix when QEL_WINE_PREFIX names one). CTest's cross-compiling
# emulator for the x64 build. With QEL_WINE_X11 set, the program's windows
# are drawn by Wine's X11 driver on an Xvfb server started for this run.
# With QEL_WEB_STANDIN set, a web stand-in of its own runs beside the program
# (see web_start_standin), serving the packages in web-files beside it.
set -u
. "$(dirname "$0")/env.sh"
export WINEPREFIX=$QEL_WINE_RUN/${QEL_WINE_PREFIX:-default}
mkdir -p "$QEL_WINE_RUN"

at_exit=()
run_at_exit() { local c; for c in "${at_exit[@]}"; do eval "$c"; done; }
trap run_at_exit EXIT

if [ -n "${QEL_WEB_STANDIN:-}" ]; then
  web_start_standin "$(dirname "$1")/web-files" || { echo "cannot start the web stand-in" >&2; exit 1; }
  at_exit+=(web_stop_standin)
fi

# A test's output goes through a file: Wine daemons that a test happens to
# start inherit its output, and CTest would wait for them to close the pipe.
run_program() {
  if [ -z "${QEL_TEST_NAME:-}" ]; then
    env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@"
    return
  fi
  local out rc
  out=$(mktemp)
  env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@" >"$out" 2>&1
  rc=$?
  cat "$out"; rm -f "$out"
  return $rc
}

if [ -z "${QEL_WINE_X11:-}" ]; then
  (
    flock 9
    wine_ready_prefix
  ) 9>"$QEL_WINE_ROOT/.lock"
  run_program "$@"
  exit
fi
wine_start_xvfb || { echo "cannot start Xvfb" >&2; exit 1; }
at_exit+=('wine_stop_server; kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null')
(
  flock 9
  wine_ready_prefix
  wine_use_x11
) 9>"$QEL_WINE_ROOT/.lock"
run_program "$@"
