#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its file list and the
# dependencies that dpkg-shlibdeps computed.
# Usage: tests/package_contents.sh BUILD_DIR
set -euo pipefail
build=$1
out=$build/package-test
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/zidovave_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
echo "$files"
for expected in ./usr/bin/zidovave ./usr/include/zidovave/zidovave.h ./usr/lib/libzidovave.so.1 \
                ./usr/lib/libzidovave.so ./usr/lib/pkgconfig/zidovave.pc \
                ./usr/lib/cmake/ZidOvave/ZidOvaveConfig.cmake ./usr/lib/cmake/ZidOvave/ZidOvaveTargets.cmake; do
  grep -qx -- "$expected" <<<"$files" || { echo "package lacks $expected"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libfaad2 libspeexdsp1 libavcodec libpng16-16; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library"; exit 1; }
done
