#!/bin/sh
# zidovave.exe under Wine and the Linux tool do the same jobs on the same
# recordings: decoding at the recording's own rate, encoding to G.726, IMA
# ADPCM and A-law, reading standard input and writing a WAV to standard
# output; the outputs must be equal byte for byte. A job writes over an
# existing output, so the replacing rename runs too. An output that is the
# input under another name is refused with the input kept. Exit 77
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
# Standard input copied for the readers; standard output a file, so the
# WAV's sizes are written at the end.
input=$fixtures/acm/ima_sox_mono.wav
"$linux_tool" decode - -o "$work/linux/decoded_stdin.wav" -q < "$input"
"$WINE" "$windows_tool" decode - -o "$(winpath "$work/windows/decoded_stdin.wav")" -q < "$input"
"$linux_tool" decode "$input" -o - -q > "$work/linux/decoded_stdout.wav"
"$WINE" "$windows_tool" decode "$(winpath "$input")" -o - -q > "$work/windows/decoded_stdout.wav"
# The same file by a name in other letter case (Windows names ignore it).
cp "$input" "$work/same.wav"
refused=0
"$WINE" "$windows_tool" encode "$(winpath "$work/same.wav")" -o "$(winpath "$work/SAME.WAV")" --codec alaw -q \
    2> "$work/same.stderr" || refused=$?
if [ $refused -ne 2 ] || ! cmp -s "$input" "$work/same.wav"; then
    echo "FAILED   an output that is the input: exit status $refused, input kept: $(cmp -s "$input" "$work/same.wav" && echo yes || echo no)"
    status=1
fi
"$(dirname "$0")/compare_outputs.py" "$work/linux" "$work/windows" --min-files 14 || status=1
exit $status
