#!/usr/bin/env bash
# Builds the program (x64) and starts QelPhoneManager.exe under Wine, in a
# prefix of its own, with the simulated phone as its world: a fresh phone
# folder with the phone plugged in and reachable by adb, the agent double
# listening, and the USB engine watching that folder; and the web stand-in
# (testing/web) serving every web service and store page on 127.0.0.1.
# With DISPLAY set the window opens on that screen. Without it the program
# runs on a private Xvfb and a picture of the main window is saved every few
# seconds and on exit to $QEL_RUN_SCREENSHOT (default: run-screenshot.png in
# the build folder); the path is printed. Ctrl-C ends the run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QEL_ARCHES=${QEL_ARCHES:-x64} bash "$ROOT/tools/build.sh" >/dev/null
BUILD=${QEL_BUILD_DIR:-$ROOT/build}/x64
BIN=$BUILD/bin
. "$ROOT/tools/wine/env.sh"
export WINEPREFIX=$QEL_WINE_RUN/run
mkdir -p "$QEL_WINE_RUN"

# A Unix path as the Windows programs see it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

headless=
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  wine_start_xvfb || { echo "cannot start Xvfb" >&2; exit 1; }
fi
shot=${QEL_RUN_SCREENSHOT:-$BUILD/run-screenshot.png}
agent_input=
cleanup() {
  set +e
  if [ -n "$headless" ]; then
    wine64 "$BIN/window_shot.exe" "Tobrelin游戏助手" "$(winpath "$shot")" >/dev/null 2>&1 9>&-
    echo "screenshot: $shot"
  fi
  [ -n "$agent_input" ] && exec 7>&-
  [ -n "${QEL_WEB_PID:-}" ] && web_stop_standin
  wine_stop_server
  [ -n "$headless" ] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }
}
trap cleanup EXIT
trap 'exit 130' INT TERM
(
  flock 9
  wine_ready_prefix
  wine_use_x11
) 9>"$QEL_WINE_ROOT/.lock"

# The simulated phone, fresh for each run.
phone=$QEL_WINE_ROOT/run-phone
rm -rf "$phone"
mkdir -p "$phone"
export QEL_PHONE_DIR
QEL_PHONE_DIR=$(winpath "$phone")
for command in init plug ready; do
  wine64 "$BIN/qel_phonectl.exe" $command >/dev/null 9>&-
done
# The agent double ends when its input closes (at the end of the run).
agent_input=$(mktemp -u)
mkfifo "$agent_input"
wine64 "$BIN/phone_agent.exe" <"$agent_input" >/dev/null 2>&1 9>&- &
exec 7>"$agent_input"
rm -f "$agent_input"

# The web stand-in, named to the program by QEL_WEB_HOST.
web_start_standin "$BIN/web-files" || { echo "cannot start the web stand-in" >&2; exit 1; }

wine64 "$BIN/QelPhoneManager.exe" "$@" 9>&- &
program=$!
if [ -n "$headless" ]; then
  echo "no DISPLAY: the main window is pictured every 3 s in $shot"
  wine64 "$BIN/window_shot.exe" "Tobrelin游戏助手" "$(winpath "$shot")" 3 >/dev/null 2>&1 9>&- &
fi
wait "$program"
