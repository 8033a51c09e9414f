#!/usr/bin/env bash
# The install queue against a pulled cable, as a user meets it: the program
# of tools/run.sh runs on the simulated phone; every 2 to 6 seconds a package
# ("游戏 N.apk") is handed over by a second start, as the file browser does,
# and now and then, just after the program began to check or install a
# package, the cable comes out for 1 to 5 seconds and goes back in. When the
# time is up the phone is left connected and one more package is handed
# over. The run passes when that package installs within the bound, every
# package the window took (its import read it) either is on the phone or had
# its install tried (its row failed: the install worker reports each
# attempt, whatever its end, to the web stand-in's statistics service, also
# one that ended before adb logged an install call), and no package's
# install was started more than once. A hand-over the window did not take
# (a second start gives up on a window that has not answered for a while)
# is listed apart; the last package is handed over again until the window
# takes it.
#   tools/soak-install-queue.sh [--seconds N] [--seed S]
# N defaults to 300; S (the random choices) to a new one, printed so that a
# run can be repeated. QEL_SOAK_WAIT_S bounds each wait (default 300). It
# starts the last x64 build (QEL_RUN_BUILD=1 builds first) in a run of its
# own, $QEL_WINE_ROOT/soak-install, which stays for a look afterwards: the
# phone's call log in phone/calls.log, the program's task files in program/,
# and a picture of the window as it ended.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/wine/env.sh"
SECONDS_TOTAL=300
SEED=$(( $(date +%s) % 32768 ))
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) SECONDS_TOTAL=$2; shift 2 ;;
    --seed) SEED=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--seed S]" >&2; exit 2 ;;
  esac
done
WAIT_S=${QEL_SOAK_WAIT_S:-300}
RUN=$QEL_WINE_ROOT/soak-install
WORK=$(mktemp -d)
export QEL_RUN_HOME=$RUN QEL_RUN_BUILD=${QEL_RUN_BUILD:-0} QEL_RUN_SCREENSHOT=$RUN/soak-end.png
unset DISPLAY QEL_AGENT_PORT
RANDOM=$SEED
echo "seed $SEED, $SECONDS_TOTAL s; the run lives in $RUN"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Each call to the phone or the program is bounded: a Wine process that
# hangs (one holding the phone folder's lock froze the phone for minutes
# once) must not stop the run.
phonectl() {
  WINEPREFIX=$RUN/prefix timeout 120 env LC_ALL=zh_CN.UTF-8 "$WINE64" "$RUN/program/qel_phonectl.exe" "$@" \
    </dev/null >/dev/null 2>&1
}
calls() { cat "$RUN/phone/calls.log" 2>/dev/null; }
installed() {
  python3 -c 'import json,sys; sys.exit(not any(p["name"] == sys.argv[2] for p in
              json.load(open(sys.argv[1], encoding="utf-8"))["packages"]))' "$RUN/phone/state.json" "$1" 2>/dev/null
}
usb_state() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1], encoding="utf-8"))["usb"])' "$RUN/phone/state.json"
}
# adb install calls of one package file; whether the import read it.
install_calls() { calls | grep -c $'\tadb\tinstall .*\\\\'"$1\"" ; }
taken() { calls | grep -q $'\taapt\t.*\\\\'"$1\""; }
# The request log of the run's web stand-in (JSON), named in its note.
standin_requests() {
  local web
  web=$(cut -d' ' -f3 "$RUN/going" 2>/dev/null) && [ -n "$web" ] || return 1
  python3 -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(
    "http://%s/_standin/requests" % sys.argv[1], timeout=30).read())' "$web" 2>/dev/null
}
# The package names of the install attempts the install worker reported,
# one a line.
tried_packages() {
  standin_requests | python3 -c '
import base64, json, sys, urllib.parse
log = json.load(sys.stdin)
prefix = b"number=403&content="
for item in log:
    query = base64.b64decode(item.get("query_b64", ""))
    if item.get("path") == "/qel_tongji.php" and query.startswith(prefix):
        for field in urllib.parse.unquote_to_bytes(query[len(prefix):]).split(b"\x01"):
            if field.startswith(b"com.tobrelin.soak."):
                print(field.decode())
' 2>/dev/null
}

cleanup() {
  [ -n "${cable_pid:-}" ] && kill "$cable_pid" 2>/dev/null
  # The run ends once its world has: its picture taken and its prefix
  # stopped, which takes a while on a loaded machine. Cut short, that world
  # would go on stopping the prefix while the next run starts in it.
  if [ -n "${run:-}" ]; then
    kill -INT -- "-$run" 2>/dev/null
    local end=$((SECONDS + WAIT_S))
    while kill -0 "$run" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.5; done
    kill -0 "$run" 2>/dev/null && echo "the run did not end within $WAIT_S s of its interrupt"
    kill -KILL -- "-$run" 2>/dev/null
  fi
  WINEPREFIX=$RUN/prefix wine_stop_server
  rm -rf "$WORK"
}
trap cleanup EXIT

# Polls until the command succeeds; false after WAIT_S seconds or once the
# run has ended.
wait_until() {
  local deadline=$((SECONDS + WAIT_S))
  until "$@"; do
    [ $SECONDS -ge $deadline ] || ! kill -0 "$run" 2>/dev/null && return 1
    sleep 0.5
  done
}
phone_connected() { calls | grep -q $'\tagent\t'; }

package_name() { printf 'com.tobrelin.soak.g%d' "$1"; }
# Package N: made, made known to the phone's adb and aapt by its file name,
# and handed to the running program.
hand_over() {
  local file="$WORK/游戏 $1.apk"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("AndroidManifest.xml", b"\0" * 64)' "$file"
  phonectl set /apks/- "{\"file\":\"游戏 $1.apk\",\"package\":\"$(package_name "$1")\",\"version_code\":1,\"version_name\":\"1.0\",\"label\":\"游戏 $1\"}"
  timeout 120 bash "$ROOT/tools/run.sh" "\"$(winpath "$file")\"" </dev/null >/dev/null 2>&1
}

# Pulls the cable now and then, a moment after the program began to check
# the phone for an install or to install, never twice within 6 seconds.
cable() {
  local last=-6 line
  while IFS= read -r line; do
    (( SECONDS - last < 6 || RANDOM % 2 != 0 )) && continue
    sleep "0.$((RANDOM % 10))"
    phonectl unplug
    echo "pulled at ${SECONDS}s, after: ${line#*$'\t'}" >>"$WORK/pulls"
    sleep $((1 + RANDOM % 5))
    phonectl plug
    last=$SECONDS
  done < <(tail -n0 -F --pid=$$ "$RUN/phone/calls.log" 2>/dev/null |
           grep --line-buffered -E $'\tadb\t(install |shell getprop ro.build.version.sdk)')
}

# The program keeps its task rows and the phone its packages from one run
# to the next; rows of an earlier run would install its packages again.
rm -rf "$RUN/program" "$RUN/phone"
set -m
bash "$ROOT/tools/run.sh" >"$WORK/run.out" 2>&1 &
run=$!
set +m
if ! wait_until phone_connected; then
  echo "FAILED: the run's phone never connected"; cat "$WORK/run.out"; exit 1
fi
cable &
cable_pid=$!
end=$((SECONDS + SECONDS_TOTAL))
count=0
while [ $SECONDS -lt $end ]; do
  count=$((count + 1))
  hand_over $count
  sleep $((2 + RANDOM % 5))
done
kill "$cable_pid" 2>/dev/null
wait "$cable_pid" 2>/dev/null
cable_pid=
# Back in when the cable was out as it stopped; a plug of a phone in use would
# make it ask its user again.
[ "$(usb_state)" != unplugged ] || phonectl plug
pulls=$(cat "$WORK/pulls" 2>/dev/null | wc -l)

# The phone stays connected; the package handed over last must install.
count=$((count + 1))
hand_over $count
again=$((SECONDS + WAIT_S))
while ! taken "游戏 $count.apk" && [ $SECONDS -lt $again ]; do
  wait_until taken "游戏 $count.apk" || hand_over $count
done
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
wait_until installed "$(package_name $count)" ||
  fail "游戏 $count.apk, handed over last with the phone connected, was not installed within $WAIT_S s"
# Rows still waiting when the last package went through get their turn now.
settled() {
  local i tried
  tried=$(tried_packages)
  for i in $(seq 1 $count); do
    taken "游戏 $i.apk" && ! installed "$(package_name $i)" && ! grep -qx "$(package_name $i)" <<<"$tried" && return 1
  done
  return 0
}
wait_until settled || fail "the rows still waiting were not installed or tried within $WAIT_S s"
on_phone=0 failed=0 untaken=
tried=$(tried_packages)
for i in $(seq 1 $count); do
  tries=$(install_calls "游戏 $i.apk")
  [ "$tries" -le 1 ] || fail "游戏 $i.apk was started $tries times"
  if installed "$(package_name $i)"; then
    on_phone=$((on_phone + 1))
  elif [ "$tries" -ge 1 ] || grep -qx "$(package_name $i)" <<<"$tried"; then
    failed=$((failed + 1))
  elif taken "游戏 $i.apk"; then
    fail "游戏 $i.apk is neither on the phone nor was its install tried"
  else
    untaken+=" $i"
  fi
done
echo "handed over $count packages, $pulls cable pulls: $on_phone on the phone, $failed failed"
[ -n "$untaken" ] && echo "not taken by the window (no row):$untaken"
[ -s "$WORK/pulls" ] && sed 's/^/  /' "$WORK/pulls"
cp "$RUN/phone/calls.log" "$RUN/soak-calls.log" 2>/dev/null
standin_requests >"$RUN/soak-requests.json"
echo "call log: $RUN/soak-calls.log; web requests: $RUN/soak-requests.json; window at the end: $QEL_RUN_SCREENSHOT"
[ $failures -eq 0 ] && echo "PASSED (seed $SEED)" || echo "FAILED (seed $SEED)"
exit $((failures > 0))
