#!/usr/bin/env bash
# Speed of the G.72x engine beside FFmpeg (G.726 g726le, G.711 pcm_alaw and
# pcm_mulaw encoders, through libavcodec) and SoX (G.711 expansion, through
# libsox) on the same hour of 8000 Hz speech, all in one process: bench_g72x
# times ours and each peer on the same samples in the same frames.
# ratio = our samples/s / peer's samples/s.
# SoX is given twice: sox_read of an "al"/"ul" stream in memory (its whole
# expansion path), and a bare loop over its 256-entry table (its kernel).
# Usage: bench/compare_g72x.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$tmp/hour.raw"
echo "bench_g72x over $(( $(stat -c %s "$tmp/hour.raw") / 2 )) samples"
ZV_BENCH_INPUT="$tmp/hour.raw" "$build/bench/bench_g72x" --benchmark_min_time=2 --benchmark_format=json > "$tmp/out.json"

python3 - "$tmp/out.json" <<'PY'
import json, sys
rate = {b["name"]: b["samples/s"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
rows = [("G.726 encode", "BM_G726Encode", "FFmpeg", "g726le", 2.0),
        ("G.726 decode", "BM_G726Decode", "FFmpeg", "g726le", 2.0),
        ("G.711 compress", "BM_G711Compress", "FFmpeg", "pcm_", 1.0),
        ("G.711 expand", "BM_G711Expand", "SoX", "sox_read", 1.0),
        ("G.711 expand", "BM_G711Expand", "SoXTable", "sox table", 1.0)]
print(f"{'case':<22}{'peer':<12}{'ours Ms/s':>11}{'peer Ms/s':>11}{'ratio':>8}{'target':>8}")
for label, ours, suffix, peer, target in rows:
    args = ["2", "3", "4", "5"] if ours.startswith("BM_G726") else ["1", "0"]
    for arg in args:
        mine, theirs = rate[f"{ours}/{arg}"], rate[f"{ours}{suffix}/{arg}"]
        case = f"{label} {int(arg) * 8}k" if len(args) == 4 else f"{label} {'A-law' if arg == '1' else 'mu-law'}"
        name = peer + ("alaw" if arg == "1" else "mulaw") if peer == "pcm_" else peer
        print(f"{case:<22}{name:<12}{mine / 1e6:>11.1f}{theirs / 1e6:>11.1f}{mine / theirs:>8.2f}{target:>8.1f}")
PY
