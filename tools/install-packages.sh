#!/usr/bin/env bash
# Installs the Debian packages the cross build, the Wine test bench and the
# dependency bootstrap need. Does nothing when they are all present.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  mingw-w64-tools wine64 fonts-wine fonts-wqy-microhei xvfb xauth
  locales dpkg-dev cmake ninja-build googletest tcl python3 make
  aapt android-framework-res
)

SRC_LIST=/etc/apt/sources.list.d/qel-deb-src.sources

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

need_update=0
if [ ! -f "$SRC_LIST" ]; then
  # apt-get source needs a deb-src entry for the same archive as the binaries.
  cat > "$SRC_LIST" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine maps Windows file names to this locale's charset: without it Chinese
# file names cannot be created at all.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
