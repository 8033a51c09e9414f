#!/usr/bin/env bash
# Benchmark of the GPK unpack: builds a GPK of about 200 MB (a data folder of
# a few large and many small files), then measures and unpacks it with
# GetGpkDataPackageSize and UnZipGpkAllFile (x64 build, under Wine, timed
# inside the process) and with `unzip -o -q`, each into a fresh folder, best
# of QEL_BENCH_ROUNDS runs (default 3). Ours runs twice: alone, and with a
# main window on another thread receiving the unpack notices (one per 16 KiB
# block). Prints the times and the ratios. Not part of the tests.
#   QEL_BUILD_DIR and QEL_WINE_ROOT apply as for the tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
ROUNDS=${QEL_BENCH_ROUNDS:-3}
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src"
python3 - "$WORK/src" <<'PY'
import os, random, sys
random.seed(21)
root = sys.argv[1]
def content(size):
    # Two thirds noise, the rest repeated text, as packed game data.
    noise = os.urandom(size * 2 // 3)
    text = (b'level=%d;tile=%d;' % (random.randrange(99), random.randrange(999))) * (size // 30 + 1)
    return noise + text[:size - len(noise)]
def write(path, size):
    os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
    with open(os.path.join(root, path), 'wb') as f: f.write(content(size))
write('icon.png', 6000); write('mainifest.dat', 800); write('application.apk', 3 << 20)
for i in range(4): write('com.tobrelin.bench/obb/main.%d.obb' % i, 50 << 20)
for i in range(2400):
    write('com.tobrelin.bench/assets/set%02d/item%04d.dat' % (i % 80, i), random.randrange(2048, 75000))
PY
(cd "$WORK/src" && zip -q -r ../bench.gpk icon.png mainifest.dat application.apk com.tobrelin.bench)
GPK=$WORK/bench.gpk
cat "$GPK" > /dev/null
entries=$(unzip -Z1 "$GPK" | wc -l)

best() { sort -g | head -1; }
ours=() window=() native=()
for _ in $(seq "$ROUNDS"); do
  for variant in "" window; do
    rm -rf "$WORK/ours"
    ms=$("$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/utils_unpack_bench.exe" "Z:${GPK//\//\\}" \
      "Z:${WORK//\//\\}\\ours" $variant | tr -d '\r')
    if [ -n "$variant" ]; then window+=("$ms"); else ours+=("$ms"); fi
  done
  rm -rf "$WORK/unzip"
  start=$(date +%s%N); unzip -o -q "$GPK" -d "$WORK/unzip"; end=$(date +%s%N)
  native+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e6 }')")
done
diff -r "$WORK/ours" "$WORK/unzip" >/dev/null || { echo "the unpacked folders differ" >&2; exit 1; }

awk -v ours="$(printf '%s\n' "${ours[@]}" | best)" -v window="$(printf '%s\n' "${window[@]}" | best)" \
    -v native="$(printf '%s\n' "${native[@]}" | best)" -v size="$(stat -c %s "$GPK")" -v entries="$entries" \
    -v rounds="$ROUNDS" \
  'BEGIN { printf "GPK of %.0f MB, %d entries, best of %d runs; unzip -o -q %.1f ms\n", size / 1048576, entries,
                  rounds, native
           printf "GetGpkDataPackageSize + UnZipGpkAllFile                %8.1f ms   ratio %.2f\n",
                  ours, ours / native
           printf "the same with a main window receiving the notices    %8.1f ms   ratio %.2f\n",
                  window, window / native }'
