"""A generated archive for the batch tests, and the batch run as a command."""

import json
import os
import random
import shutil
import socket
import subprocess
import sys
import time
from pathlib import Path

from conftest import FIXTURES, speech, wav_bytes

# Recordings of every kind the readers take, copied into the archive.
SEEDS = [*sorted(FIXTURES.glob("acm/*.wav")), *sorted(FIXTURES.glob("wav/*.wav")),
         FIXTURES / "mpa/l3_8k_mono.mp3", FIXTURES / "mpa/l2_24k_mono.mp2"]
START = (2025, 6, 3, 11, 8, 30, 0, 250)


def broken_files(folder: Path) -> list:
    """Files that no reader takes, or whose audio fails."""
    rng = random.Random(5)
    real = (FIXTURES / "acm/ima_sox_mono.wav").read_bytes()
    made = {
        "empty.wav": b"",
        "noise.wav": bytes(rng.randrange(256) for _ in range(3000)),
        "header_only.wav": real[:40],
        "riff_no_fmt.wav": b"RIFF\x04\0\0\0WAVE",
        "noise.mp3": bytes(rng.randrange(256) for _ in range(5000)),
        "text.wav": b"not a recording at all\n" * 50,
    }
    paths = []
    for name, body in made.items():
        path = folder / name
        path.write_bytes(body)
        paths.append(path)
    return paths


def make_archive(root: Path, count: int) -> dict:
    """About `count` recordings in nested folders (a few tagged with start time and KTTZ) and
    the broken files; gives {"good": [...], "broken": [...], "tagged": [...]}."""
    good, tagged = [], []
    for i in range(count):
        folder = root / f"site{i % 3}" / f"day{i % 7:02d}"
        folder.mkdir(parents=True, exist_ok=True)
        if i % 25 == 0:
            path = folder / f"tagged{i:03d}.wav"
            path.write_bytes(wav_bytes(speech(), 8000, start=START, kttz=bytes([i % 256]) * 112))
            tagged.append(path)
        else:
            seed = SEEDS[i % len(SEEDS)]
            path = folder / f"call{i:03d}{seed.suffix}"
            shutil.copyfile(seed, path)
        good.append(path)
    broken_folder = root / "site0" / "broken"
    broken_folder.mkdir(parents=True)
    return {"good": good, "broken": broken_files(broken_folder), "tagged": tagged}


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def batch(*args, env=None, timeout=240) -> subprocess.CompletedProcess:
    """`python3 -m zidovave batch ARGS` in a process of its own."""
    return subprocess.run([sys.executable, "-m", "zidovave", "batch", *map(str, args)], env=env or os.environ.copy(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)


def manifest(out: Path) -> list:
    return [json.loads(line) for line in (out / "manifest.jsonl").read_text().splitlines()]


def temporary_files(out: Path) -> list:
    return [p for p in out.rglob(".*") if p.is_file()]


# Stand-ins for recordings that hurt their worker, by the start of their names: the batch's
# `process` patched in every interpreter of the batch, its workers included.
PATCHED_PROCESS = '''
import os
import time

import zidovave.batch as _batch

_real = _batch.process


def process(source, relative, out_dir, settings):
    name = os.path.basename(source)
    if name.startswith("poison"):
        os._exit(3)
    if name.startswith("slow"):
        time.sleep(600)
    if name.startswith("nap"):  # long enough to be caught at
        time.sleep(0.5)
    if name.startswith("busy"):  # an output in flight, as the library leaves it while it writes
        target = os.path.join(out_dir, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        open(os.path.join(os.path.dirname(target), "." + os.path.basename(target) + ".Ab12Cd"), "wb").close()
        time.sleep(600)
    return _real(source, relative, out_dir, settings)


_batch.process = process
'''


def patched_env(folder: Path) -> dict:
    """The environment of a batch whose `process` is that of PATCHED_PROCESS."""
    site = folder / "site"
    site.mkdir()
    (site / "sitecustomize.py").write_text(PATCHED_PROCESS)
    env = os.environ.copy()
    env["PYTHONPATH"] = os.pathsep.join([str(site), env.get("PYTHONPATH", "")])
    return env


def recordings(folder: Path, names) -> list:
    """Short WAV recordings of speech under these names."""
    folder.mkdir(parents=True, exist_ok=True)
    body = wav_bytes(speech(), 8000)
    paths = []
    for name in names:
        path = folder / name
        path.write_bytes(body)
        paths.append(path)
    return paths


def wait_for(condition, what: str, seconds: float = 60) -> None:
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, f"timed out waiting for {what}"
        time.sleep(0.02)


def children(pid: int) -> list:
    """The processes that `pid` has started and that are there still."""
    return [int(child) for child in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]


def error_lines(result: subprocess.CompletedProcess) -> list:
    return result.stderr.splitlines()
