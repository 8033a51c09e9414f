#!/usr/bin/env bash
# Benchmark of the GPK unpack: builds GPKs of about 22 MB, 200 MB and 1 GB
# (a data folder of a few large and many small files, both growing with the
# size), then measures and unpacks each with GetGpkDataPackageSize and
# UnZipGpkAllFile (x64 build, under Wine, timed inside the process) and with
# `unzip -o -q`, each into a fresh folder, best of QEL_BENCH_ROUNDS runs
# (default 3). Ours runs twice: alone, and with a main window on another
# thread receiving the unpack notices (one per 16 KiB block). Prints a table
# of the times and of ours over unzip's. Not part of the tests.
#   QEL_BUILD_DIR applies as for the tests; the Wine prefix lies in a root of
#   its own, QEL_WINE_ROOT (as for the tests) with "-bench" appended.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
ROUNDS=${QEL_BENCH_ROUNDS:-3}
# A test run stops the Wine server of every prefix in its root and removes
# them, and a program whose server goes away ends at once with status 0: in
# the tests' root an unpack could be cut off by a test run and pass for done.
export QEL_WINE_ROOT=${QEL_WINE_ROOT:-/var/tmp/qel-wine}-bench
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A GPK of the fixed entries and a data folder: four large files of 50 MB
# and 2400 small ones, both scaled.
make_gpk() {
  local gpk=$1 scale=$2
  rm -rf "$WORK/src"
  mkdir -p "$WORK/src"
  python3 - "$WORK/src" "$scale" <<'PY'
import os, random, sys
random.seed(21)
root, scale = sys.argv[1], float(sys.argv[2])
def content(size):
    # Two thirds noise, the rest repeated text, as packed game data.
    noise = os.urandom(size * 2 // 3)
    text = (b'level=%d;tile=%d;' % (random.randrange(99), random.randrange(999))) * (size // 30 + 1)
    return noise + text[:size - len(noise)]
def write(path, size):
    os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
    with open(os.path.join(root, path), 'wb') as f: f.write(content(size))
write('icon.png', 6000); write('mainifest.dat', 800); write('application.apk', 3 << 20)
for i in range(4): write('com.tobrelin.bench/obb/main.%d.obb' % i, int((50 << 20) * scale))
for i in range(int(2400 * scale)):
    write('com.tobrelin.bench/assets/set%02d/item%04d.dat' % (i % 80, i), random.randrange(2048, 75000))
PY
  (cd "$WORK/src" && zip -q -r "$gpk" icon.png mainifest.dat application.apk com.tobrelin.bench)
  rm -rf "$WORK/src"
}

best() { sort -g | head -1; }

# One row: the best of the rounds of ours alone, ours with the window, and unzip.
row() {
  local gpk=$1 ms ours=() window=() native=() start end
  cat "$gpk" > /dev/null
  for _ in $(seq "$ROUNDS"); do
    for variant in "" window; do
      rm -rf "$WORK/ours"
      ms=$("$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/utils_unpack_bench.exe" "Z:${gpk//\//\\}" \
        "Z:${WORK//\//\\}\\ours" $variant 2>/dev/null | tr -d '\r') || ms=
      # The time comes only after a whole unpack; a cut-off one prints nothing.
      [[ $ms =~ ^[0-9]+\.[0-9]$ ]] || { echo "an unpack of ours failed or was cut off" >&2; exit 1; }
      if [ -n "$variant" ]; then window+=("$ms"); else ours+=("$ms"); fi
    done
    rm -rf "$WORK/unzip"
    start=$(date +%s%N); unzip -o -q "$gpk" -d "$WORK/unzip"; end=$(date +%s%N)
    native+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e6 }')")
  done
  diff -r "$WORK/ours" "$WORK/unzip" >/dev/null || { echo "the unpacked folders differ" >&2; exit 1; }
  rm -rf "$WORK/ours" "$WORK/unzip"
  awk -v ours="$(printf '%s\n' "${ours[@]}" | best)" -v window="$(printf '%s\n' "${window[@]}" | best)" \
      -v native="$(printf '%s\n' "${native[@]}" | best)" -v size="$(stat -c %s "$gpk")" \
      -v entries="$(unzip -Z1 "$gpk" | wc -l | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')" \
    'BEGIN { printf "| %.0f MB, %s entries | %.0f ms | %.0f ms | %.2f | %.0f ms | %.2f |\n", size / 2^20, entries,
                    native, ours, ours / native, window, window / native }'
}

echo "Best of $ROUNDS runs; load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs."
echo
echo "| GPK | unzip -o -q | ours | ours/unzip | ours, window receiving notices | ours/unzip |"
echo "|---|---|---|---|---|---|"
for scale in 0.1 1 5; do
  make_gpk "$WORK/bench.gpk" "$scale"
  row "$WORK/bench.gpk"
  rm -f "$WORK/bench.gpk"
done
echo
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs."
