#!/usr/bin/env bash
# Benchmark of the APK reader: ParseApkInfo (QelGpk, x64 build, under Wine,
# every APK of a group parsed in one process, timed inside it) against one
# `aapt dump badging` process per APK, over three groups: 20 small APKs of
# growing size built with aapt, one large APK with many resources and
# locales (about 12 MB, 850 entries) built with aapt, and the system's
# framework-res.apk. Prints the time per APK of both in the fastest of the
# rounds and the ratio of aapt's time to ours for each group. Not part of the
# tests.
#   QEL_BUILD_DIR moves the build folder; QEL_BENCH_ROUNDS repeats each
#   group (default 10); QEL_WINE_ROOT applies as for the tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
ROUNDS=${QEL_BENCH_ROUNDS:-10}
FRAMEWORK=/usr/share/android-framework-res/framework-res.apk
FIXTURE=$ROOT/tests/gpk/apk/full
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# An app folder from the fixture with its own package name and strings.
app_folder() {
  local dir=$1 name=$2 strings=$3
  mkdir -p "$dir/res/values" "$dir/res/drawable"
  cp -r "$FIXTURE/res/drawable-hdpi" "$FIXTURE/res/drawable-xhdpi" "$dir/res/"
  cp "$FIXTURE/res/drawable/icon.png" "$dir/res/drawable/"
  sed "s/com.tobrelin.fixture.full/com.tobrelin.bench.$name/" "$FIXTURE/AndroidManifest.xml" \
    > "$dir/AndroidManifest.xml"
  {
    echo '<resources>'
    echo '<string name="app_name">基准游戏</string><string name="main_label">主界面</string>'
    echo '<string name="version_name">1.0</string>'
    for j in $(seq 1 "$strings"); do echo "<string name=\"text_$j\">文本 $j of $name</string>"; done
    echo '</resources>'
  } > "$dir/res/values/strings.xml"
}

small=()
for i in $(seq 1 20); do
  app_folder "$WORK/app$i" "app$i" $((i * 50))
  aapt package -f -M "$WORK/app$i/AndroidManifest.xml" -S "$WORK/app$i/res" -I "$FRAMEWORK" \
    -F "$WORK/app$i.apk"
  small+=("$WORK/app$i.apk")
done

# The large one: 40 locales of 400 strings, 800 drawables of noise in three
# densities, 6 MB of assets.
app_folder "$WORK/large" large 400
mkdir -p "$WORK/large/assets"
python3 - "$WORK/large" <<'PY'
import os, random, struct, sys, zlib
random.seed(21)
root = sys.argv[1]
def png(width, height):
    rows = b''.join(b'\0' + os.urandom(width * 3) for _ in range(height))
    chunk = lambda kind, data: (struct.pack('>I', len(data)) + kind + data +
                                struct.pack('>I', zlib.crc32(kind + data)))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
for density in ('mdpi', 'hdpi', 'xhdpi'):
    os.makedirs('%s/res/drawable-%s' % (root, density), exist_ok=True)
for i in range(800):
    density = ('mdpi', 'hdpi', 'xhdpi')[i % 3]
    with open('%s/res/drawable-%s/tile_%03d.png' % (root, density, i), 'wb') as f: f.write(png(40, 40))
locales = ['de', 'fr', 'es', 'it', 'ja', 'ko', 'ru', 'pt', 'nl', 'sv', 'da', 'fi', 'nb', 'pl', 'cs', 'hu',
           'tr', 'el', 'he', 'ar', 'th', 'vi', 'id', 'ms', 'hi', 'uk', 'ro', 'bg', 'hr', 'sk', 'sl', 'lt',
           'lv', 'et', 'ca', 'zh-rCN', 'zh-rTW', 'en-rGB', 'fr-rCA', 'pt-rBR']
for locale in locales:
    os.makedirs('%s/res/values-%s' % (root, locale), exist_ok=True)
    with open('%s/res/values-%s/strings.xml' % (root, locale), 'w', encoding='utf-8') as f:
        f.write('<resources>\n<string name="app_name">Game %s</string>\n' % locale)
        f.writelines('<string name="text_%d">Text %d in %s</string>\n' % (j, j, locale) for j in range(1, 401))
        f.write('</resources>\n')
for i in range(20):
    with open('%s/assets/data%02d.bin' % (root, i), 'wb') as f: f.write(os.urandom(300 * 1024))
PY
aapt package -f -M "$WORK/large/AndroidManifest.xml" -S "$WORK/large/res" -A "$WORK/large/assets" \
  -I "$FRAMEWORK" -F "$WORK/large.apk"

# Time per APK of both over a group (fastest round), and aapt's over ours.
bench_group() {
  local label=$1; shift
  local paths=() apk ours start end best=
  for apk in "$@"; do paths+=("Z:${apk//\//\\}"); done
  ours=$("$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/gpk_apk_info_bench.exe" "$ROUNDS" "${paths[@]}" | tr -d '\r')
  for _ in $(seq "$ROUNDS"); do
    start=$(date +%s%N)
    for apk in "$@"; do aapt dump badging "$apk" >/dev/null; done
    end=$(date +%s%N)
    if [ -z "$best" ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  awk -v ours="$ours" -v ns="$best" -v n=$# -v label="$label" \
    'BEGIN { aapt = ns / n / 1e6
             printf "%-32s ParseApkInfo %8.3f ms   aapt dump badging %8.3f ms   aapt/ours %6.1f\n",
                    label, ours, aapt, aapt / ours }'
}
echo "Time per APK, fastest of $ROUNDS rounds (ParseApkInfo all in one process, aapt one process per APK):"
bench_group "20 small APKs" "${small[@]}"
bench_group "large APK ($(unzip -Z1 "$WORK/large.apk" | wc -l) entries, $(($(stat -c %s "$WORK/large.apk") / 1048576)) MB)" \
  "$WORK/large.apk"
bench_group "framework-res.apk ($(($(stat -c %s "$FRAMEWORK") / 1048576)) MB)" "$FRAMEWORK"
