#!/usr/bin/env bash
# Installs the build into a staging folder, builds the example against it
# with pkg-config and with CMake, and runs both beside the installed tool.
# Usage: tests/staged_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$build/staged
rm -rf "$work"
cmake --install "$build" --prefix "$work/stage" >/dev/null
stage=$work/stage

library=$(find "$stage" -name 'libzidovave.so.1' | head -n 1)
[ -n "$library" ] || { echo "no libzidovave.so.1 installed"; exit 1; }
libdir=$(dirname "$library")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzidovave.so.1 ] || { echo "SONAME is '$soname'"; exit 1; }
[ "$libdir" = "$stage/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" ] || { echo "library in $libdir"; exit 1; }
for file in include/zidovave/zidovave.h bin/zidovave share/man/man1/zidovave.1.gz; do
  [ -f "$stage/$file" ] || { echo "missing $file"; exit 1; }
done
[ -f "$libdir/pkgconfig/zidovave.pc" ] || { echo "missing zidovave.pc"; exit 1; }
[ -f "$libdir/cmake/ZidOvave/ZidOvaveConfig.cmake" ] || { echo "missing ZidOvaveConfig.cmake"; exit 1; }
# The pkg-config file names the prefix given to the install; the Debian
# documents go into the packages only.
grep -qx "prefix=$stage" "$libdir/pkgconfig/zidovave.pc" || { echo "zidovave.pc: $(grep '^prefix=' "$libdir/pkgconfig/zidovave.pc")"; exit 1; }
[ ! -e "$stage/share/doc" ] || { echo "installed $(ls "$stage/share/doc")"; exit 1; }

# With pkg-config.
g++ -std=c++17 -Wall -Wextra -Werror "$src/examples/decode_recording.cpp" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs zidovave) -o "$work/example_pkgconfig"
# With CMake.
cmake -S "$src/examples" -B "$work/example_cmake" -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$work/example_cmake" >/dev/null

recording=$src/tests/fixtures/acm/alaw_ffmpeg_mono.wav
export LD_LIBRARY_PATH=$libdir
"$work/example_pkgconfig" "$recording" "$work/pkgconfig.raw"
"$work/example_cmake/decode_recording" "$recording" "$work/cmake.raw"
"$stage/bin/zidovave" decode "$recording" --rate 8000 --channels 1 -o - >"$work/tool.raw"
[ -s "$work/tool.raw" ] || { echo "the installed tool decoded nothing"; exit 1; }
cmp "$work/pkgconfig.raw" "$work/tool.raw"
cmp "$work/cmake.raw" "$work/tool.raw"
echo "staged install: library, header, pkg-config file, CMake package and tool work"
