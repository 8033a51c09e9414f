#!/usr/bin/env bash
# The run command (tools/run.sh) on a finished build, as a user's first
# minutes go: while another agent double already holds the default agent
# port, the run starts and its phone connects through its own agent; a
# package of this test's making, handed to the running program by a second
# start, installs on the phone; Ctrl-C ends the run and nothing of it stays
# running. Every wait is bounded by QEL_RUN_TEST_WAIT_S.
#   run_command_test.sh <x64 build folder>
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$1" && pwd)
. "$ROOT/tools/wine/env.sh"
WAIT_S=${QEL_RUN_TEST_WAIT_S:-300}
WORK=$(mktemp -d)
export QEL_BUILD_DIR=${BUILD%/*} QEL_RUN_BUILD=0 QEL_RUN_HOME=$QEL_WINE_RUN/run-command-test \
  QEL_RUN_SCREENSHOT=$WORK/run.png
unset DISPLAY QEL_AGENT_PORT
RUN=$QEL_RUN_HOME
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Polls until the command succeeds; fails after WAIT_S seconds or when the
# run has ended.
wait_until() {
  local what=$1 deadline=$((SECONDS + WAIT_S))
  shift
  until "$@"; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$run" 2>/dev/null; then
      fail "$what"
      return 1
    fi
    sleep 0.5
  done
}
agent_asked() { grep -q "	agent	" "$RUN/phone/calls.log" 2>/dev/null; }
installed() {
  python3 -c 'import json,sys; sys.exit(not any(p["name"] == sys.argv[2] for p in
              json.load(open(sys.argv[1], encoding="utf-8"))["packages"]))' "$RUN/phone/state.json" "$1" 2>/dev/null
}
phonectl() { WINEPREFIX=$RUN/prefix wine64 "$RUN/program/qel_phonectl.exe" "$@" </dev/null; }

cleanup() {
  [ -n "${decoy_input:-}" ] && exec 7>&-
  [ -n "${run:-}" ] && kill -KILL -- "-$run" 2>/dev/null
  WINEPREFIX=$RUN/prefix wine_stop_server
  rm -rf "$WORK" "$RUN"
}
trap cleanup EXIT

# Another agent double on the default port, serving a phone of its own.
mkdir -p "$WORK/decoy"
WINEPREFIX=$QEL_WINE_RUN/default wine64 "$BUILD/bin/qel_phonectl.exe" --dir "Z:${WORK//\//\\}\\decoy" init
decoy_input=$WORK/decoy.in
mkfifo "$decoy_input"
WINEPREFIX=$QEL_WINE_RUN/default wine64 "$BUILD/bin/phone_agent.exe" --dir "Z:${WORK//\//\\}\\decoy" --port 11144 \
  <"$decoy_input" >"$WORK/decoy.out" 2>&1 &
exec 7>"$decoy_input"

# With job control the run is a process group of its own that takes SIGINT,
# as in a terminal.
set -m
bash "$ROOT/tools/run.sh" >"$WORK/run.out" 2>&1 &
run=$!
set +m
wait_until "the phone connects through the run's own agent" agent_asked

python3 - "$WORK/smoke game.apk" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("AndroidManifest.xml", b"\0" * 64)
EOF
phonectl set /apks/- '{"file":"smoke game.apk","package":"com.tobrelin.smoke","version_code":1,"version_name":"1.0","label":"冒烟测试"}' ||
  fail "the run's phone takes a package"
bash "$ROOT/tools/run.sh" "\"Z:${WORK//\//\\}\\smoke game.apk\"" || fail "the second start hands the package over"
wait_until "the handed package installs on the phone" installed com.tobrelin.smoke

kill -INT -- "-$run"
end=$((SECONDS + WAIT_S))
while kill -0 "$run" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.5; done
if kill -0 "$run" 2>/dev/null; then
  fail "Ctrl-C ends the run"
else
  wait "$run"
  status=$?
  [ $status -eq 130 ] || fail "Ctrl-C ends the run with status 130, not $status"
fi
left=$(ps -eo pgid=,stat=,args= | awk -v g="$run" '$1 == g && $2 !~ /^Z/')
[ -z "$left" ] || fail "something of the run is still running: $left"
WINEPREFIX=$RUN/prefix "$WINESERVER" -k 2>/dev/null && fail "the run's Wine server still ran"
[ -f "$RUN/program/FinishTask.dat" ] || fail "the program wrote its task files in its own folder"
[ -e "$RUN/going" ] && fail "the ended run is still named as going"
[ $failures -eq 0 ] || { echo "--- tools/run.sh said:"; cat "$WORK/run.out"; }
exit $((failures > 0))
