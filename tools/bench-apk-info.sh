#!/usr/bin/env bash
# Benchmark of the APK reader: builds 20 APKs of growing size with aapt,
# parses all of them in one process with QelGpk's ParseApkInfo (x64 build,
# under Wine), and runs one `aapt dump badging` process per APK on the same
# files. Prints the time per APK of both. Not part of the tests.
#   QEL_BUILD_DIR moves the build folder; QEL_BENCH_ROUNDS repeats the list.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
ROUNDS=${QEL_BENCH_ROUNDS:-10}
FRAMEWORK=/usr/share/android-framework-res/framework-res.apk
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
apks=()
for i in $(seq 1 20); do
  dir=$WORK/app$i
  mkdir -p "$dir/res/values" "$dir/res/drawable"
  cp -r "$ROOT/tests/gpk/apk/full/res/drawable-hdpi" "$ROOT/tests/gpk/apk/full/res/drawable-xhdpi" "$dir/res/"
  cp "$ROOT/tests/gpk/apk/full/res/drawable/icon.png" "$dir/res/drawable/"
  sed "s/com.tobrelin.fixture.full/com.tobrelin.bench.app$i/" "$ROOT/tests/gpk/apk/full/AndroidManifest.xml" \
    > "$dir/AndroidManifest.xml"
  {
    echo '<resources>'
    echo '<string name="app_name">基准游戏</string><string name="main_label">主界面</string>'
    echo '<string name="version_name">1.0</string>'
    for j in $(seq 1 $((i * 50))); do echo "<string name=\"text_$j\">文本 $j of app $i</string>"; done
    echo '</resources>'
  } > "$dir/res/values/strings.xml"
  aapt package -f -M "$dir/AndroidManifest.xml" -S "$dir/res" -I "$FRAMEWORK" -F "$WORK/app$i.apk"
  apks+=("$WORK/app$i.apk")
done

windows_paths=()
for apk in "${apks[@]}"; do windows_paths+=("Z:${apk//\//\\}"); done
"$ROOT/tools/wine/run.sh" "$BUILD/x64/bin/gpk_apk_info_bench.exe" "$ROUNDS" "${windows_paths[@]}"

start=$(date +%s%N)
for apk in "${apks[@]}"; do aapt dump badging "$apk" >/dev/null; done
end=$(date +%s%N)
awk -v ns=$((end - start)) -v n=${#apks[@]} \
  'BEGIN { printf "aapt dump badging: %d APKs, one process each: %.3f ms per APK\n", n, ns / n / 1e6 }'
