#!/usr/bin/env bash
# Cross-builds the third-party libraries from Debian's source packages into a
# cache outside the repository, one static prefix per target:
#   $QEL_DEPS_CACHE/<target>-<key>/{include,lib}
# The key covers the source package versions, the compiler version and this
# script, so a change of any of them builds a fresh prefix. Prints the prefix
# folder of each target on stdout (one line each) when done.
set -euo pipefail

CACHE=${QEL_DEPS_CACHE:-/var/cache/qel-deps}
SRC=$CACHE/src
TARGETS=(${QEL_TARGETS:-x86_64-w64-mingw32 i686-w64-mingw32})
SOURCE_PACKAGES=(zlib libjsoncpp tinyxml sqlite3 curl
                 android-platform-frameworks-base android-platform-tools)
JOBS=$(nproc)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

log() { echo "[deps] $*" >&2; }

# Downloads the source packages the cache lacks (or holds without all of
# their files), each at the newest version the archive serves. A package
# cached at an older version because its newest did not download tries the
# newer versions again; when they still fail, the cached one stays, so a run
# without the network still builds.
fetch_sources() {
  mkdir -p "$SRC"
  rm -rf "$SRC"/.part-*   # left by a run that was killed mid-download
  local need=() p
  for p in "${SOURCE_PACKAGES[@]}"; do
    if ! source_complete "$p"; then
      need+=("$p")
    elif [ -f "$SRC/.older-$p" ]; then
      need+=("$p>$(cat "$SRC/.older-$p")")
    fi
  done
  [ ${#need[@]} -eq 0 ] && return
  log "downloading sources: ${need[*]}"
  download_sources "${need[@]}"
}

# Under CI every source package is downloaded again into an empty folder, by
# the same code a fresh machine runs, so a source the archive stopped serving
# fails the run instead of hiding behind the cache. Where the archive now
# serves another version, that one replaces the cached source (and so changes
# the key: the libraries are built again).
prove_sources() {
  log "downloading every source package into an empty folder"
  download_sources "${SOURCE_PACKAGES[@]}"
  log "every source package downloads"
}

# Downloads the packages (fetch_sources.py's arguments) into an empty scratch
# folder of the cache, which goes whether or not every package downloads; a
# run killed meanwhile leaves it to the next run's sweep. What did download
# is kept even when a later package fails, so a retry downloads only the rest.
download_sources() {
  local scratch status=0 p version dsc newest
  scratch=$(mktemp -d "$SRC/.part-XXXXXX")
  python3 "$HERE/fetch_sources.py" "$scratch" "$@" > "$scratch/.versions" || status=$?
  while read -r p version dsc newest; do
    if [ "$dsc" != - ] && ! { [ -f "$SRC/$dsc" ] && dsc_complete "$SRC/$dsc"; }; then
      replace_source "$p" "$scratch/$dsc" "$version"
    fi
    if [ "$version" = "$newest" ]; then rm -f "$SRC/.older-$p"; else echo "$version" > "$SRC/.older-$p"; fi
  done < "$scratch/.versions"
  rm -rf "$scratch"
  return "$status"
}

# Puts a downloaded source in place of the package's cached one and of what
# was made from it, its .dsc last: a .dsc stands beside all of its files.
replace_source() {
  local p=$1 dsc=$2 version=$3 f
  [ -z "$(cached_dsc "$p")" ] || log "$p: replacing the cached source with $version"
  rm -rf "$SRC"/"${p}"_* "$SRC"/x-"${p}"_* "$SRC/sqlite-amalgamation"
  for f in "$(dirname "$dsc")"/"${p}"_*; do [ "$f" = "$dsc" ] || mv "$f" "$SRC/"; done
  mv "$dsc" "$SRC/"
}

# The .dsc of a package's cached source (the newest, should there be more).
cached_dsc() { ls "$SRC"/"${1}"_*.dsc 2>/dev/null | sort -V | tail -n 1; }

source_complete() {
  local dsc
  dsc=$(cached_dsc "$1") && [ -n "$dsc" ] && dsc_complete "$dsc"
}

# Whether every file a .dsc lists stands beside it at its listed size: a
# download that broke off, or a file removed since, leaves a .dsc that cannot
# be extracted (dpkg-source checks the sums when it extracts).
dsc_complete() {
  local listed size name
  listed=$(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f && NF == 3 {print $2, $3}' "$1")
  [ -n "$listed" ] || return 1
  while read -r size name; do
    [ "$(stat -c %s "$(dirname "$1")/$name" 2>/dev/null)" = "$size" ] || return 1
  done <<< "$listed"
}

# Extracted source folder of a package (extracts once, Debian patches applied).
source_dir() {
  local pkg=$1 dsc dir
  dsc=$(cached_dsc "$pkg")
  dir=$SRC/x-$(basename "$dsc" .dsc)
  if [ ! -d "$dir" ]; then
    (cd "$SRC" && dpkg-source -x --no-copy "$dsc" "$dir.tmp" >&2 && mv "$dir.tmp" "$dir")
  fi
  echo "$dir"
}

cache_key() {
  {
    for p in "${SOURCE_PACKAGES[@]}"; do basename "$(cached_dsc "$p")"; done
    dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev googletest
    x86_64-w64-mingw32-g++-posix --version | head -n 1
    cat "$HERE/bootstrap-deps.sh"
  } | sha256sum | cut -c1-16
}

stamp() { [ -f "$PREFIX/.stamp-$1" ]; }
done_stamp() { touch "$PREFIX/.stamp-$1"; }

build_zlib() {
  stamp zlib && return
  # Debian's mingw zlib package is the same release as the source; its static
  # library avoids the source's broken shared-library resource script.
  local sys=/usr/$TARGET/lib
  cp /usr/$TARGET/include/zlib.h /usr/$TARGET/include/zconf.h "$PREFIX/include/"
  cp "$sys/libz.a" "$PREFIX/lib/"
  done_stamp zlib
}

build_minizip() {
  stamp minizip && return
  local src b
  src=$(source_dir zlib)/contrib/minizip
  b=$WORK/minizip; mkdir -p "$b" "$PREFIX/include/minizip"
  for f in ioapi unzip zip mztools iowin32; do
    $CC -O2 -I"$PREFIX/include" -c "$src/$f.c" -o "$b/$f.o"
  done
  $AR rcs "$PREFIX/lib/libminizip.a" "$b"/*.o
  cp "$src"/{ioapi,unzip,zip,mztools,iowin32,crypt}.h "$PREFIX/include/minizip/"
  done_stamp minizip
}

build_jsoncpp() {
  stamp jsoncpp && return
  cmake -S "$(source_dir libjsoncpp)" -B "$WORK/jsoncpp" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF >&2
  cmake --build "$WORK/jsoncpp" --target install -j "$JOBS" >&2
  done_stamp jsoncpp
}

build_tinyxml() {
  stamp tinyxml && return
  local src b
  src=$(source_dir tinyxml); b=$WORK/tinyxml; mkdir -p "$b"
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    $CXX -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$b/$f.o"
  done
  $AR rcs "$PREFIX/lib/libtinyxml.a" "$b"/*.o
  cp "$src"/tinyxml.h "$src"/tinystr.h "$PREFIX/include/"
  done_stamp tinyxml
}

sqlite_amalgamation() {
  local src out
  src=$(source_dir sqlite3); out=$SRC/sqlite-amalgamation
  if [ ! -f "$out/sqlite3.c" ]; then
    rm -rf "$out.build"; mkdir -p "$out.build"
    (cd "$out.build" && "$src/configure" --disable-tcl >/dev/null && make -j "$JOBS" sqlite3.c >/dev/null)
    mkdir -p "$out"; cp "$out.build"/sqlite3.c "$out.build"/sqlite3.h "$out/"
    rm -rf "$out.build"
  fi
  echo "$out"
}

build_sqlite() {
  stamp sqlite && return
  local am
  am=$(sqlite_amalgamation)
  $CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$am/sqlite3.c" -o "$WORK/sqlite3.o"
  $AR rcs "$PREFIX/lib/libsqlite3.a" "$WORK/sqlite3.o"
  cp "$am/sqlite3.h" "$PREFIX/include/"
  done_stamp sqlite
}

build_curl() {
  stamp curl && return
  local src
  src=$(source_dir curl)
  rm -rf "$WORK/curl"; cp -a "$src" "$WORK/curl"
  mkdir -p "$WORK/curl/lib/$TARGET"   # its object folder; parallel make races to create it
  # Makefile.mk puts CROSSPREFIX before CC. HTTP only, Windows' own TLS (Schannel); no OpenSSL, no LDAP.
  (cd "$WORK/curl/lib" && CC=gcc-posix CPPFLAGS="-DHTTP_ONLY -DCURL_DISABLE_LDAP" \
     make -f Makefile.mk -j "$JOBS" CROSSPREFIX="$TARGET-" CFG=-schannel-sspi-ipv6-unicode libcurl.a >&2)
  cp "$WORK/curl/lib/libcurl.a" "$PREFIX/lib/"
  mkdir -p "$PREFIX/include/curl"; cp "$src"/include/curl/*.h "$PREFIX/include/curl/"
  done_stamp curl
}

# The resource-table and compiled-XML readers of androidfw with the parts of
# libutils, libbase and liblog they pull in (the Windows source lists of their
# Android.bp files), as one static library. Headers go to include/aosp so that
# their generic names (utils/, log/, android/) stay out of the common folder.
build_androidfw() {
  stamp androidfw && return
  local fw core native b hdr
  fw=$(source_dir android-platform-frameworks-base)/libs/androidfw
  core=$(source_dir android-platform-tools)/system/core
  b=$WORK/androidfw; mkdir -p "$b"
  native=$(source_dir android-platform-tools)/frameworks/native/include
  hdr=$PREFIX/include/aosp
  local inc=(-I"$fw/include" -I"$core/libutils/include" -I"$core/libcutils/include"
             -I"$core/liblog/include" -I"$core/base/include" -I"$core/libsystem/include"
             -I"$core/libziparchive/include" -I"$core/libbacktrace/include"
             -I"$native")
  local defs=(-DSTATIC_ANDROIDFW_FOR_TOOLS -D_FILE_OFFSET_BITS=64 -DZLIB_CONST
              -DFAKE_LOG_DEVICE=1 -DLIBLOG_LOG_TAG=1006 -DNO_LIBLOG_DLSYM -DMB_CUR_MAX=1)
  local srcs=(
    "$fw"/{ResourceTypes,TypeWrappers,LocaleData}.cpp
    "$core"/libutils/{SharedBuffer,String8,String16,Unicode,VectorImpl,misc,Threads,RefBase,StrongPointer,Timers}.cpp
    "$core"/base/{logging,threads,strings,stringprintf,liblog_symbols,file,utf8,errors_windows}.cpp
    "$core"/liblog/{logger_write,logprint,properties,logger_name,log_event_write,log_event_list}.cpp)
  # Source names are unique across the four folders: objects go side by side.
  (cd "$b" && printf '%s\n' "${srcs[@]}" | xargs -P "$JOBS" -n 1 \
     $CXX -O2 -std=gnu++17 -w "${defs[@]}" "${inc[@]}" -c)
  $AR rcs "$PREFIX/lib/libandroidfw.a" "$b"/*.o
  mkdir -p "$hdr"
  cp -r "$fw"/include/androidfw "$core"/libutils/include/utils "$core"/libcutils/include/cutils \
        "$core"/liblog/include/log "$core"/liblog/include/android "$core"/base/include/android-base \
        "$core"/libsystem/include/system "$hdr/"
  cp "$native"/android/{configuration,asset_manager}.h "$hdr/android/"
  done_stamp androidfw
}
build_googletest() {
  stamp googletest && return
  cmake -S /usr/src/googletest -B "$WORK/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=ON >&2
  cmake --build "$WORK/googletest" --target install -j "$JOBS" >&2
  done_stamp googletest
}

build_target() {
  TARGET=$1
  CC=$TARGET-gcc-posix; CXX=$TARGET-g++-posix; AR=$TARGET-ar
  TOOLCHAIN=$HERE/../cmake/toolchain-$TARGET.cmake
  PREFIX=$CACHE/$TARGET-$KEY
  [ -f "$PREFIX/.complete" ] && { echo "$PREFIX"; return; }
  log "building into $PREFIX"
  WORK=$CACHE/work-$TARGET-$KEY
  mkdir -p "$PREFIX/include" "$PREFIX/lib" "$WORK"
  build_zlib; build_minizip; build_tinyxml; build_sqlite; build_curl
  build_jsoncpp; build_googletest; build_androidfw
  rm -rf "$WORK"
  touch "$PREFIX/.complete"
  # Prefixes of older keys are never used again.
  find "$CACHE" -maxdepth 1 -name "$TARGET-*" ! -name "$TARGET-$KEY" -exec rm -rf {} +
  echo "$PREFIX"
}

main() {
  fetch_sources
  if [ "${CI:-}" = true ]; then prove_sources; fi
  # Extract once before the targets build side by side.
  local p
  for p in "${SOURCE_PACKAGES[@]}"; do source_dir "$p" >/dev/null; done
  sqlite_amalgamation >/dev/null
  KEY=$(cache_key)
  local pids=() t
  # The targets are independent: build them side by side.
  for t in "${TARGETS[@]}"; do
    build_target "$t" > "$CACHE/.prefix-$t" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  for t in "${TARGETS[@]}"; do cat "$CACHE/.prefix-$t"; done
}

# Sourced (by the tests of its source handling), it only defines its functions.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0
# One bootstrap at a time per cache: parallel builds share it.
mkdir -p "$CACHE"
exec 8>"$CACHE/.lock"
flock 8
main "$@"
