#!/usr/bin/env bash
# Conversion service against the peer tools on the same hour of 8000 Hz
# speech (tools/sample/speech_8k.raw repeated 600 times), in one run:
#   IMA ADPCM encoding   bench_acm BM_ImaEncode  vs  ffmpeg -c:a adpcm_ima_wav
#   IMA ADPCM decoding   bench_acm BM_ImaDecode  vs  sox (of FFmpeg's IMA ADPCM file of that hour)
#   8000 -> 16000 Hz     bench_acm BM_Resample   vs  ffmpeg -ar 16000 (swresample defaults)
#   44100 -> 8000 Hz     bench_acm BM_Resample   vs  ffmpeg -ar 8000 (the hour first taken to 44100 Hz)
# Peers are timed as whole commands (best of 3) writing to /dev/null; ours is
# the benchmark's samples per second (best of 3 repetitions). Prints the
# rates and ours / peer.
# usage: bench/compare_acm.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$work/hour_8k.raw"
raw8k=(-f s16le -ar 8000 -ac 1)
ffmpeg -nostdin -loglevel error "${raw8k[@]}" -i "$work/hour_8k.raw" -ar 44100 -f s16le -y "$work/hour_44k.raw"
ffmpeg -nostdin -loglevel error "${raw8k[@]}" -i "$work/hour_8k.raw" -c:a adpcm_ima_wav -y "$work/hour_ima.wav"

ZV_ACM_BENCH_8K="$work/hour_8k.raw" ZV_ACM_BENCH_44K="$work/hour_44k.raw" ZV_ACM_BENCH_IMA="$work/hour_ima.wav" \
  "$build/bench/bench_acm" --benchmark_filter='BM_Ima|BM_Resample' --benchmark_min_time=0.01 \
  --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$work/acm.json" \
  --benchmark_out_format=json >/dev/null

python3 - "$work" "$root/bench" <<'PY'
import sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from bench_results import best_of_3, best_runs
ours, _ = best_runs(f"{work}/acm.json")

import os
n8k = os.path.getsize(f"{work}/hour_8k.raw") // 2
n44k = os.path.getsize(f"{work}/hour_44k.raw") // 2
raw8k = ["-f", "s16le", "-ar", "8000", "-ac", "1"]
ff = ["ffmpeg", "-nostdin", "-loglevel", "error"]
peers = [
    ("IMA ADPCM encode", "BM_ImaEncode", "ffmpeg adpcm_ima_wav", n8k,
     ff + raw8k + ["-i", f"{work}/hour_8k.raw", "-c:a", "adpcm_ima_wav", "-f", "wav", "-y", "/dev/null"]),
    ("IMA ADPCM decode", "BM_ImaDecode", "sox", n8k,
     ["sox", f"{work}/hour_ima.wav", "-t", "raw", "-e", "signed-integer", "-b", "16", "/dev/null"]),
    ("8000 -> 16000 Hz", "BM_Resample/8000to16000", "ffmpeg -ar", n8k,
     ff + raw8k + ["-i", f"{work}/hour_8k.raw", "-ar", "16000", "-f", "s16le", "-y", "/dev/null"]),
    ("44100 -> 8000 Hz", "BM_Resample/44100to8000", "ffmpeg -ar", n44k,
     ff + ["-f", "s16le", "-ar", "44100", "-ac", "1", "-i", f"{work}/hour_44k.raw", "-ar", "8000", "-f", "s16le",
           "-y", "/dev/null"]),
]
for label, bench, peer, samples, cmd in peers:
    theirs = samples / best_of_3(cmd)
    print(f"{label:17s} ours {ours[bench] / 1e6:8.1f} M samples/s   {peer:21s} {theirs / 1e6:8.1f} M samples/s"
          f"   ratio {ours[bench] / theirs:.2f}")
PY
