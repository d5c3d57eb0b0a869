#!/bin/sh
# The MSVC-ABI caller of ZidOvave.dll under Wine and the Linux caller of
# libzidovave.so make the same calls on the same recordings (a G.726 WAV,
# an AAC-in-WAV, an MP3, each read at its own rate); their output files must
# be equal byte for byte.
# Exit 77 (skipped) when the Linux caller has not been built.
#
#   compare_callers.sh WINE DLL_DIR LINUX_CALLER MSVC_CALLER FIXTURES WORKDIR
set -eu
WINE=$1 DLL_DIR=$2 linux_caller=$3 msvc_caller=$4 fixtures=$5 work=$6
if [ ! -x "$linux_caller" ]; then
    echo "no Linux caller at $linux_caller: build the Linux Release tree first"
    exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
"$here/make_g726_wav.py" "$fixtures/g726/speech_32k.g726" 32000 "$work/g726_32k.wav"
g726=$work/g726_32k.wav
aac=$fixtures/aac/speech_silence_16k_mono_24k.wav
mp3=$fixtures/mpa/l3_22k_mono.mp3

"$linux_caller" "$work/linux" "$g726" "$aac" "$mp3" "$g726"
"$WINE" "$msvc_caller" "$(winpath "$work/windows")" "$(winpath "$g726")" "$(winpath "$aac")" \
    "$(winpath "$mp3")" "$(winpath "$g726")"

"$here/compare_outputs.py" "$work/linux" "$work/windows" --min-files 7
