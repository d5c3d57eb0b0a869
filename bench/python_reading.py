#!/usr/bin/python3
"""zidovave.read beside soundfile.read, in one run on the same files:

* one hour of 8000 Hz mono 16-bit PCM WAV into numpy (int16 and float64),
* one hour of IMA ADPCM WAV (as SoX writes it, which both read),
* 1000 files of one second each (time per file),
* the memory that 1000 one-second arrays hold, and the peak memory of
  reading the hour.

Each case runs in a process of its own (so that peak memory is the case's),
best of several repetitions. The figures are ratios within the run; the
absolute times depend on the machine and its load.

usage: PYTHONPATH=BUILD/python bench/python_reading.py [REPEATS]
(needs sox and Debian's python3-soundfile; see scripts/install-deps.sh)
"""

import gc
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SAMPLE = ROOT / "tools" / "sample" / "speech_8k.raw"
RAW = ["-t", "raw", "-r", "8000", "-e", "signed-integer", "-b", "16", "-c", "1"]
SHORT_FILES = 1000
LIBRARIES = ("zidovave", "soundfile")


def make_files(work: Path) -> None:
    speech = SAMPLE.read_bytes()
    hour = 8000 * 2 * 3600
    (work / "hour.raw").write_bytes((speech * (hour // len(speech) + 1))[:hour])
    subprocess.run(["sox", *RAW, work / "hour.raw", work / "pcm.wav"], check=True)
    subprocess.run(["sox", *RAW, work / "hour.raw", "-e", "ima-adpcm", work / "ima.wav"], check=True)
    subprocess.run(["sox", work / "pcm.wav", work / "second.wav", "trim", "0", "1"], check=True)
    short = work / "short"
    short.mkdir()
    second = (work / "second.wav").read_bytes()
    for i in range(SHORT_FILES):
        (short / f"call{i}.wav").write_bytes(second)
    (work / "hour.raw").unlink()


def reader(library: str):
    if library == "soundfile":
        import soundfile
        return soundfile.read
    import zidovave
    return zidovave.read


def rss_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def run_case(work: Path, case: str, library: str, dtype: str, repeats: int) -> str:
    read = reader(library)
    if case in ("pcm", "ima"):
        path = str(work / f"{case}.wav")
        best = float("inf")
        for _ in range(repeats):
            start = time.perf_counter()
            data, _ = read(path, dtype=dtype)
            best = min(best, time.perf_counter() - start)
            del data
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
        return f"{best} {peak}"
    paths = [str(p) for p in sorted((work / "short").iterdir())]
    if case == "short":
        best = float("inf")
        for _ in range(repeats):
            start = time.perf_counter()
            for path in paths:
                read(path, dtype=dtype)
            best = min(best, (time.perf_counter() - start) / len(paths))
        return f"{best} 0"
    read(paths[0], dtype=dtype)  # libraries loaded before the first measure
    gc.collect()
    before = rss_bytes()
    held = [read(path, dtype=dtype)[0] for path in paths]
    gc.collect()
    grown = rss_bytes() - before
    assert len(held) == len(paths)
    return f"0 {grown}"


def measure(work: Path, case: str, library: str, dtype: str, repeats: int):
    out = subprocess.run([sys.executable, __file__, "--case", str(work), case, library, dtype, str(repeats)],
                         check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    return float(out[0]), int(out[1])


def main() -> None:
    if len(sys.argv) > 1 and sys.argv[1] == "--case":
        print(run_case(Path(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])))
        return
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    with tempfile.TemporaryDirectory(prefix="zv-bench-") as name:
        work = Path(name)
        make_files(work)
        print(f"8000 Hz mono; best of {repeats}; zidovave / soundfile: time ratio below 1 is zidovave ahead\n")
        print(f"{'case':34} {'dtype':8} {'zidovave':>12} {'soundfile':>12} {'ratio':>7}")
        for case, label, unit in (("pcm", "1 h PCM, read", "ms"), ("ima", "1 h IMA ADPCM, read", "ms"),
                                  ("short", f"{SHORT_FILES} x 1 s PCM, per file", "us")):
            for dtype in ("int16", "float64"):
                (ours, our_peak), (theirs, their_peak) = (measure(work, case, lib, dtype, repeats) for lib in LIBRARIES)
                scale = 1e3 if unit == "ms" else 1e6
                print(f"{label:34} {dtype:8} {ours * scale:9.2f} {unit} {theirs * scale:9.2f} {unit} {ours / theirs:7.2f}")
                if case != "short":
                    print(f"{'  peak memory of the process':34} {dtype:8} {our_peak / 2**20:8.1f} MiB "
                          f"{their_peak / 2**20:8.1f} MiB {our_peak / their_peak:7.2f}")
        for dtype in ("int16", "float64"):
            (_, ours), (_, theirs) = (measure(work, "held", lib, dtype, 1) for lib in LIBRARIES)
            print(f"{f'{SHORT_FILES} x 1 s arrays held, memory':34} {dtype:8} {ours / 2**20:8.1f} MiB "
                  f"{theirs / 2**20:8.1f} MiB {ours / theirs:7.2f}")


if __name__ == "__main__":
    main()
