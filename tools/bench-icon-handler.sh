#!/usr/bin/env bash
# Benchmark of the shell icon handler: builds 100 APKs of growing size with
# aapt (the benchmark program makes a GPK of each, 200 files in all) and
# times, per file in one process under Wine (x64 build, a prefix of its own),
# the package parse alone, the handler's first request on an empty cache and
# its second request served from the cache. Not part of the tests.
#   QEL_BUILD_DIR moves the build folder; QEL_WINE_ROOT applies as for the tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
FRAMEWORK=/usr/share/android-framework-res/framework-res.apk
FIXTURE=$ROOT/tests/gpk/apk/full
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
windows_paths=()
for i in $(seq 1 100); do
  dir=$WORK/app$i
  mkdir -p "$dir/res/values"
  cp -r "$FIXTURE/res/drawable" "$FIXTURE/res/drawable-hdpi" "$FIXTURE/res/drawable-xhdpi" "$dir/res/"
  sed "s/com.tobrelin.fixture.full/com.tobrelin.bench.icon$i/" "$FIXTURE/AndroidManifest.xml" > "$dir/AndroidManifest.xml"
  {
    echo '<resources>'
    echo "<string name=\"app_name\">图标游戏$i</string><string name=\"main_label\">主界面</string>"
    echo '<string name="version_name">1.0</string>'
    for j in $(seq 1 $((i * 10))); do echo "<string name=\"text_$j\">文本 $j of app $i</string>"; done
    echo '</resources>'
  } > "$dir/res/values/strings.xml"
  aapt package -f -M "$dir/AndroidManifest.xml" -S "$dir/res" -I "$FRAMEWORK" -F "$WORK/app$i.apk"
  windows_paths+=("Z:${WORK//\//\\}\\app$i.apk")
done

QEL_WINE_PREFIX=deravezir_bench "$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/deravezir_icon_bench.exe" "${windows_paths[@]}"
