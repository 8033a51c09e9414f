#!/usr/bin/env bash
# Builds everything and starts the program (x64 build) under Wine, in a
# prefix of its own and in its default world: the simulated phone, ready on
# the cable (its folder is build/x64/run-phone; change it with
# qel_phonectl.exe), and the web stand-in serving every web service and page.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/tools/build.sh" >/dev/null
bin=${QEL_BUILD_DIR:-$ROOT/build}/x64/bin
export QEL_WINE_PREFIX=demo

phone=$(cd "$bin/.." && pwd)/run-phone
phone_windows="Z:${phone//\//\\}"
export QEL_PHONE_DIR=$phone_windows
if [ ! -d "$phone" ]; then
  mkdir -p "$phone"
  "$ROOT/tools/wine/run.sh" "$bin/qel_phonectl.exe" init >/dev/null
  "$ROOT/tools/wine/run.sh" "$bin/qel_phonectl.exe" ready >/dev/null
fi

export QEL_WEB_STANDIN=1
exec "$ROOT/tools/wine/run.sh" "$bin/QelPhoneManager.exe" "$@"
