#!/usr/bin/env bash
# The run command (tools/run.sh) on a finished build, as a user's first
# minutes go: while another agent double already holds the default agent
# port, the run starts and its phone connects through its own agent; a
# package of this test's making, handed to the running program by a second
# start, installs on the phone; Ctrl-C ends the run, the program is pictured
# at its end and nothing of the run stays running. Then Ctrl-C ends a run
# whose X server went first and a run still starting its phone. Every wait
# is bounded by QEL_RUN_TEST_WAIT_S.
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
# Every process a run starts inherits this from its environment, in whatever
# session or process group it lives.
MARK=QEL_RUN_TEST_MARK=$WORK
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The processes of the runs this test started; run_processes lists them one
# "pid ppid session state where-it-waits command" line each.
run_pids() { grep -lszxF "$MARK" /proc/[0-9]*/environ | cut -d/ -f3; }
run_processes() {
  local pids
  pids=$(run_pids | paste -sd,)
  [ -z "$pids" ] || ps -o pid=,ppid=,sid=,stat=,wchan:24=,args= -p "$pids"
}
# Ends whatever of the runs still runs.
end_runs() {
  local pid
  [ -n "${run:-}" ] && kill -KILL -- "-$run" 2>/dev/null
  for pid in $(run_pids); do kill -KILL "$pid" 2>/dev/null; done
  WINEPREFIX=$RUN/prefix wine_stop_server
  rm -f "$RUN/going"
}
# After a part of the test that failed since $1 failures: what the run said;
# the next part starts afresh.
end_part() {
  [ $failures -eq $1 ] && return
  echo "--- tools/run.sh said:"
  cat "$WORK/run.out"
  end_runs
}

# Starts tools/run.sh with job control, so that it is a process group of its
# own that takes SIGINT as in a terminal, even when this test was started
# with SIGINT ignored; its phone folder is removed first, so that nothing of
# an earlier run is taken for this one's.
start_run() {
  rm -rf "$RUN/phone"
  set -m
  env --default-signal=INT "$MARK" bash "$ROOT/tools/run.sh" >"$WORK/run.out" 2>&1 &
  run=$!
  set +m
}

# Polls until the command succeeds; fails after WAIT_S seconds or when the
# run has ended, saying what the second command prints.
wait_until() {
  local what=$1 seen=$2 deadline=$((SECONDS + WAIT_S))
  shift 2
  until "$@"; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$run" 2>/dev/null; then
      fail "$what; $(kill -0 "$run" 2>/dev/null && echo "after ${WAIT_S} s" || echo "the run ended"): $($seen)"
      return 1
    fi
    sleep 0.5
  done
}
agent_asked() { grep -q "	agent	" "$RUN/phone/calls.log" 2>/dev/null; }
adb_asked() { grep -q "	adb	" "$RUN/phone/calls.log" 2>/dev/null; }
calls_seen() { tail -n 5 "$RUN/phone/calls.log" 2>/dev/null || echo "no calls.log"; }
phone_made() { [ -s "$RUN/phone/state.json" ]; }
phone_seen() { ls "$RUN/phone" 2>&1; }
packages() {
  python3 -c 'import json,sys; print(" ".join(p["name"] for p in
              json.load(open(sys.argv[1], encoding="utf-8"))["packages"]))' "$RUN/phone/state.json" 2>&1
}
installed() { packages | grep -qw "$1"; }
phonectl() { WINEPREFIX=$RUN/prefix wine64 "$RUN/program/qel_phonectl.exe" "$@" </dev/null; }

# Sends Ctrl-C to the run and checks that it ends, with status 130 unless
# $1 says any, and leaves nothing running.
interrupt_run() {
  local end status left
  kill -INT -- "-$run" 2>/dev/null
  end=$((SECONDS + WAIT_S))
  while kill -0 "$run" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.5; done
  if kill -0 "$run" 2>/dev/null; then
    fail "Ctrl-C ends the run within ${WAIT_S} s; still running:"$'\n'"$(run_processes)"
    return
  fi
  wait "$run"
  status=$?
  [ "${1:-}" = any ] || [ $status -eq 130 ] || fail "Ctrl-C ends the run with status 130, not $status"
  left=$(run_processes)
  [ -z "$left" ] || fail "nothing of the run stays running once it has ended; still running:"$'\n'"$left"
  WINEPREFIX=$RUN/prefix "$WINESERVER" -k 2>/dev/null && fail "the run's Wine server still ran after the run"
  [ -e "$RUN/going" ] && fail "the ended run is still named as going: $(cat "$RUN/going")"
}

cleanup() {
  [ -n "${decoy_input:-}" ] && exec 7>&-
  end_runs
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

echo "--- a run used and ended by Ctrl-C"
before=$failures
# The note of a run that ended long ago, its pid now another script of the
# same name: no run is going.
bash -c 'exec -a "bash tools/wine/run.sh" sleep 600' &
stale=$!
mkdir -p "$RUN"
echo "$stale :99 127.0.0.1:1" >"$RUN/going"
start_run
wait_until "the phone connects through the run's own agent" calls_seen agent_asked
kill "$stale"

python3 - "$WORK/smoke game.apk" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("AndroidManifest.xml", b"\0" * 64)
EOF
phonectl set /apks/- '{"file":"smoke game.apk","package":"com.tobrelin.smoke","version_code":1,"version_name":"1.0","label":"冒烟测试"}' ||
  fail "the run's phone takes a package"
timeout "$WAIT_S" bash "$ROOT/tools/run.sh" "\"Z:${WORK//\//\\}\\smoke game.apk\"" || fail "the second start hands the package over"
wait_until "the handed package installs on the phone; installed are" packages installed com.tobrelin.smoke

# The picture taken at the end shows that the screen outlived the program.
rm -f "$WORK/run.png"
interrupt_run
[ -f "$WORK/run.png" ] || fail "the run pictures the window at its end; it said: $(grep -a 'picture\|screenshot' "$WORK/run.out")"
[ -f "$RUN/program/FinishTask.dat" ] || fail "the program wrote its task files in its own folder"
end_part $before

echo "--- a run whose X server goes first"
before=$failures
start_run
wait_until "the program asks adb for the phone" calls_seen adb_asked
xvfb=$(for pid in $(run_pids); do [ "$(cat /proc/$pid/comm 2>/dev/null)" = Xvfb ] && echo $pid; done)
if [ -n "$xvfb" ] && kill $xvfb; then
  # Ctrl-C as the programs lose their screen; the run may end by itself.
  interrupt_run any
else
  fail "the run's X server is found and stopped; the run's processes:"$'\n'"$(run_processes)"
fi
end_part $before

echo "--- a run still starting its phone"
before=$failures
start_run
wait_until "the run makes its phone" phone_seen phone_made
interrupt_run
end_part $before
exit $((failures > 0))
