#!/usr/bin/env bash
# Probe of the test bench: does a test that ends processes by name reach a
# process of another test? A Wine server lists every process of its prefix,
# so a kill by name in a test that shares a prefix ends another test's
# "qel_adb.exe" as well, which then ends without its output.
#   probe-kill-by-name.sh [x64 build folder]
# Runs, as CTest would (its prefix and environment), the helper test whose
# case ends every "qel_adb.exe", while a bystander of that name runs in the
# shared prefix of the run. Exit 1 when the bystander was ended.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/x64}" && pwd)
. "$ROOT/tools/wine/env.sh"
TEST=app_helper_test
WORK=$(mktemp -d)
trap 'exec 7>&- 2>/dev/null; kill "$bystander" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT

bash "$ROOT/tools/wine/bench.sh" up || exit 2
# The bystander: a program named as the adb double that answers each line
# of its input, up once it has answered the first.
cp "$BUILD/bin/utils_probe.exe" "$WORK/qel_adb.exe"
mkfifo "$WORK/in"
WINEPREFIX=$QEL_WINE_RUN/default wine64 "$WORK/qel_adb.exe" <"$WORK/in" >"$WORK/out" 2>&1 &
bystander=$!
exec 7>"$WORK/in"
answers() { [ "$(wc -l <"$WORK/out")" -ge "$1" ]; }
echo attached >&7
for _ in $(seq 3000); do answers 1 && break; sleep 0.1; done
answers 1 || { cat "$WORK/out"; echo "probe: the bystander did not start"; exit 2; }

env=$(ctest --test-dir "$BUILD" --show-only=json-v1 | python3 -c 'import json,sys
t=[t for t in json.load(sys.stdin)["tests"] if t["name"]==sys.argv[1]][0]
print(" ".join(v for p in t["properties"] if p["name"]=="ENVIRONMENT" for v in p["value"]))' "$TEST")
echo "$TEST runs with: $env"
env $env bash "$ROOT/tools/wine/run.sh" "$BUILD/bin/$TEST.exe" --gtest_filter='HelperProcesses.*' >"$WORK/test.out" 2>&1 ||
  { cat "$WORK/test.out"; echo "probe: $TEST failed"; exit 2; }

echo attached >&7 2>/dev/null
for _ in $(seq 600); do answers 2 && break; kill -0 "$bystander" 2>/dev/null || break; sleep 0.1; done
if answers 2; then
  echo "probe: the bystander in the shared prefix still runs"
  status=0
else
  echo "probe: FAULT: $TEST ended the bystander \"qel_adb.exe\" of the shared prefix"
  status=1
fi
bash "$ROOT/tools/wine/bench.sh" down
exit $status
