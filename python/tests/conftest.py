"""Shared helpers of the package's tests: the fixtures, the command-line
tool as the C++ reference, and small WAV files made on the spot."""

import os
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

FIXTURES = Path(os.environ.get("ZV_FIXTURES_DIR", Path(__file__).resolve().parents[2] / "tests" / "fixtures"))
TOOL = os.environ.get("ZV_TOOL", "zidovave")
# 8000 Hz 16-bit speech: one second mono, and two seconds as stereo.
SPEECH_MONO = FIXTURES / "acm" / "speech_mono.raw"
SPEECH_STEREO = FIXTURES / "acm" / "speech_stereo.raw"


def tool(*args: str) -> bytes:
    """Runs the tool; gives its standard output."""
    return subprocess.run([TOOL, *map(str, args)], check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def tool_decode(path, rate=None, channels=None, bits=16) -> np.ndarray:
    """The C++ reader's PCM of a recording, through `zidovave decode -o -`, as a flat array."""
    args = ["decode", "-q", path, "-o", "-", "--bits", bits]
    if rate is not None:
        args += ["--rate", rate]
    if channels is not None:
        args += ["--channels", channels]
    return np.frombuffer(tool(*args), dtype=np.uint8 if bits == 8 else np.int16)


def speech(stereo: bool = False) -> np.ndarray:
    samples = np.frombuffer((SPEECH_STEREO if stereo else SPEECH_MONO).read_bytes(), dtype=np.int16)
    return samples.reshape(-1, 2 if stereo else 1)


def chunk(tag: bytes, body: bytes) -> bytes:
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def wav_bytes(pcm: np.ndarray, rate: int, start=None, kttz: bytes = None) -> bytes:
    """A 16-bit PCM WAV file; `start` (8 fields of a system time) and `kttz` go into a "LIST" chunk."""
    channels = pcm.shape[1]
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
    info = b""
    if start is not None:
        info += chunk(b"ORN ", struct.pack("<8H", *start))
    if kttz is not None:
        info += chunk(b"KTTZ", kttz)
    body = b"WAVE" + (chunk(b"LIST", b"INFO" + info) if info else b"")
    body += chunk(b"fmt ", fmt) + chunk(b"data", pcm.astype("<i2").tobytes())
    return chunk(b"RIFF", body)


def data_chunk(path) -> bytes:
    """The bytes of a WAV file's "data" chunk."""
    raw = Path(path).read_bytes()
    at = 12
    while at + 8 <= len(raw):
        size = struct.unpack("<I", raw[at + 4:at + 8])[0]
        if raw[at:at + 4] == b"data":
            return raw[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError(f"{path}: no data chunk")


@pytest.fixture
def make_wav(tmp_path):
    def make(name, pcm, rate=8000, **kwargs):
        path = tmp_path / name
        path.write_bytes(wav_bytes(pcm, rate, **kwargs))
        return path
    return make
