#!/usr/bin/env bash
# The WAV reader against the peer tools on the same hour of 8000 Hz speech
# (tools/sample/speech_8k.raw repeated 600 times), in one run:
#   each format at its own format   bench_wav_reader BM_Read/<format>  vs  sox X.wav -t raw (16-bit) /dev/null
#     (PCM 16-bit, A-law, mu-law, IMA ADPCM, MS ADPCM: WAV files by SoX)
#   AAC under tag 16711             bench_wav_reader BM_Read/aac       vs  BM_FaadAlone (libfaad2 on the same frames)
#     (ADTS by FFmpeg's AAC encoder at 16 kbit/s, put in a WAV file here)
#   8000 -> 16000 Hz                bench_wav_reader BM_Read/pcm16_to_16k  vs  ffmpeg -ar 16000 (swresample defaults)
# Peers are timed as whole commands (best of 3) writing to /dev/null; ours is
# the benchmark's samples per second (best of 5 repetitions, the benchmarks'
# repetitions interleaved at random so that the machine's load falls on all
# alike). Each file is also made ten hours long (its "data" chunk ten times):
# the benchmark reads both in the same run (time ratio 10 h / 1 h, best of 5
# each), and each is read once more in a process of its own for its peak
# resident memory, printed beside the size of the AAC frame index.
# usage: bench/compare_wav_reader.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$work/hour.raw"
R=(-t raw -r 8000 -c 1 -e signed-integer -b 16)
sox "${R[@]}" "$work/hour.raw" "$work/pcm16.wav"
sox "${R[@]}" "$work/hour.raw" -e a-law "$work/alaw.wav"
sox "${R[@]}" "$work/hour.raw" -e u-law "$work/mulaw.wav"
sox "${R[@]}" "$work/hour.raw" -e ima-adpcm "$work/ima.wav"
sox "${R[@]}" "$work/hour.raw" -e ms-adpcm "$work/msadpcm.wav"
ffmpeg -nostdin -loglevel error -f s16le -ar 8000 -ac 1 -i "$work/hour.raw" -c:a aac -b:a 16k -f adts "$work/hour.aac"

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]

def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")

def wave(fmt, data):
    return chunk(b"RIFF", b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", data))

# AAC-LC, 8000 Hz mono: tag 16711, AudioSpecificConfig 0x15 0x88.
adts = open(f"{work}/hour.aac", "rb").read()
open(f"{work}/aac.wav", "wb").write(wave(struct.pack("<HHIIHHH2B", 0x4147, 1, 8000, 2000, 1, 0, 2, 0x15, 0x88), adts))

# The "fmt " and "data" chunks of a SoX file (SoX puts "fact" between them).
def chunks(path):
    b = open(path, "rb").read()
    at, out = 12, {}
    while at + 8 <= len(b):
        cid, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
        out[cid] = b[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return out

for name in ["pcm16", "alaw", "mulaw", "ima", "msadpcm", "aac"]:
    c = chunks(f"{work}/{name}.wav")
    with open(f"{work}/{name}_10h.wav", "wb") as out:
        out.write(wave(c[b"fmt "], c[b"data"] * 10))
PY

export ZV_WAV_BENCH_PCM16="$work/pcm16.wav" ZV_WAV_BENCH_ALAW="$work/alaw.wav" ZV_WAV_BENCH_MULAW="$work/mulaw.wav" \
  ZV_WAV_BENCH_IMA="$work/ima.wav" ZV_WAV_BENCH_MSADPCM="$work/msadpcm.wav" ZV_WAV_BENCH_AAC="$work/aac.wav" \
  ZV_WAV_BENCH_ADTS="$work/hour.aac" ZV_WAV_BENCH_PCM16_10H="$work/pcm16_10h.wav" \
  ZV_WAV_BENCH_ALAW_10H="$work/alaw_10h.wav" ZV_WAV_BENCH_MULAW_10H="$work/mulaw_10h.wav" \
  ZV_WAV_BENCH_IMA_10H="$work/ima_10h.wav" ZV_WAV_BENCH_MSADPCM_10H="$work/msadpcm_10h.wav" \
  ZV_WAV_BENCH_AAC_10H="$work/aac_10h.wav"
"$build/bench/bench_wav_reader" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_format=json \
  --benchmark_out="$work/wav.json" --benchmark_out_format=json >/dev/null

python3 - "$work" "$build/bench/bench_wav_reader" "$root/bench" <<'PY'
import os, subprocess, sys
work, bench = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from bench_results import best_of_3, best_runs
ours, ms = best_runs(f"{work}/wav.json")

samples = os.path.getsize(f"{work}/hour.raw") // 2
sox16 = ["-t", "raw", "-e", "signed-integer", "-b", "16", "/dev/null"]
for name, label in [("pcm16", "PCM 16-bit"), ("alaw", "A-law"), ("mulaw", "mu-law"), ("ima", "IMA ADPCM"),
                    ("msadpcm", "MS ADPCM")]:
    theirs = samples / best_of_3(["sox", f"{work}/{name}.wav"] + sox16)
    o = ours[f"BM_Read/{name}"]
    print(f"{label:17s} ours {o / 1e6:8.1f} M samples/s   sox                  {theirs / 1e6:8.1f} M samples/s"
          f"   ratio {o / theirs:.2f}")
o, theirs = ours["BM_Read/aac"], ours["BM_FaadAlone"]
print(f"{'AAC':17s} ours {o / 1e6:8.1f} M samples/s   libfaad2 alone       {theirs / 1e6:8.1f} M samples/s"
      f"   ratio {o / theirs:.2f}")
ff = ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", f"{work}/pcm16.wav", "-ar", "16000", "-f", "s16le", "-y",
      "/dev/null"]
theirs = samples / best_of_3(ff)
o = ours["BM_Read/pcm16_to_16k"] / 2  # output samples at 16000 Hz per input sample
print(f"{'8000 -> 16000 Hz':17s} ours {o / 1e6:8.1f} M samples/s   ffmpeg -ar 16000     {theirs / 1e6:8.1f} M samples/s"
      f"   ratio {o / theirs:.2f}   (input samples)")

# One read in a process of its own: samples, peak resident KiB.
def read_once(path):
    out = subprocess.run([bench, "--read-once", path], check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])

print()
for name in ["pcm16", "alaw", "mulaw", "ima", "msadpcm", "aac"]:
    t1, t10 = ms[f"BM_Read/{name}"] / 1e3, ms[f"BM_Read/{name}_10h"] / 1e3
    n1, m1 = read_once(f"{work}/{name}.wav")
    n10, m10 = read_once(f"{work}/{name}_10h.wav")
    index = ""
    if name == "aac":  # one 32-byte entry per 1024-sample frame
        index = f"   frame index 1 h {n1 // 1024 * 32 // 1024:5d} KiB, 10 h {n10 // 1024 * 32 // 1024:5d} KiB"
    print(f"{name:8s} 1 h {t1:7.3f} s  10 h {t10:7.3f} s  ratio {t10 / t1:5.2f} (samples x{n10 / n1:.2f})"
          f"   peak memory 1 h {m1:6d} KiB, 10 h {m10:6d} KiB{index}")
PY
