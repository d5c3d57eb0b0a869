#!/usr/bin/env bash
# Seeks in one-hour WAV recordings (tools/sample/speech_8k.raw repeated 600
# times, 8000 Hz mono), ours beside `ffmpeg -ss`, in one run:
#   G.726 32 kbit/s (tag 100, by our tool), GSM 06.10 (WAV #49, by SoX),
#   MP3 in WAV (tag 85, libmp3lame at 16 kbit/s, by FFmpeg)
# Ours: bench_wav_seek, 200 seeks to random times each followed by one second
# of reading, in a reader just opened (BM_Seek) and in one that has read the
# recording through (BM_SeekAfterReading), best of 3. FFmpeg: a process per
# seek, `ffmpeg -ss T -t 1 -i FILE -f s16le /dev/null` at 20 random times,
# and the same command at time 0 without -ss, whose cost is the process's
# start, opening and one second of decoding; the difference is its seek.
# usage: bench/compare_wav_seek.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$work/hour.raw"
sox -t raw -r 8000 -c 1 -e signed-integer -b 16 "$work/hour.raw" "$work/pcm16.wav"
sox "$work/pcm16.wav" -e gsm-full-rate "$work/gsm.wav"
"$build/tools/zidovave" encode "$work/pcm16.wav" -o "$work/g726.wav" --codec g726-32 -q
ffmpeg -nostdin -loglevel error -i "$work/pcm16.wav" -c:a libmp3lame -b:a 16k -f wav "$work/mp3.wav"

export ZV_WAV_SEEK_G726="$work/g726.wav" ZV_WAV_SEEK_GSM="$work/gsm.wav" ZV_WAV_SEEK_MP3="$work/mp3.wav"
"$build/bench/bench_wav_seek" --benchmark_min_time=0.01 --benchmark_repetitions=3 --benchmark_format=json \
  --benchmark_out="$work/seek.json" --benchmark_out_format=json >/dev/null

python3 - "$work" <<'PY'
import json, random, subprocess, sys, time
work = sys.argv[1]
runs = json.load(open(f"{work}/seek.json"))["benchmarks"]
best = {}
for r in runs:
    if r.get("run_type") != "iteration":
        continue
    name = r["run_name"]
    best[name] = min(best.get(name, (1e9, 0)), (r["s/seek"], r["checkpoint_KiB"]))

def ffmpeg(path, at=None):
    cmd = ["ffmpeg", "-nostdin", "-loglevel", "error"]
    if at is not None:
        cmd += ["-ss", f"{at:.3f}"]
    cmd += ["-t", "1", "-i", path, "-f", "s16le", "-y", "/dev/null"]
    start = time.perf_counter()
    subprocess.run(cmd, check=True)
    return time.perf_counter() - start

random.seed(24)
print(f"{'recording':10s} {'ours, fresh':>14s} {'ours, read':>14s} {'checkpoints':>12s} "
      f"{'ffmpeg -ss':>12s} {'ffmpeg start':>13s} {'ffmpeg seek':>12s}")
for name in ["g726", "gsm", "mp3"]:
    path = f"{work}/{name}.wav"
    points = [random.uniform(0, 3600 - 1) for _ in range(20)]
    start = min(ffmpeg(path) for _ in range(3))
    per = sum(ffmpeg(path, t) for t in points) / len(points)
    fresh, kib = best[f"BM_Seek/{name}"]
    read, _ = best[f"BM_SeekAfterReading/{name}"]
    print(f"{name:10s} {fresh * 1e3:11.3f} ms {read * 1e3:11.3f} ms {kib:8.0f} KiB "
          f"{per * 1e3:9.1f} ms {start * 1e3:10.1f} ms {(per - start) * 1e3:9.1f} ms")
PY
