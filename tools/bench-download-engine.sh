#!/usr/bin/env bash
# Benchmarks of download_engine.dll (x64 build, under Wine) against a local
# file server on loopback (tools/bench/file_server.py):
# 1. throughput: one file (500 MB; QEL_BENCH_MB changes it) fetched by the
#    curl tool and by the engine, both as Windows programs under Wine, best of
#    QEL_BENCH_ROUNDS (3) each; prints the ratio, and the native curl's speed
#    for reference. curl.exe is built once from the Debian source of the
#    libcurl the engine uses, with the same options, into the build folder;
# 2. kill: the engine's process ends itself abruptly (TerminateProcess) in the
#    middle of a transfer throttled to 10 MB/s and a new process continues the
#    task; prints the bytes the server had sent the killed process that were
#    fetched again, and checks the file.
# Not part of the tests. QEL_BUILD_DIR and QEL_WINE_ROOT apply as for them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QEL_BUILD_DIR:-$ROOT/build}
MB=${QEL_BENCH_MB:-500}
ROUNDS=${QEL_BENCH_ROUNDS:-3}
QEL_ARCHES=x64 bash "$ROOT/tools/build.sh" >/dev/null
BENCH=$BUILD/x64/bin/download_engine_bench.exe

CURL_EXE=$BUILD/bench-curl/src/curl.exe
if [ ! -f "$CURL_EXE" ]; then
  CACHE=${QEL_DEPS_CACHE:-/var/cache/qel-deps}
  prefix=$(bash "$ROOT/tools/bootstrap-deps.sh" | grep '/x86_64-w64-mingw32-')
  rm -rf "$BUILD/bench-curl"
  cp -a "$(ls -d "$CACHE"/src/x-curl_* | head -1)" "$BUILD/bench-curl"
  cp "$prefix/lib/libcurl.a" "$BUILD/bench-curl/lib/"
  # The makefile's object folder rule can lose the race against -j4.
  (cd "$BUILD/bench-curl/src" && mkdir -p x86_64-w64-mingw32 && CC=gcc-posix CPPFLAGS="-DHTTP_ONLY -DCURL_DISABLE_LDAP" \
     make -f Makefile.mk -j4 CROSSPREFIX=x86_64-w64-mingw32- CFG=-schannel-sspi-ipv6-unicode curl.exe >/dev/null)
fi

WORK=$(mktemp -d)
SERVER_PID=
stop_server() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=; }
trap 'stop_server; rm -rf "$WORK"' EXIT
head -c $((MB * 1024 * 1024)) /dev/urandom > "$WORK/source.bin"
winpath() { echo "Z:${1//\//\\}"; }

start_server() {  # [rate]
  rm -f "$WORK/port" "$WORK/log"
  python3 "$ROOT/tools/bench/file_server.py" "$WORK/source.bin" --port-file "$WORK/port" --log "$WORK/log" \
    ${1:+--rate "$1"} &
  SERVER_PID=$!
  for _ in $(seq 100); do [ -f "$WORK/port" ] && break; sleep 0.1; done
  URL="http://127.0.0.1:$(cat "$WORK/port")/source.bin"
}

engine() {  # name [continue] -> "<bytes> <ms>"
  "$ROOT/tools/wine/run.sh" "$BENCH" "$URL" "$(winpath "$WORK/out")" "$@"
}

mkdir -p "$WORK/out"
start_server
engine warmup.bin >/dev/null; rm -f "$WORK/out/"*
best_curl= best_engine= best_native=
least() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
for _ in $(seq "$ROUNDS"); do
  ms=$("$ROOT/tools/wine/run.sh" "$CURL_EXE" -s --noproxy '*' -o "$(winpath "$WORK/out/curl.bin")" \
         -w '%{time_total}' "$URL" | awk '{ printf "%.0f", $1 * 1000 }')
  cmp -s "$WORK/source.bin" "$WORK/out/curl.bin" || { echo "curl.exe fetched a wrong file" >&2; exit 1; }
  rm -f "$WORK/out/curl.bin"; best_curl=$(least "$best_curl" "$ms")
  read -r _ ms < <(engine engine.bin | tr -d '\r')
  cmp -s "$WORK/source.bin" "$WORK/out/engine.bin" || { echo "the engine fetched a wrong file" >&2; exit 1; }
  rm -f "$WORK/out/engine.bin"; best_engine=$(least "$best_engine" "$ms")
  ms=$(curl -s --noproxy '*' -o "$WORK/out/native.bin" -w '%{time_total}' "$URL" | awk '{ printf "%.0f", $1 * 1000 }')
  rm -f "$WORK/out/native.bin"; best_native=$(least "$best_native" "$ms")
done
stop_server
awk -v mb="$MB" -v c="$best_curl" -v e="$best_engine" -v n="$best_native" 'BEGIN {
  printf "throughput, %d MB on loopback under Wine: curl.exe %.0f MB/s, download_engine %.0f MB/s, ratio %.2f\n",
         mb, mb * 1000 / c, mb * 1000 / e, c / e
  printf "for reference, native curl on the same server: %.0f MB/s\n", mb * 1000 / n }'

# Throttled to 10 MB/s, a fast line; the process ends itself once 64 MB are on disk.
start_server 10485760
engine killed.bin kill-at $((64 * 1024 * 1024)) >/dev/null 2>&1 || true
engine killed.bin continue >/dev/null
# The server notes a request once its connection has closed.
for _ in $(seq 100); do [ "$(wc -l <"$WORK/log")" -ge 2 ] && break; sleep 0.1; done
stop_server
cmp -s "$WORK/source.bin" "$WORK/out/killed.bin" || { echo "the continued file differs from the source" >&2; exit 1; }
awk 'NR == 1 { sent = $2 } NR == 2 { start = $1 } END {
  printf "kill in the middle: %.1f MB sent before the kill, continued from %.1f MB: %d bytes fetched again\n",
         sent / 1048576, start / 1048576, sent - start }' "$WORK/log"
