#!/usr/bin/env bash
# Conversion service against the peer tools on the same hour of speech
# (tools/sample/speech_8k.raw repeated 600 times; taken to 16000 and 44100 Hz
# once by "sox rate -v"), in one run, each peer timed two ways:
#
# In process (bench_acm, best of 3 repetitions, samples/s): ours through the
# service (BM_Resample) and through the PCM codec in 4096-frame buffers
# (BM_PcmCodec), FFmpeg's default resampler and its libsoxr option through
# libswresample, SoX's "rate -v" through libsox.
#
# As the command a user runs (best of 3, less the same command without the
# rate change, so that start-up, file reading, parsing and writing cancel):
#   ffmpeg -i IN -ar RATE                            FFmpeg default (swresample)
#   ffmpeg -i IN -af aresample=resampler=soxr -ar RATE   FFmpeg with libsoxr
#   sox -D IN OUT rate -v RATE                       SoX (-D: no dither, as ours)
#   bench_acm BM_PcmCodecFile/..                     ours: read, PCM codec, write
# Output goes to /dev/null as raw s16le.
#
# Quality beside the speed, the same tools on 2 s tones at -6 dBFS: the level
# at 0.9 of the lower Nyquist frequency (8000 -> 16000 Hz, 3600 Hz) and the
# alias of a tone at 1.05 of it (16000 -> 8000 Hz, 4200 Hz folding to 3800 Hz);
# ours through the PCM codec of the shared library.
#
# IMA ADPCM rows: ours in process against the coder's share of an FFmpeg
# encoding and a SoX decoding (the command less the same command copying the
# hour of PCM).
# usage: bench/compare_acm.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq 600); do cat "$root/tools/sample/speech_8k.raw"; done > "$work/hour_8k.raw"
raw=(-t raw -e signed-integer -b 16 -c 1)
sox "${raw[@]}" -r 8000 "$work/hour_8k.raw" "${raw[@]}" "$work/hour_16k.raw" rate -v 16000
sox "${raw[@]}" -r 8000 "$work/hour_8k.raw" "${raw[@]}" "$work/hour_44k.raw" rate -v 44100
ffmpeg -nostdin -loglevel error -f s16le -ar 8000 -ac 1 -i "$work/hour_8k.raw" -c:a adpcm_ima_wav -y "$work/hour_ima.wav"

export ZV_ACM_BENCH_8K="$work/hour_8k.raw" ZV_ACM_BENCH_16K="$work/hour_16k.raw"
export ZV_ACM_BENCH_44K="$work/hour_44k.raw" ZV_ACM_BENCH_IMA="$work/hour_ima.wav"
"$build/bench/bench_acm" --benchmark_filter='BM_Ima|BM_Resample|BM_PcmCodec/|BM_Swresample|BM_SoxRate' \
  --benchmark_min_time=0.01 --benchmark_repetitions=3 --benchmark_format=json \
  --benchmark_out="$work/acm.json" --benchmark_out_format=json >/dev/null

python3 - "$work" "$build" <<'PY'
import ctypes, json, math, os, struct, subprocess, sys, time
work, build = sys.argv[1], sys.argv[2]
rate = {}
for b in json.load(open(f"{work}/acm.json"))["benchmarks"]:
    if b.get("run_type") == "iteration":
        rate[b["run_name"]] = max(rate.get(b["run_name"], 0), b["samples/s"])

def best_of_3(cmd):
    best = None
    for _ in range(3):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    return best

def cost(cmd, baseline):
    return best_of_3(cmd) - best_of_3(baseline)

files = {8000: "hour_8k.raw", 16000: "hour_16k.raw", 44100: "hour_44k.raw"}
ff = ["ffmpeg", "-nostdin", "-loglevel", "error"]
raw = ["-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "1"]
ours_cmd = lambda a, b: [f"{build}/bench/bench_acm", f"--benchmark_filter=^BM_PcmCodecFile/{a}to{b}/"]
pairs = [(8000, 16000), (16000, 8000), (44100, 8000)]

print("In process, samples/s of input; ratio = ours (PCM codec, 4096-frame buffers like the peers) / peer")
print(f"{'':17s}{'ours 1 call':>12s}{'ours codec':>11s}{'FFmpeg':>9s}{'ratio':>7s}{'FF soxr':>9s}{'ratio':>7s}"
      f"{'SoX -v':>9s}{'ratio':>7s}")
for a, b in pairs:
    n = f"{a}to{b}"
    ours = rate[f"BM_PcmCodec/{n}"]
    peers = [rate[f"BM_Swresample/{n}"], rate[f"BM_SwresampleSoxr/{n}"], rate[f"BM_SoxRate/{n}"]]
    row = "".join(f"{p / 1e6:8.1f}M{ours / p:7.2f}" for p in peers)
    print(f"{a:5d} -> {b:5d} Hz {rate[f'BM_Resample/{n}'] / 1e6:11.1f}M{ours / 1e6:10.1f}M{row}")

print("\nWhole commands, seconds for the hour spent on the rate change; ratio = peer / ours")
print(f"{'':17s}{'ours':>8s}{'FFmpeg':>8s}{'ratio':>7s}{'FF soxr':>9s}{'ratio':>7s}{'SoX -v':>8s}{'ratio':>7s}")
for a, b in pairs:
    src = f"{work}/{files[a]}"
    ff_in = ff + ["-f", "s16le", "-ar", str(a), "-ac", "1", "-i", src]
    ff_out = ["-f", "s16le", "-y", "/dev/null"]
    ff_base = ff_in + ff_out
    sox_base = ["sox", "-D"] + raw + ["-r", str(a), src] + raw + ["/dev/null"]
    ours = cost(ours_cmd(a, b), ours_cmd(a, a))
    peers = [cost(ff_in + ["-ar", str(b)] + ff_out, ff_base),
             cost(ff_in + ["-af", "aresample=resampler=soxr", "-ar", str(b)] + ff_out, ff_base),
             cost(sox_base + ["rate", "-v", str(b)], sox_base)]
    row = "".join(f"{p:8.3f}{p / ours:7.2f} " for p in peers)
    print(f"{a:5d} -> {b:5d} Hz {ours:8.3f}{row}")

# Quality: tones through each tool.
class Header(ctypes.Structure):
    _fields_ = [("cbStruct", ctypes.c_uint32), ("fdwStatus", ctypes.c_uint32), ("dwUser", ctypes.c_size_t),
                ("pbSrc", ctypes.c_void_p), ("cbSrcLength", ctypes.c_uint32), ("cbSrcLengthUsed", ctypes.c_uint32),
                ("dwSrcUser", ctypes.c_size_t), ("pbDst", ctypes.c_void_p), ("cbDstLength", ctypes.c_uint32),
                ("cbDstLengthUsed", ctypes.c_uint32), ("dwDstUser", ctypes.c_size_t),
                ("dwReservedDriver", ctypes.c_uint32 * 10)]

lib = ctypes.CDLL(f"{build}/libzidovave.so")
lib.OrnAudioCreate2.restype = ctypes.c_void_p
lib.OrnAudioCreate2.argtypes = [ctypes.c_int32, ctypes.c_uint32]
lib.OrnAudioRelease2.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32]

def ours_convert(data, a, b):
    codec = lib.OrnAudioCreate2(0, 33792)
    slot = lambda i, *types: ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, *types)(
        ctypes.cast(ctypes.c_void_p.from_address(codec).value + 8 * i, ctypes.POINTER(ctypes.c_void_p))[0])
    fmt = lambda r: struct.pack("<HHIIHHH", 1, 1, r, 2 * r, 2, 16, 0)
    src, dst = ctypes.create_string_buffer(fmt(a)), ctypes.create_string_buffer(fmt(b))
    assert slot(0, ctypes.c_void_p, ctypes.c_void_p)(codec, ctypes.addressof(src), ctypes.addressof(dst)) == 1
    out, room = b"", ctypes.create_string_buffer(65536)
    for at in range(0, len(data), 8192):
        piece = ctypes.create_string_buffer(data[at:at + 8192])
        h = Header(cbStruct=ctypes.sizeof(Header), pbSrc=ctypes.addressof(piece), cbSrcLength=len(data[at:at + 8192]),
                   pbDst=ctypes.addressof(room), cbDstLength=len(room))
        assert slot(3, ctypes.POINTER(Header))(codec, ctypes.byref(h)) == 0
        out += room.raw[:h.cbDstLengthUsed]
    slot(1)(codec)
    lib.OrnAudioRelease2(codec, 0, 33792)
    return out

def tool_convert(cmd_of, data, a, b):
    with open(f"{work}/tone.raw", "wb") as f:
        f.write(data)
    subprocess.run(cmd_of(f"{work}/tone.raw", a, b, f"{work}/tone_out.raw"), check=True)
    return open(f"{work}/tone_out.raw", "rb").read()

def tone(frequency, r):
    return struct.pack(f"<{2 * r}h", *(round(16383.5 * math.sin(2 * math.pi * frequency * i / r)) for i in range(2 * r)))

def level_db(data, frequency, r):
    x = struct.unpack(f"<{len(data) // 2}h", data)
    begin, end = len(x) // 10, len(x) - len(x) // 10
    c = s = w = 0.0
    for i in range(begin, end):
        hann = 1 - math.cos(2 * math.pi * (i - begin) / (end - begin))
        c += hann * x[i] * math.cos(2 * math.pi * frequency * i / r)
        s += hann * x[i] * math.sin(2 * math.pi * frequency * i / r)
        w += hann
    return 20 * math.log10(2 * math.hypot(c, s) / w / 16383.5 + 1e-12)

rawio = lambda r: ["-f", "s16le", "-ar", str(r), "-ac", "1"]
tools = [("ours", None),
         ("FFmpeg", lambda i, a, b, o: ff + rawio(a) + ["-i", i, "-ar", str(b), "-f", "s16le", "-y", o]),
         ("FFmpeg soxr", lambda i, a, b, o: ff + rawio(a) + ["-i", i, "-af", "aresample=resampler=soxr",
                                                             "-ar", str(b), "-f", "s16le", "-y", o]),
         ("SoX -v", lambda i, a, b, o: ["sox", "-D"] + raw + ["-r", str(a), i] + raw + [o, "rate", "-v", str(b)])]
print("\nQuality, dB against the input tone")
print(f"{'':44s}" + "".join(f"{name:>13s}" for name, _ in tools))
cases = [("level at 0.9 Nyquist, 8000 -> 16000, 3600 Hz", 8000, 16000, 3600, 3600),
         ("alias at 1.05 Nyquist, 16000 -> 8000, 4200 Hz", 16000, 8000, 4200, 3800)]
for label, a, b, f_in, f_out in cases:
    row = ""
    for name, cmd_of in tools:
        out = ours_convert(tone(f_in, a), a, b) if cmd_of is None else tool_convert(cmd_of, tone(f_in, a), a, b)
        db = level_db(out, f_out, b)
        row += f"{db:13.2f}" if db > -120 else f"{'< -120':>13s}"
    print(f"{label:44s}{row}")

n8k = os.path.getsize(f"{work}/hour_8k.raw") // 2
hour = f"{work}/hour_8k.raw"
ff_in = ff + ["-f", "s16le", "-ar", "8000", "-ac", "1", "-i", hour]
encode = cost(ff_in + ["-c:a", "adpcm_ima_wav", "-f", "wav", "-y", "/dev/null"], ff_in + ["-f", "wav", "-y", "/dev/null"])
decode = cost(["sox", f"{work}/hour_ima.wav", "-t", "raw", "-e", "signed-integer", "-b", "16", "/dev/null"],
              ["sox"] + raw + ["-r", "8000", hour, "-t", "raw", "/dev/null"])
print("\nIMA ADPCM, samples/s; ratio = ours / peer")
for label, bench, peer, seconds in [("encode", "BM_ImaEncode", "ffmpeg adpcm_ima_wav", encode),
                                    ("decode", "BM_ImaDecode", "sox", decode)]:
    theirs = n8k / seconds
    print(f"{label:17s} ours {rate[bench] / 1e6:8.1f}M   {peer:21s} {theirs / 1e6:8.1f}M   ratio {rate[bench] / theirs:.2f}")
PY
