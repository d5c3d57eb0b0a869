#!/usr/bin/env bash
# Cross-builds the static libraries of the 32-bit Windows build from Debian's
# source packages, at the versions of the Linux build's -dev packages, with
# Debian's patches applied. Prints the prefix they are installed in.
#
#   scripts/build-windows-deps.sh [JOBS]
#
# The prefix is $ZV_WINDOWS_DEPS_CACHE/<key> (default cache
# /var/cache/zidovave-windows-deps, or ~/.cache/zidovave-windows-deps for a
# user who cannot write there). The key hashes the source versions, the
# compiler and this script, so a changed recipe or version builds afresh and
# an unchanged one costs nothing: the cache lives outside the source tree,
# where `make clean` and a fresh clone on the same machine find it again.
# A prefix counts only once its build has finished (.complete); an
# interrupted one is built again from nothing.
set -euo pipefail

jobs=${1:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
host=i686-w64-mingw32
toolchain=$root/cmake/toolchain-i686-w64-mingw32.cmake
# SSE2 floating point, as the project itself (see the toolchain file).
cflags="-O2 -msse2 -mfpmath=sse"

# Source package and the Linux -dev package whose version it must have.
sources=(
  mpg123:libmpg123-dev
  faad2:libfaad-dev
  opencore-amr:libopencore-amrnb-dev
  speexdsp:libspeexdsp-dev
  libsoxr:libsoxr-dev
  libgsm:libgsm1-dev
  ffmpeg:libavcodec-dev
  zlib:zlib1g-dev
  libpng1.6:libpng-dev
  googletest:libgtest-dev
)

log() { echo "build-windows-deps: $*" >&2; }

if [ -n "${ZV_WINDOWS_DEPS_CACHE:-}" ]; then
  cache=$ZV_WINDOWS_DEPS_CACHE
elif mkdir -p /var/cache/zidovave-windows-deps 2>/dev/null && [ -w /var/cache/zidovave-windows-deps ]; then
  cache=/var/cache/zidovave-windows-deps
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/zidovave-windows-deps
fi
mkdir -p "$cache"

versions=()
for entry in "${sources[@]}"; do
  source=${entry%%:*}
  binary=${entry#*:}
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  versions+=("$source=$version")
done
key=$( {
  printf '%s\n' "${versions[@]}"
  "$host-gcc-posix" --version | head -n 1
  sha256sum "$0" "$toolchain" | cut -d ' ' -f 1
} | sha256sum | cut -c 1-16)
prefix=$cache/$key

# One build at a time per cache; a second caller waits and then finds it.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# Source entries beside the machine's own binary entries of its Debian
# release (deb822 stanzas and one-line entries alike), once.
add_source_entries() {
  local codename list=/etc/apt/sources.list.d/zidovave-deb-src.sources
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ -f "$list" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    log "no source package entries; run as root once"
    exit 1
  fi
  log "adding source package entries"
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk -v codename="$codename" '
        function flush() {
          if (stanza != "" && deb && release) print stanza "\n"
          stanza = ""; deb = 0; release = 0
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        /^Types:/ { deb = ($0 ~ /[ \t]deb([ \t]|$)/); stanza = stanza "Types: deb-src\n"; next }
        /^Suites:/ { for (i = 2; i <= NF; i++) if (index($i, codename) == 1) release = 1 }
        { stanza = stanza $0 "\n" }
        END { flush() }' "$file"
    done
  } >"$list.new"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v codename="$codename" '$1 == "deb" {
        for (i = 2; i <= NF; i++) if (index($i, codename) == 1) { sub(/^deb/, "deb-src"); print; next }
      }' "$file" >>"${list%.sources}.list.new"
  done
  [ -s "${list%.sources}.list.new" ] && mv "${list%.sources}.list.new" "${list%.sources}.list"
  rm -f "${list%.sources}.list.new"
  mv "$list.new" "$list"
  apt-get update -qq
}

# Whatever an interrupted build left in the cache goes first.
for dir in "$cache"/*/; do
  [ -f "$dir/.complete" ] || rm -rf "$dir"
done
work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix"
P=$prefix
logs=$work/logs
mkdir -p "$logs"

# Fetches one source package version into $work/src; a missing detached
# signature of an upstream tarball makes apt-get fail, so success is every
# other file that the .dsc lists.
fetch_version() {
  local package=$1 version=$2 file
  local dsc=$work/src/${package}_${version#*:}.dsc
  (cd "$work/src" && apt-get source --download-only -qq "$package=$version" >>"$logs/fetch-$package.log" 2>&1) || true
  [ -f "$dsc" ] || return 1
  for file in $(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 !~ /\.asc$/ { print $3 }' "$dsc"); do
    [ -f "$work/src/$file" ] || { rm -f "$dsc"; return 1; }
  done
}

# Fetches the source of the Linux build's version; where the archive no
# longer holds that revision, the newest other Debian revision of the same
# upstream version. Prints the version fetched.
fetch() {
  local package=$1 version=$2 upstream candidate
  if ! apt-cache showsrc "$package" 2>/dev/null | grep -q '^Version:'; then
    add_source_entries
  fi
  if fetch_version "$package" "$version"; then
    echo "$version"
    return 0
  fi
  upstream=${version#*:}
  upstream=${upstream%-*}
  for candidate in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -u | sort -r -V); do
    candidate_upstream=${candidate#*:}
    [ "${candidate_upstream%-*}" = "$upstream" ] && [ "$candidate" != "$version" ] || continue
    if fetch_version "$package" "$candidate"; then
      log "$package $version is not in the archive; building $candidate"
      echo "$candidate"
      return 0
    fi
  done
  log "fetching $package $version failed:"
  cat "$logs/fetch-$package.log" >&2
  exit 1
}

# Unpacks a fetched source package with Debian's patches; prints its directory.
unpack() {
  local package=$1 version=$2
  local dsc=$work/src/${package}_${version#*:}.dsc
  rm -rf "$work/src/$package-build"
  (cd "$work/src" && dpkg-source --no-check -x "$dsc" "$package-build" >"$logs/unpack-$package.log" 2>&1)
  echo "$work/src/$package-build"
}

# Runs one build step quietly; its log is shown when it fails.
step() {
  local name=$1
  shift
  if ! "$@" >>"$logs/$name.log" 2>&1; then
    log "$name failed; the end of $logs/$name.log:"
    tail -n 40 "$logs/$name.log" >&2
    exit 1
  fi
}

autotools() {
  step "$1" ./configure --host=$host --prefix="$P" --enable-static --disable-shared CFLAGS="$cflags" "${@:2}"
}

cmake_build() {
  local name=$1 dir=$2
  shift 2
  step "$name" cmake -S "$dir" -B "$dir/cross" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_CXX_FLAGS_RELEASE="$cflags" \
    -DBUILD_SHARED_LIBS=OFF "$@"
}

build_mpg123() {
  cd "$1"
  autotools mpg123 --with-cpu=sse --disable-components --enable-libmpg123
  step mpg123 make -j "$jobs" install
}

build_faad2() {
  cd "$1"
  # The header marks the API for export from a DLL of faad's own; linked
  # statically into ours it must stay inside.
  sed -i 's/#define NEAACDECAPI __declspec(dllexport)/#define NEAACDECAPI/' include/neaacdec.h
  step faad2 autoreconf -fi
  autotools faad2
  step faad2 make -j "$jobs" -C libfaad install
  install -m 644 include/neaacdec.h include/faad.h "$P/include/"
  # The pkg-config file that Debian's libfaad-dev carries.
  cat >"$P/lib/pkgconfig/faad2.pc" <<EOF
prefix=$P
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: FAAD2
Description: Freeware Advanced Audio (AAC) Decoder library
Version: ${2%-*}
Libs: -L\${libdir} -lfaad -lm
Cflags: -I\${includedir}
EOF
}

build_opencore_amr() {
  cd "$1"
  autotools opencore-amr --disable-examples
  step opencore-amr make -j "$jobs" install
}

build_speexdsp() {
  cd "$1"
  autotools speexdsp --disable-examples
  step speexdsp make -j "$jobs" install
}

build_libsoxr() {
  cmake_build libsoxr "$1" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  step libsoxr cmake --build "$1/cross" -j "$jobs" --target install
  # libsoxr writes its pkg-config file on Unix systems only.
  cat >"$P/lib/pkgconfig/soxr.pc" <<EOF
prefix=$P
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: ${2%-*}
Libs: -L\${libdir} -lsoxr -lm
Cflags: -I\${includedir}
EOF
}

build_libgsm() {
  cd "$1"
  step libgsm make CC="$host-gcc-posix -ansi -pedantic" AR=$host-ar RANLIB=$host-ranlib \
    CCFLAGS="-c $cflags -DNeedFunctionPrototypes=1 -DSASR -DWAV49 -I./inc" lib/libgsm.a
  mkdir -p "$P/include/gsm"
  install -m 644 lib/libgsm.a "$P/lib/"
  install -m 644 inc/gsm.h "$P/include/gsm/"
}

# libavcodec with its AAC encoder alone, and libavutil under it.
build_ffmpeg() {
  cd "$1"
  step ffmpeg ./configure --enable-cross-compile --cross-prefix=$host- --cc=$host-gcc-posix --arch=x86 \
    --target-os=mingw32 --prefix="$P" --extra-cflags="-msse2 -mfpmath=sse" --disable-autodetect \
    --disable-everything --disable-programs --disable-doc --disable-network --disable-debug \
    --enable-encoder=aac --enable-static --disable-shared --disable-x86asm --disable-avdevice \
    --disable-avformat --disable-swscale --disable-postproc --disable-avfilter --disable-swresample
  step ffmpeg make -j "$jobs" install
}

build_zlib() {
  cmake_build zlib "$1"
  step zlib cmake --build "$1/cross" -j "$jobs" --target zlibstatic
  install -m 644 "$1/cross/libzlibstatic.a" "$P/lib/libz.a"
  install -m 644 "$1/zlib.h" "$1/cross/zconf.h" "$P/include/"
  install -m 644 "$1/cross/zlib.pc" "$P/lib/pkgconfig/"
}

build_libpng1_6() {
  cmake_build libpng1.6 "$1" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$P/lib/libz.a" -DZLIB_INCLUDE_DIR="$P/include"
  step libpng1.6 cmake --build "$1/cross" -j "$jobs" --target install
}

build_googletest() {
  cmake_build googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  step googletest cmake --build "$1/cross" -j "$jobs" --target install
}

start=$SECONDS
log "building into $prefix with $jobs jobs"
mkdir -p "$P/lib/pkgconfig" "$P/include"
for entry in "${versions[@]}"; do
  package=${entry%%=*}
  version=${entry#*=}
  log "$package $version"
  fetched=$(fetch "$package" "$version")
  dir=$(unpack "$package" "$fetched")
  "build_${package//[.-]/_}" "$dir" "${version#*:}"
  echo "$package=$fetched" >>"$P/versions"
done
touch "$P/.complete"
rm -rf "$work"
log "done in $((SECONDS - start)) s"
echo "$prefix"
