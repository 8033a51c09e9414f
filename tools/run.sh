#!/usr/bin/env bash
# Builds the program (x64) and starts QelPhoneManager.exe under Wine with the
# simulated phone as its world: a fresh phone folder with the phone plugged
# in and reachable by adb, the agent double listening on a free port, and the
# USB engine watching that folder; and the web stand-in (testing/web) serving
# every web service and store page on 127.0.0.1.
#
# A run lives in $QEL_RUN_HOME (default $QEL_WINE_ROOT/run-command): its Wine
# prefix (prefix/), its phone folder (phone/, fresh for each run) and the
# program folder the program starts from (program/). Each start copies the
# program's files from the build into the program folder and leaves what the
# program wrote there (task files, downloads, settings) as it was.
#
# With DISPLAY set the window opens on that screen. Without it the program
# runs on a private Xvfb and a picture of the main window is saved every few
# seconds and on exit to $QEL_RUN_SCREENSHOT (default: run-screenshot.png in
# the build folder); the path is printed. Ctrl-C ends the run.
#
# While a run is going in the same QEL_RUN_HOME, tools/run.sh with arguments
# starts the program a second time in that run, which hands its command line
# (a quoted package path, a download link) to the running window; without
# arguments it stops with a message. QEL_RUN_BUILD=0 skips the build.
#
# Everything the run starts lives in a session of its own (the run's world,
# this script again with QEL_RUN_WORLD_OF set): the terminal's Ctrl-C reaches
# only this script, which asks the world to end and waits for it. A SIGINT
# that reached the Wine processes themselves could catch one between fork
# and exec, where Wine's handler deadlocks the new child, which the Wine
# server does not know and so never ends; it also ended the X server before
# the programs on it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}/x64
BIN=$BUILD/bin
. "$ROOT/tools/wine/env.sh"
RUN_HOME=${QEL_RUN_HOME:-$QEL_WINE_ROOT/run-command}
PROGRAM=$RUN_HOME/program
PHONE=$RUN_HOME/phone
# "<pid of run.sh> <display> <web stand-in host:port>" of the run going on in
# RUN_HOME.
GOING=$RUN_HOME/going
export WINEPREFIX=$RUN_HOME/prefix
# The Wine root holds the lock of its prefixes, also for a run home elsewhere.
mkdir -p "$RUN_HOME" "$QEL_WINE_ROOT"
SCRIPT=$(realpath "$0")

# A Unix path as the Windows programs see it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Starts the program with the arguments as its command line after its name,
# as typed (a package path in double quotes, as the file browser hands it
# on): through cmd, since Wine would escape quotes inside an argument.
start_program() {
  QEL_RUN_PROGRAM="\"$(winpath "$PROGRAM/QelPhoneManager.exe")\"" QEL_RUN_ARGUMENTS="$*" \
    wine64 cmd /c "%QEL_RUN_PROGRAM%${*:+ %QEL_RUN_ARGUMENTS%}"
}

# Whether process $1 runs this very script: a reused pid of another script
# of that name (the test bench's run.sh) is no run.
runs_this_script() {
  local arg
  while IFS= read -r -d '' arg; do
    [ "$(cd "/proc/$1/cwd" 2>/dev/null && realpath -e -- "$arg" 2>/dev/null)" = "$SCRIPT" ] && return 0
  done 2>/dev/null <"/proc/$1/cmdline"
  return 1
}

# Prints the pid and display of the run going on in RUN_HOME; fails when none is.
going_run() {
  local pid display web
  read -r pid display web 2>/dev/null <"$GOING" || return 1
  [ -n "$pid" ] && runs_this_script "$pid" || return 1
  printf '%s %s\n' "$pid" "$display"
}

# Written whole and moved in place, so that a second start never reads half.
# The run is named by the pid of the script the user started.
claim_run() { echo "${QEL_RUN_WORLD_OF:-$$} $*" >"$GOING.$$" && mv -f "$GOING.$$" "$GOING"; }

if [ -z "${QEL_RUN_WORLD_OF:-}" ]; then
  if going=$(going_run); then
    read -r pid display <<<"$going"
    if [ $# -eq 0 ] || [ -z "$display" ]; then
      echo "a run is already going in $RUN_HOME (tools/run.sh, process $pid)." >&2
      [ $# -eq 0 ] && echo "Arguments are handed to its program; a second run needs another QEL_RUN_HOME." >&2
      [ -n "$display" ] || echo "It is still starting: try again once its window is open." >&2
      exit 1
    fi
    DISPLAY=$display start_program "$@"
    exit
  fi
  claim_run
  trap 'rm -f "$GOING"' EXIT
  trap 'exit 130' INT TERM HUP

  if [ "${QEL_RUN_BUILD:-1}" != 0 ]; then
    echo "building (the first build on a new machine takes about ten minutes)..."
    QEL_ARCHES=${QEL_ARCHES:-x64} bash "$ROOT/tools/build.sh"
  fi
  [ -f "$BIN/QelPhoneManager.exe" ] || { echo "no program in $BIN: build it first" >&2; exit 1; }

  # The program's own files, nothing a test left in the build's folder.
  mkdir -p "$PROGRAM/drv"
  for item in QelPhoneManager.exe QelUtils_x64.dll QelGpk_x64.dll QelNet_x64.dll QelDeraVezir_x64.dll \
              usb_engine.dll download_engine.dll Minizip.dll dskinliteu_x64.dll \
              tobrelin_market.apk skin icon wdj xl phone_agent.exe qel_phonectl.exe window_shot.exe; do
    [ -e "$BIN/$item" ] && cp -R --remove-destination "$BIN/$item" "$PROGRAM/"
  done
  cp --remove-destination "$BIN"/drv/*.exe "$PROGRAM/drv/"

  # A signal that comes while the world is being started is passed on once
  # its pid is known. No Windows program of the run reads the terminal.
  interrupted=
  trap 'interrupted=1' INT TERM HUP
  QEL_RUN_WORLD_OF=$$ setsid bash "$0" "$@" </dev/null &
  world=$!
  trap 'kill -TERM "$world" 2>/dev/null' INT TERM HUP
  [ -z "$interrupted" ] || kill -TERM "$world"
  # A signal ends a wait early; the world's own status is the run's.
  while :; do
    status=0
    wait "$world" || status=$?
    kill -0 "$world" 2>/dev/null || break
  done
  exit "$status"
fi

# The run's world, in its own session; it ends when its program does or when
# the run asks it to.

# The Wine processes of the run's prefix, known to its server or not.
prefix_processes() {
  local pid
  for pid in $(grep -lszxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ | cut -d/ -f3); do
    [[ $(readlink "/proc/$pid/exe") == "${WINE64%/*}"/* ]] && echo "$pid"
  done
}

# Ends the Wine processes of the prefix. A process caught starting when its
# server goes is left waiting for it forever, so what the server did not end
# is killed, and a server one of those had started again is stopped.
stop_prefix() {
  local left
  wine_stop_server
  left=$(prefix_processes)
  [ -n "$left" ] || return 0
  echo "ending what the Wine server left: $(ps -o args= -p "$(paste -sd, <<<"$left")" | paste -sd';')"
  kill -KILL $left 2>/dev/null
  wine_stop_server
}

headless=
agent_input=
cleanup() {
  set +e
  # A second Ctrl-C must not cut the ending short.
  trap '' TERM
  if [ -n "$headless" ] && [ -n "${XVFB_PID:-}" ]; then
    if wine64 "$PROGRAM/window_shot.exe" "Tobrelin游戏助手" "$(winpath "$shot")" >/dev/null 2>&1 9>&-; then
      echo "screenshot: $shot"
    else
      echo "no picture at the end: the window or its screen was gone"
    fi
  fi
  [ -n "$agent_input" ] && exec 7>&-
  [ -n "${QEL_WEB_PID:-}" ] && web_stop_standin
  [ -d "$WINEPREFIX" ] && stop_prefix
  [ -n "$headless" ] && [ -n "${XVFB_PID:-}" ] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }
}
trap cleanup EXIT
# The run's way to end its world; SIGINT is ignored here, as in every
# background job of a script.
trap 'exit 130' TERM

if [ -z "${DISPLAY:-}" ]; then
  headless=1
  wine_start_xvfb || { echo "cannot start Xvfb" >&2; exit 1; }
fi
shot=${QEL_RUN_SCREENSHOT:-$BUILD/run-screenshot.png}
(
  flock 9
  wine_ready_prefix
  wine_use_x11
) 9>"$QEL_WINE_ROOT/.lock"

# The simulated phone, fresh for each run; the control tool beside the
# program finds it by qel_phone.txt.
rm -rf "$PHONE"
mkdir -p "$PHONE"
export QEL_PHONE_DIR
QEL_PHONE_DIR=$(winpath "$PHONE")
printf '%s\n' "$QEL_PHONE_DIR" >"$PROGRAM/qel_phone.txt"
for command in init plug ready; do
  wine64 "$PROGRAM/qel_phonectl.exe" $command >/dev/null 9>&-
done

# The agent double on a port of its own, named to the program by
# QEL_AGENT_PORT; it ends when its input closes (at the end of the run).
agent_input=$(mktemp -u)
agent_output=$(mktemp -u)
mkfifo "$agent_input" "$agent_output"
wine64 "$PROGRAM/phone_agent.exe" --port 0 <"$agent_input" >"$agent_output" 2>&1 9>&- &
exec 7>"$agent_input"
unset QEL_AGENT_PORT
said=
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ] && IFS= read -r -t $((deadline - SECONDS)) line; do
  line=${line%$'\r'}
  case $line in
    "listening 127.0.0.1:"*) export QEL_AGENT_PORT=${line##*:}; break ;;
  esac
  said+="$line "
done <"$agent_output"
rm -f "$agent_input" "$agent_output"
if [ -z "${QEL_AGENT_PORT:-}" ]; then
  echo "the phone's agent double did not start within 120 s: ${said:-it said nothing}" >&2
  exit 1
fi

# The web stand-in, named to the program by QEL_WEB_HOST.
web_start_standin "$BIN/web-files" || { echo "cannot start the web stand-in" >&2; exit 1; }

claim_run "$DISPLAY" "$QEL_WEB_HOST"
echo "phone folder: $PHONE (the program folder's qel_phonectl.exe controls it)"
echo "web stand-in: http://$QEL_WEB_HOST/ (packages of $BIN/web-files under /files/)"
echo "starting $PROGRAM/QelPhoneManager.exe: its window opens in a few seconds"
start_program "$@" 9>&- &
program=$!
if [ -n "$headless" ]; then
  echo "no DISPLAY: the main window is pictured every 3 s in $shot"
  wine64 "$PROGRAM/window_shot.exe" "Tobrelin游戏助手" "$(winpath "$shot")" 3 >/dev/null 2>&1 9>&- &
fi
wait "$program"
