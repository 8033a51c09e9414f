#!/usr/bin/env bash
# Benchmark of the file checksums: CalcFileCrc and GetFileMD5 (x64 build,
# under Wine, timed inside the process) against zlib's crc32 (through
# Python's zlib, timed inside the interpreter) and md5sum on the same 500 MB
# file, best of QEL_BENCH_ROUNDS runs each (default 3). Prints the times and
# the ratios. Not part of the tests.
#   QEL_BUILD_DIR and QEL_WINE_ROOT apply as for the tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
ROUNDS=${QEL_BENCH_ROUNDS:-3}
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FILE=$WORK/data.bin
head -c $((500 * 1024 * 1024)) /dev/urandom > "$FILE"
cat "$FILE" > /dev/null

best() { sort -g | head -1; }
ours_crc=() ours_md5=() zlib=() md5=()
for _ in $(seq "$ROUNDS"); do
  read -r crc_ms md5_ms ours_crc32 ours_digest < <("$ROOT/tools/wine/run.sh" \
    "$BUILD/x64/bin/utils_checksum_bench.exe" "Z:${FILE//\//\\}" | tr -d '\r')
  ours_crc+=("$crc_ms"); ours_md5+=("$md5_ms")
  read -r ms native_crc32 < <(python3 - "$FILE" <<'PY'
import sys, time, zlib
start = time.perf_counter(); crc = 0
with open(sys.argv[1], 'rb', buffering=0) as f:
    while block := f.read(1 << 20): crc = zlib.crc32(block, crc)
print('%.1f %08x' % ((time.perf_counter() - start) * 1000, crc))
PY
)
  zlib+=("$ms")
  start=$(date +%s%N); native_digest=$(md5sum "$FILE" | cut -d' ' -f1); end=$(date +%s%N)
  md5+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e6 }')")
done
[ "$ours_crc32" = "$native_crc32" ] || { echo "CRC-32 differs: $ours_crc32 $native_crc32" >&2; exit 1; }
[ "$ours_digest" = "$native_digest" ] || { echo "MD5 differs: $ours_digest $native_digest" >&2; exit 1; }

report() {
  awk -v ours="$2" -v native="$4" -v name="$1" -v peer="$3" \
    'BEGIN { printf "%-12s %8.1f ms   %-12s %8.1f ms   ratio %.2f\n", name, ours, peer, native, ours / native }'
}
echo "500 MB file, best of $ROUNDS runs:"
report CalcFileCrc "$(printf '%s\n' "${ours_crc[@]}" | best)" "zlib crc32" "$(printf '%s\n' "${zlib[@]}" | best)"
report GetFileMD5 "$(printf '%s\n' "${ours_md5[@]}" | best)" md5sum "$(printf '%s\n' "${md5[@]}" | best)"
