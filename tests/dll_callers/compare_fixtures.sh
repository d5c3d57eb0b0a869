#!/bin/sh
# Every fixture of the reader and codec tests decoded (the speech inputs also
# encoded) by the same driver built for Linux and for Windows: the Linux
# library's outputs and ZidOvave.dll's under Wine must be equal byte for
# byte. Exit 77 (skipped) when the Linux driver has not been built.
#
#   compare_fixtures.sh WINE DLL_DIR LINUX_DRIVER WINDOWS_DRIVER FIXTURES WORKDIR
set -eu
WINE=$1 DLL_DIR=$2 linux_driver=$3 windows_driver=$4 fixtures=$5 work=$6
if [ ! -x "$linux_driver" ]; then
    echo "no Linux driver at $linux_driver: build the Linux Release tree first"
    exit 77
fi
. "$(dirname "$0")/wine_env.sh"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
# The fixtures, without the references that independent tools decoded them to.
names=$(cd "$fixtures" && find . -type f \
    ! -name '*.raw' ! -name '*.s16' ! -name '*.txt' ! -name '*.md' ! -name '*.c' ! -name '*.cpp' \
    ! -name '*.py' ! -name '*.sh' ! -name '*.cksum' | sed 's|^\./||' | LC_ALL=C sort)
names="$names acm/speech_mono.raw g726/speech.raw"

# shellcheck disable=SC2086
"$linux_driver" "$work/linux" "$fixtures" $names
# shellcheck disable=SC2086
"$WINE" "$windows_driver" "$(winpath "$work/windows")" "$(winpath "$fixtures")" $names

# Rate conversion designs its filter in floating point with each system's
# libm, so PCM that passed it may differ by 1 in a few samples; everything
# else (the codecs, the engine, reading at a recording's own rate) must be
# equal.
"$(dirname "$0")/compare_outputs.py" "$work/linux" "$work/windows" --min-files 140 \
    --near '*.wav.out' --near '*.mp3.out' --near '*.mp2.out'
