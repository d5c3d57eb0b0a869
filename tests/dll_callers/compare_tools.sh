#!/bin/sh
# zidovave.exe under Wine and the Linux tool do the same jobs on the same
# recordings: decoding at the recording's own rate, encoding to G.726, IMA
# ADPCM and A-law; the outputs must be equal byte for byte. A job
# writes over an existing output, so the replacing rename runs too. Exit 77
# (skipped) when the Linux tool has not been built.
#
#   compare_tools.sh WINE DLL_DIR LINUX_TOOL WINDOWS_TOOL FIXTURES WORKDIR
set -eu
WINE=$1 DLL_DIR=$2 linux_tool=$3 windows_tool=$4 fixtures=$5 work=$6
if [ ! -x "$linux_tool" ]; then
    echo "no Linux tool at $linux_tool: build the Linux Release tree first"
    exit 77
fi
. "$(dirname "$0")/wine_env.sh"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
status=0
# job NAME ARGUMENTS...: "@IN" stands for the input, "@OUT" for the output.
job() {
    name=$1 input=$2
    shift 2
    for side in linux windows; do
        out=$work/$side/$name
        echo "stale" > "$out"
        if [ $side = linux ]; then
            "$linux_tool" $(echo "$*" | sed "s|@IN|$input|; s|@OUT|$out|") > "$out.stdout"
        else
            "$WINE" "$windows_tool" $(echo "$*" | sed "s|@IN|$(winpath "$input" | sed 's/\\/\\\\/g')|; s|@OUT|$(winpath "$out" | sed 's/\\/\\\\/g')|") \
                | tr -d '\r' > "$out.stdout"
        fi
    done
}
job g726.wav "$fixtures/acm/ima_sox_mono.wav" encode @IN -o @OUT --codec g726-32 -q
job ima.wav "$fixtures/wav/pcm16_ffmpeg_mono.wav" encode @IN -o @OUT --codec ima -q
job alaw.wav "$fixtures/ms_adpcm/sox_stereo.wav" encode @IN -o @OUT --codec alaw -q
job decoded_mp3.wav "$fixtures/mpa/l3_22k_mono.mp3" decode @IN -o @OUT -q
job decoded_aac.raw "$fixtures/aac/speech_silence_16k_mono_24k.wav" decode @IN -o @OUT -q
job decoded_gsm.wav "$fixtures/acm/gsm_sox_mono.wav" decode @IN -o @OUT -q
"$(dirname "$0")/compare_outputs.py" "$work/linux" "$work/windows" --min-files 12 || status=1
exit $status
