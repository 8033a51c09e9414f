#!/usr/bin/env bash
# Installs what is missing, builds the dependencies once, then configures and
# builds x86 and x64 into build/x86 and build/x64.
# QEL_BUILD_DIR moves the build folder; QEL_ARCHES="x64" builds one target.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${QEL_BUILD_DIR:-$ROOT/build}

bash tools/install-packages.sh
mapfile -t prefixes < <(bash tools/bootstrap-deps.sh)

for arch in ${QEL_ARCHES:-x64 x86}; do
  case $arch in
    x64) target=x86_64-w64-mingw32 ;;
    x86) target=i686-w64-mingw32 ;;
  esac
  prefix=$(printf '%s\n' "${prefixes[@]}" | grep "/$target-")
  args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$target.cmake"
        -DQEL_DEPS_PREFIX="$prefix")
  # Only the x64 build's tests run, under wine64.
  [ $arch = x64 ] && args+=(-DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/tools/wine/run.sh")
  cmake -S . -B "$BUILD/$arch" "${args[@]}" >/dev/null
  cmake --build "$BUILD/$arch" -j "$(nproc)"
done
