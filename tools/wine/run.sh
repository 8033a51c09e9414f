#!/usr/bin/env bash
# Runs one Windows program under wine64 in the run's prefix (or the test's
# own prefix when QEL_WINE_PREFIX names one). CTest's cross-compiling
# emulator for the x64 build. With QEL_WINE_X11 set, the program's windows
# are drawn by Wine's X11 driver on an Xvfb server started for this run.
# With QEL_WEB_STANDIN set, a web stand-in of its own runs beside the program
# (see web_start_standin), serving the packages in web-files beside it.
set -u
. "$(dirname "$0")/env.sh"

# A test runs in a second copy of this script whose output goes to a file and
# which holds none of CTest's descriptors: a Wine process left behind (a
# server, a desktop, a child caught half-made by its parent's exit) would
# otherwise keep CTest's pipe open, and CTest would wait for it until the
# time-out although the test had ended.
# The file is passed on to CTest as it grows, by a reader that ends once
# this script has: a test CTest ends at its time-out (killing this script and
# all it started) still shows what it had printed by then.
if [ -n "${QEL_TEST_NAME:-}" ] && [ -z "${QEL_RUN_INNER:-}" ]; then
  out=$(mktemp)
  exec 3<"$out"
  tail -s 0.2 -n +1 --pid=$$ -f <&3 3<&- &
  exec 3<&-
  QEL_RUN_INNER=1 bash "$0" "$@" </dev/null >"$out" 2>&1
  rc=$?
  # A program that Wine never got going prints nothing of its own: the code
  # is all there is to go by.
  [ $rc -ne 0 ] && [ ! -s "$out" ] && echo "$(basename "$1") ended with code $rc before printing anything" >>"$out"
  rm -f "$out"
  exit $rc
fi
if [ -n "${QEL_RUN_INNER:-}" ]; then
  for fd in $(ls /proc/$$/fd); do
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
  done
fi

export WINEPREFIX=$QEL_WINE_RUN/${QEL_WINE_PREFIX:-default}
mkdir -p "$QEL_WINE_RUN"

at_exit=()
run_at_exit() { local c; for c in "${at_exit[@]}"; do eval "$c"; done; }
trap run_at_exit EXIT

if [ -n "${QEL_WEB_STANDIN:-}" ]; then
  web_start_standin "$(dirname "$1")/web-files" || { echo "cannot start the web stand-in" >&2; exit 1; }
  at_exit+=(web_stop_standin)
fi

run_program() { env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@"; }

if [ -z "${QEL_WINE_X11:-}" ]; then
  (
    flock 9
    wine_ready_prefix
  ) 9>"$QEL_WINE_ROOT/.lock"
  # A prefix of the test's own: whatever the program left running ends with it.
  [ -n "${QEL_WINE_PREFIX:-}" ] && at_exit+=(wine_stop_server)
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
