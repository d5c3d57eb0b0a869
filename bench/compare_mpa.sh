#!/usr/bin/env bash
# MP3 reading beside the mpg123 tool on the same five minutes of 44100 Hz stereo
# layer III (the speech sample with a tone, encoded by LAME at 128 kbit/s),
# in one run: each round runs `mpg123 -q -t` (decoding to nothing) and one
# pass of bench_mpa reading the file through KtAudioReadData at its own
# format, in turn, as processes; ratio = mpg123's CPU time / ours, the median
# over the rounds (the machine is shared, so pairs measured side by side).
# Counting frames without decoding them (the reader's probe) is shown beside
# decoding, from bench_mpa's own repetitions.
# Usage: bench/compare_mpa.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for _ in $(seq 50); do cat "$root/tools/sample/speech_8k.raw"; done > "$tmp/speech.raw"
sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$tmp/speech.raw" -r 44100 "$tmp/left.wav"
sox -n -r 44100 -c 1 "$tmp/right.wav" synth "$(soxi -D "$tmp/left.wav")" sine 1000 vol 0.3
sox -M "$tmp/left.wav" "$tmp/right.wav" "$tmp/stereo.wav"
lame --quiet -b 128 "$tmp/stereo.wav" "$tmp/long.mp3"
samples=$(( $(mpg123 -q --no-gapless -s "$tmp/long.mp3" | wc -c) / 2 ))

ZV_BENCH_INPUT="$tmp/long.mp3" "$build/bench/bench_mpa" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json > "$tmp/out.json"

ZV_BENCH_INPUT="$tmp/long.mp3" python3 - "$tmp/out.json" "$tmp/long.mp3" "$samples" "$build/bench/bench_mpa" <<'PY'
import json, os, resource, statistics, subprocess, sys
rates = {b["run_name"]: b["samples/s"] for b in json.load(open(sys.argv[1]))["benchmarks"]
         if b.get("aggregate_name") == "median"}
mp3, samples, bench = sys.argv[2], int(sys.argv[3]), sys.argv[4]

def cpu(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

tool = ["mpg123", "-q", "-t", "--no-gapless", mp3]
ours = [bench, "--benchmark_filter=BM_ReaderOwnFormat", "--benchmark_min_time=0.001"]
pairs = []
for round in range(9):
    first, second = (tool, ours) if round % 2 == 0 else (ours, tool)
    a, b = cpu(first), cpu(second)
    pairs.append((a, b) if first is tool else (b, a))
tool_s = statistics.median(p[0] for p in pairs)
ours_s = statistics.median(p[1] for p in pairs)
ratio = statistics.median(p[0] / p[1] for p in pairs)
count = rates["BM_ContextCountOnly"]
print(f"{samples} samples (300 s), CPU seconds, median of {len(pairs)} rounds")
print(f"{'case':<34}{'seconds':>9}{'Msamples/s':>12}{'ratio':>8}{'target':>8}")
print(f"{'mpg123 -q -t (decode to nothing)':<34}{tool_s:>9.3f}{samples / tool_s / 1e6:>12.1f}")
print(f"{'KtAudioReadData, own format':<34}{ours_s:>9.3f}{samples / ours_s / 1e6:>12.1f}{ratio:>8.2f}{0.95:>8.2f}")
print(f"{'MpaDecodeCount (probe)':<34}{'':>9}{count / 1e6:>12.1f}{count / rates['BM_ReaderOwnFormat']:>8.1f}  x decoding")
PY
