# Sourced by the Wine bench scripts: one place for the environment every
# Windows program of the tests runs in.
WINE64=/usr/lib/wine/wine64          # /usr/bin/wine needs 32-bit support
WINESERVER=/usr/lib/wine/wineserver
QEL_WINE_ROOT=${QEL_WINE_ROOT:-/var/tmp/qel-wine}
QEL_WINE_TEMPLATE=$QEL_WINE_ROOT/template-$(dpkg-query -W -f='${Version}' wine64 2>/dev/null)
QEL_WINE_RUN=$QEL_WINE_ROOT/run
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono/Gecko prompts; a crash exits at once instead of waiting in winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Wine takes code page 936, which the product's GBK texts need, from this
# locale; it is passed through env so bash does not try to load it itself.
wine64() { env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@"; }

# Stops the server of the prefix in WINEPREFIX and waits until it is gone, so
# the next start never meets a dying server.
wine_stop_server() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
}

# Makes the template prefix once: created by wineboot, the graphics driver
# set to "null" so windows can be created without an X server.
wine_make_template() {
  [ -f "$QEL_WINE_TEMPLATE/drive_c/windows/system32/kernel32.dll" ] && return
  rm -rf "$QEL_WINE_TEMPLATE"
  mkdir -p "$QEL_WINE_ROOT"
  (
    export WINEPREFIX=$QEL_WINE_TEMPLATE
    wine64 wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 9>&-
    wine_stop_server
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]
  )
}

# Copies the template prefix to $1. The system libraries, nearly all of its
# 700 MB, are hard links to the template: Wine only reads them, and a run
# makes a prefix per isolated test. Everything else is a real copy, since
# Wine and the tests rewrite files such as the registry and win.ini in place.
wine_copy_template() {
  local shared="./drive_c/windows/system32 ./drive_c/windows/winsxs" d
  tar -C "$QEL_WINE_TEMPLATE" $(for d in $shared; do printf -- '--exclude=%s ' "$d"; done) -cf - . |
    tar -C "$1" -xf -
  for d in $shared; do cp -al "$QEL_WINE_TEMPLATE/$d" "$1/$d"; done
}

# Makes sure the prefix in WINEPREFIX exists (a copy of the template) and its
# server runs with no inherited stdio or descriptors, persisting for $1
# seconds without a client (120 when not given; "forever" never ends it).
wine_ready_prefix() {
  local persistence=-p${1:-120}
  [ "${1:-}" = forever ] && persistence=-p
  if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    wine_make_template
    rm -rf "$WINEPREFIX" "$WINEPREFIX.tmp"; mkdir -p "$WINEPREFIX.tmp"
    wine_copy_template "$WINEPREFIX.tmp"
    mv "$WINEPREFIX.tmp" "$WINEPREFIX"
  fi
  "$WINESERVER" "$persistence" </dev/null >/dev/null 2>&1 9>&- || true
  # Start wine's own services now, detached, so they never hold a test's pipes.
  if [ ! -f "$WINEPREFIX/.booted" ]; then
    wine64 wineboot </dev/null >/dev/null 2>&1 9>&- || true
    touch "$WINEPREFIX/.booted"
  fi
}

# Starts Xvfb on a free display; sets DISPLAY and XVFB_PID.
wine_start_xvfb() {
  local fifo
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 9>&- &
  XVFB_PID=$!
  local display
  read -r -t 20 display <"$fifo"
  rm -f "$fifo"
  [ -n "$display" ] || return 1
  export DISPLAY=:$display
}

# Switches the prefix in WINEPREFIX to the X11 driver (once) and starts its
# services on the current DISPLAY.
wine_use_x11() {
  if [ ! -f "$WINEPREFIX/.x11" ]; then
    wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f </dev/null >/dev/null 2>&1 9>&-
    touch "$WINEPREFIX/.x11"
  fi
  # The desktop process belongs to the display it was started on.
  wine_stop_server
  "$WINESERVER" -p120 </dev/null >/dev/null 2>&1 9>&- || true
  wine64 wineboot </dev/null >/dev/null 2>&1 9>&- || true
}

# Starts the web stand-in (testing/web/standin.py) on a free loopback port
# with a data folder of its own, also serving the files of the folder $1 when
# it exists; exports QEL_WEB_PORT and QEL_WEB_HOST, which Wine hands on to
# the Windows programs. Proxy settings are dropped so that nothing a test
# sends leaves the machine.
web_start_standin() {
  local root i files=() python=/usr/bin/python3
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  [ -x "$python" ] || python=python3
  [ -n "${1:-}" ] && [ -d "$1" ] && files=(--files "$1")
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
  QEL_WEB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qel-web.XXXXXX") || return 1
  "$python" "$root/testing/web/standin.py" --port 0 --port-file "$QEL_WEB_DIR/port" \
    --data "$QEL_WEB_DIR/data" "${files[@]}" </dev/null >"$QEL_WEB_DIR/log" 2>&1 9>&- &
  QEL_WEB_PID=$!
  # Python may take seconds to start on a busy machine.
  for i in $(seq 1200); do
    [ -s "$QEL_WEB_DIR/port" ] && break
    kill -0 "$QEL_WEB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$QEL_WEB_DIR/port" ]; then
    cat "$QEL_WEB_DIR/log" >&2
    web_stop_standin
    return 1
  fi
  QEL_WEB_PORT=$(cat "$QEL_WEB_DIR/port")
  export QEL_WEB_PORT QEL_WEB_HOST=127.0.0.1:$QEL_WEB_PORT
}

# Stops the stand-in of web_start_standin and removes its folder.
web_stop_standin() {
  kill "$QEL_WEB_PID" 2>/dev/null
  wait "$QEL_WEB_PID" 2>/dev/null
  rm -rf "$QEL_WEB_DIR"
}
