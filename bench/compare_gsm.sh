#!/usr/bin/env bash
# GSM 06.10 decoding beside SoX on the same hour of 8000 Hz speech
# (tools/sample/speech_8k.raw repeated 600 times, encoded by SoX to a tag 49
# WAV file), in one run:
#   reader   bench_gsm BM_ReaderDecode: KtAudioOpenW, KtAudioReadData to the end
#            (mono 8000 Hz 16-bit, 64 KiB requests), KtAudioClose; CPU time,
#            best of 3 repetitions
#   service  bench_gsm BM_ServiceDecode: the conversion service over the
#            file's blocks in memory
#   bare     bench_gsm BM_BareDecoder: our block decoder alone
#   libgsm   bench_gsm BM_Libgsm: libgsm's decoder (WAV #49) on the same blocks
#   SoX    sox gsm.wav -t raw /dev/null: CPU time (user + system) of the
#          whole command, best of 3
# Prints the rates, reader / SoX (target >= 1) and bare / libgsm.
# usage: bench/compare_gsm.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$build/bench/bench_gsm"
[ -x "$bench" ] || { echo "missing $bench (build with -DZV_BENCH=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$work/hour.raw"
sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$work/hour.raw" -e gsm-full-rate "$work/hour_gsm.wav"

ZV_GSM_BENCH_WAV="$work/hour_gsm.wav" "$bench" --benchmark_repetitions=3 --benchmark_format=json \
  --benchmark_out="$work/gsm.json" --benchmark_out_format=json >/dev/null

python3 - "$work" <<'PY'
import json, os, resource, subprocess, sys
work = sys.argv[1]
ours = {}
for b in json.load(open(f"{work}/gsm.json"))["benchmarks"]:
    if b.get("run_type") == "iteration":
        ours[b["run_name"]] = max(ours.get(b["run_name"], 0), b["samples/s"])
samples = next(b["input_samples"] for b in json.load(open(f"{work}/gsm.json"))["benchmarks"]
               if b["run_name"] == "BM_ReaderDecode")

def cpu_seconds(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

sox = ["sox", f"{work}/hour_gsm.wav", "-t", "raw", "-e", "signed-integer", "-b", "16", "/dev/null"]
theirs = samples / min(cpu_seconds(sox) for _ in range(3))
reader, service, bare, libgsm = (ours[n] for n in ("BM_ReaderDecode", "BM_ServiceDecode", "BM_BareDecoder", "BM_Libgsm"))
print(f"GSM 06.10 decode, one hour of 8 kHz speech ({samples / 1e6:.1f} M samples), M samples/s of CPU time")
print(f"  reader  {reader / 1e6:7.1f}   SoX to raw {theirs / 1e6:7.1f}   ratio {reader / theirs:5.2f} (target >= 1.0)")
print(f"  service {service / 1e6:7.1f}   bare decoder {bare / 1e6:7.1f}   service / bare {service / bare:5.2f}")
print(f"  bare    {bare / 1e6:7.1f}   libgsm {libgsm / 1e6:7.1f}   bare / libgsm {bare / libgsm:5.2f}")
PY
