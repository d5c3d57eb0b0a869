#!/usr/bin/env bash
# Installs the Debian packages that building, testing, the tool and the
# benchmarks need, and the cross toolchain of the 32-bit Windows build (its
# tests run under Wine, whose 32-bit part needs the i386 architecture).
# Idempotent: does nothing when everything is present.
set -euo pipefail

foreign_architecture=i386

packages=(
  build-essential cmake make pkg-config binutils clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfaad-dev libopencore-amrnb-dev libopencore-amrwb-dev libspeexdsp-dev
  libmpg123-dev libavcodec-dev libavutil-dev libavformat-dev libsoxr-dev libgsm1-dev
  libswresample-dev
  libvo-amrwbenc-dev ffmpeg sox libsox-fmt-all faad espeak-ng python3
  libspandsp-dev libsox-dev libpng-dev zlib1g-dev hyperfine dpkg-dev file valgrind llvm
  lame mpg123 lintian help2man sndfile-programs
  python3-dev python3-numpy pybind11-dev python3-distributed python3-pytest
  python3-soundfile
  gcc-mingw-w64-i686 g++-mingw-w64-i686 wine wine32:i386 autoconf automake libtool lld
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]}); run as root" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx "$foreign_architecture"; then
  dpkg --add-architecture "$foreign_architecture"
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
