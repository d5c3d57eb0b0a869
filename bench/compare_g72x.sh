#!/usr/bin/env bash
# Speed of the G.72x engine beside FFmpeg (G.726 g726le, G.711 pcm_alaw and
# pcm_mulaw encoders) and SoX (G.711 expansion) on the same hour of 8000 Hz
# speech, in one run. Usage: bench/compare_g72x.sh BUILD_DIR
#
# Ours: bench_g72x over the hour (ZV_BENCH_INPUT), samples per CPU second.
# Peers: CPU user time of the whole tool run (ffmpeg -benchmark utime, bash
# `time` for SoX), least of five runs, less the least of five runs of the same pipeline
# with a trivial conversion in place of the codec, so that reading, demuxing,
# muxing and writing are not charged to the peer's codec:
#   FFmpeg, encode and decode: s16le hour -> pcm_s16le -> null muxer (the
#     null muxer receives decoded audio as pcm_s16le too).
#   SoX, expansion: the code file read as signed 8-bit samples (the same
#     bytes, one per sample) written as s16 to /dev/null.
# ratio = our samples/s / (samples / peer's net seconds). Where the net time
# is below the spread of the baseline's five runs the peer's codec work is
# not resolved by this method and no ratio is given.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$build/bench/bench_g72x
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$tmp/hour.raw"
samples=$(( $(stat -c %s "$tmp/hour.raw") / 2 ))
pcm=(-f s16le -ar 8000 -ac 1 -i "$tmp/hour.raw")

# "least spread": the least user time of five runs and the spread of the five.
least_and_spread() { sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo, hi - lo}'; }

ffmpeg_utime() {
  for _ in 1 2 3 4 5; do
    ffmpeg -nostdin -hide_banner -benchmark "$@" -f null - 2>&1 | sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p'
  done | least_and_spread
}

sox_utime() {
  for _ in 1 2 3 4 5; do
    { TIMEFORMAT=%U; time sox "$@" -t s16 /dev/null; } 2>&1 | tail -1
  done | least_and_spread
}

for bits in 2 3 4 5; do
  ffmpeg -nostdin -loglevel error -y "${pcm[@]}" -c:a g726le -b:a $((bits * 8))k -f g726le "$tmp/hour$bits.g726"
done
sox -t s16 -r 8000 -c 1 "$tmp/hour.raw" -t al "$tmp/hour.al"
sox -t s16 -r 8000 -c 1 "$tmp/hour.raw" -t ul "$tmp/hour.ul"

echo "ours: $bench over $samples samples"
ZV_BENCH_INPUT="$tmp/hour.raw" "$bench" --benchmark_format=json > "$tmp/ours.json"

base=$(ffmpeg_utime "${pcm[@]}" -c:a pcm_s16le)
sox_base=$(sox_utime -t s8 -r 8000 -c 1 "$tmp/hour.al")
declare -A peer
for bits in 2 3 4 5; do
  peer[BM_G726Encode/$bits]=$(ffmpeg_utime "${pcm[@]}" -c:a g726le -b:a $((bits * 8))k)
  peer[BM_G726Decode/$bits]=$(ffmpeg_utime -f g726le -code_size $bits -ar 8000 -i "$tmp/hour$bits.g726")
done
peer[BM_G711Compress/1]=$(ffmpeg_utime "${pcm[@]}" -c:a pcm_alaw)
peer[BM_G711Compress/0]=$(ffmpeg_utime "${pcm[@]}" -c:a pcm_mulaw)
peer[BM_G711Expand/1]=$(sox_utime -t al -r 8000 -c 1 "$tmp/hour.al")
peer[BM_G711Expand/0]=$(sox_utime -t ul -r 8000 -c 1 "$tmp/hour.ul")

{
  echo "base_ffmpeg $base"
  echo "base_sox $sox_base"
  for name in "${!peer[@]}"; do echo "$name ${peer[$name]}"; done
} > "$tmp/peer.txt"

python3 - "$tmp/ours.json" "$tmp/peer.txt" "$samples" <<'PY'
import json, sys
ours = {b["name"]: b["samples/s"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
peer = {}
for line in open(sys.argv[2]):
    name, least, spread = line.split()
    peer[name] = (float(least), float(spread))
samples = int(sys.argv[3])
names = {"BM_G726Encode": ("G.726 encode", "ffmpeg g726le"), "BM_G726Decode": ("G.726 decode", "ffmpeg g726le"),
         "BM_G711Compress": ("G.711 compress", "ffmpeg pcm_"), "BM_G711Expand": ("G.711 expand", "sox")}
print(f"{'case':<24}{'ours Msamples/s':>16}{'peer net Ms/s':>15}{'peer gross Ms/s':>17}{'ratio':>8}")
for name in ours:
    kind, arg = name.split("/")
    label, tool = names[kind]
    if kind.startswith("BM_G726"):
        case = f"{label} {int(arg) * 8}k"
    else:
        case = f"{label} {'A-law' if arg == '1' else 'mu-law'}"
    gross = peer[name][0]
    base, spread = peer["base_sox" if kind == "BM_G711Expand" else "base_ffmpeg"]
    net = gross - base
    if net <= spread:
        # The codec's share is within the run-to-run spread of the pipeline.
        print(f"{case:<24}{ours[name] / 1e6:>16.1f}{'unresolved':>15}{samples / gross / 1e6:>17.1f}{'-':>8}")
        continue
    peer_rate = samples / net
    print(f"{case:<24}{ours[name] / 1e6:>16.1f}{peer_rate / 1e6:>15.1f}{samples / gross / 1e6:>17.1f}"
          f"{ours[name] / peer_rate:>8.2f}")
PY
