"""ZidOvave for Python: call recordings as numpy arrays.

The library's recording readers, codec objects and noise suppression
channels, over its public exports, for Debian's python3 and numpy.

Reading a recording (WAV of any format the readers take, or MPEG audio)::

    import zidovave
    with zidovave.open("call.wav", rate=16000) as rec:
        print(rec.source_format, rec.duration_ms, rec.start_time, rec.kttz is not None)
        pcm = rec.read()                  # numpy int16, shape (frames, channels)
        rec.seek(1500)
        for block in rec.blocks(seconds=1.0):
            ...

``open(path, rate=None, channels=None, bits=16)`` gives a Recording: PCM
of the rate and channels asked (the recording's own by default; 8000 Hz
mono for MPEG audio whose frame headers do not tell it), 16-bit
(int16) or 8-bit (uint8). ``raw_format()`` and ``raw_data()`` give the WAV
file's own format record and its stored, undecoded audio.

Codecs (``CODECS``: pcm, ima, msadpcm, alaw, ulaw, g726-16/24/32/40, aac;
``amr-nb`` and ``amr-wb`` decode only)::

    data = zidovave.encode(pcm, 8000, "g726-32")            # bytes of the coded stream
    back = zidovave.decode(data, "g726-32", 8000, 1)        # int16 (frames, 1)
    clean = zidovave.Denoiser(16000).process(samples)       # 16000 Hz 16-bit mono

G.711 and G.726 take 8000 Hz mono, the other codecs any rate and up to two
channels; AAC streams are ADTS frames. Noise suppression channels take
8000 Hz 8-bit or 16000 Hz 16-bit mono.

Errors are exceptions under ``zidovave.Error`` (OpenError, FormatError,
CodecError, ArgumentError, DenoiseError, WriteError) with ``path`` and
``cause``. Calls that decode, encode or touch files release the GIL, so
threads decode in parallel; give each thread objects of its own.

Archive-wide conversion on Dask: ``python3 -m zidovave batch --help``.
"""

import datetime as _datetime
import os as _os
from typing import Iterator, NamedTuple, Optional, Union

import numpy as _np

from . import _zidovave
from .errors import ArgumentError, CodecError, DenoiseError, Error, FormatError, OpenError, WriteError

__all__ = [
    "open", "Recording", "SourceFormat", "encode", "decode", "Denoiser", "CODECS", "DECODE_ONLY_CODECS",
    "Error", "OpenError", "FormatError", "CodecError", "ArgumentError", "DenoiseError", "WriteError",
]
__version__ = "1.0.0"

#: Codec names that encode() and decode() take (also "pcm16" for "pcm").
CODECS = ("pcm", "ima", "msadpcm", "alaw", "ulaw", "g726-16", "g726-24", "g726-32", "g726-40", "aac")
#: Codec names that only decode() takes: AMR storage-format frames without the magic line.
DECODE_ONLY_CODECS = ("amr-nb", "amr-wb")

PathLike = Union[str, bytes, "_os.PathLike[str]"]


class SourceFormat(NamedTuple):
    """A WAV file's format record: tag, its name, rate, channels, bits, block align."""

    tag: int
    name: str
    rate: int
    channels: int
    bits: int
    block_align: int


def _number(name: str, value, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, _np.integer)):
        raise ArgumentError(f"{name} must be an integer, not {type(value).__name__}", None, f"{name} must be an integer")
    if not low <= value <= high:
        raise ArgumentError(f"{name} {value} is outside {low}..{high}", None, f"{name} out of range")
    return int(value)


def _path(path: PathLike) -> str:
    try:
        text = _os.fsdecode(_os.fspath(path))
    except TypeError as e:
        raise ArgumentError(f"path: {e}", None, str(e)) from None
    if "\0" in text or not text:
        raise ArgumentError(f"{text!r}: not a file name", text, "not a file name")
    return text


def _pcm16(pcm, what: str = "pcm") -> _np.ndarray:
    array = _np.asarray(pcm)
    if array.dtype != _np.int16:
        raise ArgumentError(f"{what} must be int16 samples, not {array.dtype}", None, "wrong sample type")
    if array.ndim == 1:
        array = array.reshape(-1, 1)
    if array.ndim != 2:
        raise ArgumentError(f"{what} must have shape (frames,) or (frames, channels)", None, "wrong shape")
    return _np.ascontiguousarray(array)


class Recording:
    """A recording open for reading; use it as a context manager, or close() it.

    ``rate``, ``channels`` and ``bits`` are the shape of the PCM that read()
    gives. Not for sharing between threads: give each thread its own."""

    def __init__(self, path: PathLike, rate: Optional[int] = None, channels: Optional[int] = None, bits: int = 16):
        rate = 0 if rate is None else _number("rate", rate, 1000, 384000)
        channels = 0 if channels is None else _number("channels", channels, 1, 8)
        bits = _number("bits", bits, 8, 16)
        self._reader = _zidovave._Reader(_path(path), rate, channels, bits)

    def __enter__(self) -> "Recording":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{self.rate} Hz {self.bits}-bit, {self.channels} channel(s)"
        return f"<zidovave.Recording {self.path!r} {state}>"

    def close(self) -> None:
        """Closes the reader; later calls raise ArgumentError."""
        self._reader.close()

    @property
    def closed(self) -> bool:
        return self._reader.closed

    @property
    def path(self) -> str:
        return self._reader.path

    @property
    def rate(self) -> int:
        return self._reader.rate

    @property
    def channels(self) -> int:
        return self._reader.channels

    @property
    def bits(self) -> int:
        return self._reader.bits

    @property
    def duration_ms(self) -> Optional[int]:
        """Duration in milliseconds; None when an MPEG stream does not tell."""
        duration = self._reader.duration_ms()
        return None if duration < 0 else duration

    @property
    def time_ms(self) -> int:
        """The reading position in milliseconds."""
        return self._reader.time_ms()

    @property
    def start_time(self) -> Optional[_datetime.datetime]:
        """The start time from the WAV file's "LIST" chunk (local time, no zone); None when it has none."""
        fields = self._reader.start_time()
        if fields is None:
            return None
        year, month, day, hour, minute, second, ms = fields
        try:
            return _datetime.datetime(year, month, day, hour, minute, second, ms * 1000)
        except ValueError:
            return None

    @property
    def kttz(self) -> Optional[bytes]:
        """The 112-byte "KTTZ" record; None when the file holds no complete one."""
        return self._reader.kttz()

    @property
    def source_format(self) -> Optional[SourceFormat]:
        """The WAV file's format; None for MPEG audio files."""
        fields = self._reader.source_format
        return None if fields is None else SourceFormat(*fields)

    def read(self, frames: Optional[int] = None) -> _np.ndarray:
        """Up to ``frames`` frames of PCM from the position (all the rest when None),
        as an array of shape (frames, channels): int16, or uint8 for 8 bits. Empty at the end."""
        count = -1 if frames is None else _number("frames", frames, 0, 2**40)
        return self._reader.read(count)

    def seek(self, ms: int) -> None:
        """Moves the position to ``ms``; ArgumentError outside the recording."""
        self._reader.seek(_number("ms", ms, 0, 2**31 - 1))

    def blocks(self, seconds: float = 1.0) -> Iterator[_np.ndarray]:
        """Iterates over the rest of the recording in arrays of ``seconds`` (the last one shorter)."""
        if not isinstance(seconds, (int, float)) or not 0 < seconds <= 3600:
            raise ArgumentError("seconds must be within (0, 3600]", None, "seconds out of range")
        frames = max(1, round(seconds * self.rate))
        while True:
            block = self.read(frames)
            if len(block) == 0:
                return
            yield block

    def raw_format(self) -> Optional[bytes]:
        """The WAV file's format record as stored (18 bytes and its extra bytes); None for MPEG audio."""
        return self._reader.raw_format

    def raw_data(self, size: Optional[int] = None) -> bytes:
        """The stored, undecoded audio from the raw position: whole blocks of up to ``size`` bytes
        (all the rest when None). FormatError for MPEG audio files."""
        return self._reader.raw_data(-1 if size is None else _number("size", size, 0, 2**40))


def open(path: PathLike, rate: Optional[int] = None, channels: Optional[int] = None, bits: int = 16) -> Recording:
    """Opens a recording (WAV first, then MPEG audio) delivering PCM of ``rate`` Hz,
    ``channels`` (1 to 8) and ``bits`` (8 or 16); rate and channels default to the
    recording's own. OpenError when the file cannot be opened, FormatError when no reader takes it."""
    return Recording(path, rate, channels, bits)


def encode(pcm, rate: int, codec: str, bitrate: Optional[int] = None) -> bytes:
    """Encodes int16 PCM of shape (frames,) or (frames, channels) at ``rate`` Hz with a codec
    of CODECS; gives the coded stream (ADTS frames for aac). The last block is padded with silence.
    ``bitrate`` (bit/s) applies to aac only."""
    array = _pcm16(pcm)
    rate = _number("rate", rate, 1000, 192000)
    bits = 0 if bitrate is None else _number("bitrate", bitrate, 8000, 320000)
    return _zidovave._encode(array, rate, array.shape[1], str(codec), bits)


def decode(data, codec: str, rate: int, channels: int = 1) -> _np.ndarray:
    """Decodes a coded stream of CODECS or DECODE_ONLY_CODECS, made at ``rate`` Hz and
    ``channels``, to int16 PCM of shape (frames, channels)."""
    if isinstance(data, str):
        raise ArgumentError("data must be bytes, not str", None, "wrong data type")
    view = memoryview(data).cast("B")
    return _zidovave._decode(view, str(codec), _number("rate", rate, 1000, 192000), _number("channels", channels, 1, 2))


class Denoiser:
    """A noise suppression channel (of the library's 64) for mono PCM: 8000 Hz 8-bit
    (uint8) or 16000 Hz 16-bit (int16); ``bits`` defaults to 8 at 8000 Hz, else 16.

    process() gives the cleaned audio of the whole frames gathered so far, flush()
    the rest; close() (or the end of a with block) gives the channel back."""

    def __init__(self, rate: int, bits: Optional[int] = None):
        rate = _number("rate", rate, 1000, 192000)
        bits = (8 if rate == 8000 else 16) if bits is None else _number("bits", bits, 8, 16)
        self.rate = rate
        self.bits = bits
        self._channel = _zidovave._Denoiser(rate, bits)
        self._flat = False

    def __enter__(self) -> "Denoiser":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _live(self):
        if self._channel is None:
            raise ArgumentError("the denoiser is closed", None, "closed")
        return self._channel

    def process(self, pcm) -> _np.ndarray:
        """Cleans mono PCM of shape (frames,) or (frames, 1); gives what is ready, in the input's shape."""
        array = _np.asarray(pcm)
        dtype = _np.uint8 if self.bits == 8 else _np.int16
        if array.dtype != dtype or array.ndim not in (1, 2) or (array.ndim == 2 and array.shape[1] != 1):
            raise ArgumentError(f"pcm must be mono {_np.dtype(dtype).name} samples", None, "wrong samples")
        out = self._live().process(_np.ascontiguousarray(array))
        self._flat = array.ndim == 1
        return out.reshape(-1) if self._flat else out

    def flush(self) -> _np.ndarray:
        """The cleaned rest of what was given, in the shape of the last input."""
        out = self._live().flush()
        return out.reshape(-1) if self._flat else out

    def close(self) -> None:
        self._channel = None
