#!/usr/bin/env bash
# Installs the Debian packages the cross build, the Wine test bench and the
# dependency bootstrap need. Does nothing when they are all present.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  mingw-w64-tools wine64 fonts-wine fonts-wqy-microhei xvfb xauth
  locales dpkg-dev cmake ninja-build googletest tcl python3 make
  aapt android-framework-res osslsigncode openssl
)

SRC_LIST=/etc/apt/sources.list.d/qel-deb-src.sources

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing Debian packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# apt-get source needs deb-src entries for the archives the binaries come
# from; they are derived from the machine's own deb entries (python3 is one
# of the packages above).
src=$(python3 "$(dirname "$0")/apt_deb_src.py") || exit 1
if [ "$src" != "$(cat "$SRC_LIST" 2>/dev/null)" ]; then
  printf '%s\n' "$src" > "$SRC_LIST"
  apt-get update -qq
fi

# Wine maps Windows file names to this locale's charset: without it Chinese
# file names cannot be created at all.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
