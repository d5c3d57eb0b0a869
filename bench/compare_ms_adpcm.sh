#!/usr/bin/env bash
# MS ADPCM side by side on the same hour of 8 kHz speech (tools/sample/speech_8k.raw
# repeated 600 times): our encoder against FFmpeg's adpcm_ms encoder, our decoder
# against SoX's and FFmpeg's decoders. Usage: bench/compare_ms_adpcm.sh BUILD_DIR
#
# Ours: bench_ms_adpcm (codec object over the whole hour in memory, best of 3).
# Peers: user CPU seconds of the tool, best of 3, less the user CPU seconds of the
# same pipeline with the codec replaced by 16-bit PCM (same file sizes in, same
# frame size of 500 samples), so what remains is the codec's own work:
#   FFmpeg encode: raw -> adpcm_ms WAV (256-byte blocks) minus raw -> pcm_s16le WAV
#   FFmpeg decode: adpcm_ms WAV -> raw               minus pcm WAV -> raw
#   SoX decode:    adpcm_ms WAV -> raw               minus pcm WAV -> raw
# Decoders run on blocks with predictor 0 (what FFmpeg's and our encoders write,
# the same bytes) and on blocks with the other predictors: SoX's encoding for the
# peers, ours with the predictor bytes cycled through 1..6 (decoding cost does not
# depend on the codes).
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$build/bench/bench_ms_adpcm"
[ -x "$bench" ] || { echo "missing $bench (build with -DZV_BENCH=ON)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$tmp/hour.raw"
samples=$(( $(stat -c %s "$tmp/hour.raw") / 2 ))
ff=(ffmpeg -hide_banner -nostdin -loglevel error -y)
raw_in=(-f s16le -ar 8000 -ac 1 -i "$tmp/hour.raw")
"${ff[@]}" "${raw_in[@]}" -c:a adpcm_ms -block_size 256 "$tmp/ffmpeg.wav"
"${ff[@]}" "${raw_in[@]}" -c:a pcm_s16le "$tmp/pcm.wav"
sox -t raw -r 8000 -e signed -b 16 -c 1 "$tmp/hour.raw" -e ms-adpcm "$tmp/sox.wav"

# Best user CPU seconds of three runs of a command.
user_seconds() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%U; time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# Samples per second of the codec work: samples / (codec run - baseline run).
peer_rate() {
  awk -v n="$samples" -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d <= 0) print "inf"; else printf "%.0f", n / d }'
}

enc=$(user_seconds "${ff[@]}" "${raw_in[@]}" -c:a adpcm_ms -block_size 256 -f wav /dev/null)
enc_base=$(user_seconds "${ff[@]}" "${raw_in[@]}" -af asetnsamples=n=500:p=0 -c:a pcm_s16le -f wav /dev/null)
ffdec_base=$(user_seconds "${ff[@]}" -i "$tmp/pcm.wav" -f s16le /dev/null)
ffdec=$(user_seconds "${ff[@]}" -i "$tmp/ffmpeg.wav" -f s16le /dev/null)
ffdec_sox=$(user_seconds "${ff[@]}" -i "$tmp/sox.wav" -f s16le /dev/null)
soxdec_base=$(user_seconds sox "$tmp/pcm.wav" -t s16 /dev/null)
soxdec=$(user_seconds sox "$tmp/ffmpeg.wav" -t s16 /dev/null)
soxdec_sox=$(user_seconds sox "$tmp/sox.wav" -t s16 /dev/null)

ffmpeg_encode=$(peer_rate "$enc" "$enc_base")
ffmpeg_decode=$(peer_rate "$ffdec" "$ffdec_base")
ffmpeg_decode_all=$(peer_rate "$ffdec_sox" "$ffdec_base")
sox_decode=$(peer_rate "$soxdec" "$soxdec_base")
sox_decode_all=$(peer_rate "$soxdec_sox" "$soxdec_base")

"$bench" --input="$tmp/hour.raw" --benchmark_repetitions=3 --benchmark_format=json > "$tmp/ours.json"

python3 - "$tmp/ours.json" "$ffmpeg_encode" "$ffmpeg_decode" "$ffmpeg_decode_all" "$sox_decode" "$sox_decode_all" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def ours(name):
    return max(b["samples/s"] for b in runs if b.get("run_type") == "iteration" and b["run_name"] == name)
ff_enc, ff_dec, ff_dec_all, sox_dec, sox_dec_all = (float(v) for v in sys.argv[2:7])
enc = ours("BM_Encode/channels:1")
dec0 = ours("BM_Decode/channels:1/predictors:0")
dec_all = ours("BM_Decode/channels:1/predictors:1")
m = 1e6
print("MS ADPCM, one hour of 8 kHz mono speech, Msamples/s (peers: codec CPU time only)")
print(f"  encode   ours {enc/m:8.1f}   FFmpeg adpcm_ms {ff_enc/m:8.1f}   ratio {enc/ff_enc:5.2f} (target >= 1.5)")
print(f"  decode, predictor 0 blocks (FFmpeg's encoding of the hour, byte for byte also ours):")
print(f"           ours {dec0/m:8.1f}   SoX {sox_dec/m:8.1f}   ratio {dec0/sox_dec:5.2f} (target >= 1.0)")
print(f"           ours {dec0/m:8.1f}   FFmpeg {ff_dec/m:8.1f}   ratio {dec0/ff_dec:5.2f}")
print(f"  decode, other predictors (ours: our blocks relabelled 1..6; peers: SoX's blocks, all seven):")
print(f"           ours {dec_all/m:8.1f}   SoX {sox_dec_all/m:8.1f}   ratio {dec_all/sox_dec_all:5.2f} (target >= 1.0)")
print(f"           ours {dec_all/m:8.1f}   FFmpeg {ff_dec_all/m:8.1f}   ratio {dec_all/ff_dec_all:5.2f}")
PY
