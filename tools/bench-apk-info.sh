#!/usr/bin/env bash
# Benchmark of the APK reader: ParseApkInfo (QelGpk, x64 build, under Wine,
# timed inside the process) against one `aapt dump badging` process per APK,
# on APKs made here with aapt2 from the reader's test fixture, grown one
# dimension at a time: resources (strings in the default configuration and
# 40 locales), zip entries (small deflated assets) and size (one stored
# asset of 1 GB); and the system's framework-res.apk. Prints a table of the
# fastest round of each and of aapt's time over ours. Not part of the tests.
#   QEL_BUILD_DIR moves the build folder; QEL_BENCH_ROUNDS repeats each APK
#   (default 10); QEL_WINE_ROOT applies as for the tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
ROUNDS=${QEL_BENCH_ROUNDS:-10}
FRAMEWORK=/usr/share/android-framework-res/framework-res.apk
FIXTURE=$ROOT/tests/gpk/apk/full
GROW=$ROOT/tools/bench/grow_apk.py
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The fixture app with that many strings in each of its 41 configurations.
app() {
  local name=$1 strings=$2 dir=$WORK/$1
  mkdir -p "$dir"
  cp -r "$FIXTURE/res" "$FIXTURE/AndroidManifest.xml" "$dir/"
  [ "$strings" -eq 0 ] || python3 "$GROW" strings "$dir" "$strings"
  aapt2 compile --dir "$dir/res" -o "$dir/res.zip"
  aapt2 link -o "$WORK/$name.apk" -I "$FRAMEWORK" --manifest "$dir/AndroidManifest.xml" "$dir/res.zip"
}
grown() {
  cp "$WORK/small.apk" "$WORK/$1.apk"
  python3 "$GROW" "$2" "$WORK/$1.apk" "$3"
}
app small 0
app strings1000 1000
app strings5000 5000
app strings20000 20000
grown entries10000 entries 10000
grown entries60000 entries 60000
grown size1g size $((1 << 30))

thousands() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
entries() { thousands "$(unzip -Z1 "$1" | wc -l)"; }
size() {
  awk -v b="$(stat -c %s "$1")" 'BEGIN { if (b >= 2^30) printf "%.0f GB", b / 2^30;
                                         else printf "%.1f MB", b / 2^20 }'
}

# One row: ours (fastest round in one process) and aapt (fastest process).
row() {
  local label=$1 apk=$2 ours best= start end
  ours=$("$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/gpk_apk_info_bench.exe" "$ROUNDS" "Z:${apk//\//\\}" | tr -d '\r')
  for _ in $(seq "$ROUNDS"); do
    start=$(date +%s%N)
    aapt dump badging "$apk" >/dev/null
    end=$(date +%s%N)
    if [ -z "$best" ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  awk -v label="$label" -v ours="$ours" -v ns="$best" \
    'BEGIN { printf "| %s | %.2f ms | %.1f ms | %.1f |\n", label, ours, ns / 1e6, ns / 1e6 / ours }'
}

echo "Fastest of $ROUNDS rounds; load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs."
echo
echo "| APK | ParseApkInfo | aapt dump badging | aapt/ours |"
echo "|---|---|---|---|"
row "$(entries "$WORK/small.apk") entries, small resource table" "$WORK/small.apk"
for n in 1000 5000 20000; do
  apk=$WORK/strings$n.apk
  row "$(entries "$apk") entries, $(thousands "$n") resources ($(size "$apk"))" "$apk"
done
for n in 10000 60000; do
  row "$(entries "$WORK/entries$n.apk") entries" "$WORK/entries$n.apk"
done
row "$(size "$WORK/size1g.apk"), $(entries "$WORK/size1g.apk") entries" "$WORK/size1g.apk"
row "framework-res.apk ($(entries "$FRAMEWORK") entries, $(size "$FRAMEWORK"))" "$FRAMEWORK"
echo
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs."
