"""ZidOvave for Python: call recordings as numpy arrays.

The library's recording readers, codec objects and noise suppression
channels, over its public exports, for Debian's python3 and numpy.

Reading and writing as with soundfile::

    import zidovave
    data, rate = zidovave.read("call.wav")               # float64 in [-1, 1), (frames,) for mono
    data, rate = zidovave.read("call.wav", dtype="int16", start=8000, stop=16000, always_2d=True)
    zidovave.write("out.wav", data, rate, codec="ima")   # int16 or float data
    print(zidovave.info("call.wav"))                     # frames, duration, format, start time, KTTZ

A recording open for reading (WAV of any format the readers take, MPEG
audio, or a file object with read and seek)::

    with zidovave.open("call.wav", rate=16000) as rec:
        print(rec.source_format, rec.duration_ms, rec.start_time, rec.kttz is not None)
        pcm = rec.read()                  # numpy int16, shape (frames, channels)
        rec.seek(1500)                    # milliseconds; seek_frame() by frames
        for block in rec.blocks(seconds=1.0):
            ...

``open(file, rate=None, channels=None, bits=16)`` gives a Recording: PCM
of the rate and channels asked (the recording's own by default; 8000 Hz
mono for MPEG audio whose frame headers do not tell it), 16-bit
(int16) or 8-bit (uint8), or floats (``read(dtype="float32")``).
``raw_format()`` and ``raw_data()`` give the WAV file's own format record
and its stored, undecoded audio.

Codecs (``CODECS``: pcm, ima, msadpcm, alaw, ulaw, g726-16/24/32/40, aac;
``amr-nb`` and ``amr-wb`` decode only)::

    data = zidovave.encode(pcm, 8000, "g726-32")            # bytes of the coded stream
    back = zidovave.decode(data, "g726-32", 8000, 1)        # int16 (frames, 1)
    clean = zidovave.Denoiser(16000).process(samples)       # 16000 Hz 16-bit mono

G.726 takes 8000 Hz mono, G.711 8000 Hz and one or two channels (each coded
alone), the other codecs any rate and up to two channels; AAC streams are
ADTS frames. Noise suppression channels take
8000 Hz 8-bit or 16000 Hz 16-bit mono.

Errors are exceptions under ``zidovave.Error`` (OpenError, FormatError,
CodecError, ArgumentError, DenoiseError, WriteError) with ``path`` and
``cause``. OpenError is an OSError with ``errno`` (``except
FileNotFoundError`` catches a missing file); arguments of the wrong type
raise ArgumentTypeError, a TypeError. Calls that decode, encode or touch
files release the GIL, so threads decode in parallel; give each thread
objects of its own.

Archive-wide conversion, on the machine's cores or on Dask: ``python3 -m zidovave batch --help``.
"""

from __future__ import annotations

import datetime as _datetime
import errno as _errno
import numbers as _numbers
import os as _os
import shutil as _shutil
import stat as _stat
import tempfile as _tempfile
from typing import IO, TYPE_CHECKING, Iterator, NamedTuple, Optional, Tuple, Union

from . import _zidovave
from .errors import (ArgumentError, ArgumentTypeError, CodecError, DenoiseError, Error, FormatError, OpenError,
                     WriteError, error as _error, open_error as _open_error)

__all__ = [
    "open", "read", "write", "info", "Recording", "SourceFormat", "Info", "encode", "decode", "Denoiser", "CODECS",
    "DECODE_ONLY_CODECS", "DTYPES", "Error", "OpenError", "FormatError", "CodecError", "ArgumentError",
    "ArgumentTypeError", "DenoiseError", "WriteError",
]
__version__ = "1.0.0"

#: Codec names that encode(), decode() and write() take (also "pcm16" for "pcm").
CODECS = ("pcm", "ima", "msadpcm", "alaw", "ulaw", "g726-16", "g726-24", "g726-32", "g726-40", "aac")
#: Codec names that only decode() takes: AMR storage-format frames without the magic line.
DECODE_ONLY_CODECS = ("amr-nb", "amr-wb")
#: The sample types read() gives: 16-bit integers, or floats scaled by 1/32768.
DTYPES = ("int16", "float32", "float64")

PathLike = Union[str, bytes, "_os.PathLike[str]", "_os.PathLike[bytes]"]
#: A path, or a binary file object with read and seek (spooled to a temporary file).
Source = Union[PathLike, IO[bytes]]
if TYPE_CHECKING:
    # numpy is imported where samples are: the batch job, which has none, starts a tenth of
    # a second sooner without it.
    import numpy as _np
    import numpy.typing as _npt

    Pcm = _npt.NDArray[_np.generic]

# Source formats whose every sample lies at a known byte (with a block of
# one frame), so that the readers seek to the sample: PCM, IEEE float,
# A-law, mu-law, extensible.
_SAMPLE_ADDRESSED_TAGS = frozenset((0x0001, 0x0003, 0x0006, 0x0007, 0xFFFE))
# Frames decoded and dropped in one call when seeking by decoding.
_SKIP_FRAMES = 1 << 16


class SourceFormat(NamedTuple):
    """A WAV file's format record: tag, its name, rate, channels, bits, block align."""

    tag: int
    name: str
    rate: int
    channels: int
    bits: int
    block_align: int


class Info(NamedTuple):
    """What info() tells of a recording, without decoding it."""

    #: Frames at ``rate``, from the duration (to the millisecond); None when an MPEG stream does not tell.
    frames: Optional[int]
    #: Seconds; None when unknown.
    duration: Optional[float]
    rate: int
    channels: int
    #: The source format's name ("IMA ADPCM", "PCM", ...), or "MPEG audio".
    format: str
    #: The WAV file's format record; None for MPEG audio files.
    source_format: Optional[SourceFormat]
    start_time: Optional[_datetime.datetime]
    kttz: Optional[bytes]


def _number(name: str, value: object, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):  # numpy's integers too
        raise _error("integer", name=name, type=type(value).__name__)
    if not low <= value <= high:
        raise _error("range", name=name, value=value, low=low, high=high)
    return int(value)


def _path(path: PathLike) -> str:
    try:
        text = _os.fsdecode(_os.fspath(path))
    except TypeError:
        raise _error("path type", type=type(path).__name__) from None
    if "\0" in text or not text:
        raise _error("path name", repr(text))
    return text


def _readable(path: str) -> str:
    """The path of a regular file that opens for reading, else OpenError with its errno.
    Opened without blocking, so that a FIFO is refused rather than waited on."""
    try:
        fd = _os.open(path, _os.O_RDONLY | _os.O_NONBLOCK | getattr(_os, "O_CLOEXEC", 0))
    except OSError as e:
        raise _open_error(path, e.errno) from None
    try:
        mode = _os.fstat(fd).st_mode
    finally:
        _os.close(fd)
    if _stat.S_ISDIR(mode):
        raise _open_error(path, _errno.EISDIR)
    if not _stat.S_ISREG(mode):
        raise _error("not regular", path)
    return path


def _is_file_object(source: object) -> bool:
    return hasattr(source, "read") and hasattr(source, "seek") and not isinstance(source, (str, bytes))


def _spool(fileobj: IO[bytes]) -> str:
    """A temporary file holding the rest of ``fileobj``, from its position on."""
    with _tempfile.NamedTemporaryFile(prefix="zidovave-", suffix=".spool", delete=False) as spool:
        try:
            _shutil.copyfileobj(fileobj, spool, 1 << 20)
        except BaseException:
            _os.unlink(spool.name)
            raise
        return spool.name


def _sample_type(dtype: object) -> str:
    """The name in DTYPES of a dtype given by name or as a numpy dtype."""
    import numpy as np
    try:
        name = np.dtype(dtype).name if dtype is not None else None
    except TypeError:
        if isinstance(dtype, str):
            name = dtype
        else:
            raise _error("dtype type", type=type(dtype).__name__) from None
    if name not in DTYPES:
        raise _error("dtype", names=", ".join(DTYPES), value=dtype)
    return name


def _system_time(start: Optional[_datetime.datetime]) -> Optional[Tuple[int, ...]]:
    """A datetime as the 8 fields of a system time (year, month, weekday with Sunday 0, day, ...)."""
    if start is None:
        return None
    if not isinstance(start, _datetime.datetime):
        raise _error("start time", type=type(start).__name__)
    if start.year < 1601:
        raise _error("start year", value=start.year)
    return (start.year, start.month, start.isoweekday() % 7, start.day, start.hour, start.minute, start.second,
            start.microsecond // 1000)


def _pcm16(pcm: object, what: str = "pcm", floats: bool = False) -> _np.ndarray:
    """int16 samples of shape (frames, channels); with ``floats`` also float data, scaled by 32768 and clipped."""
    import numpy as np
    array = np.asarray(pcm)
    if floats and array.dtype.kind == "f":
        array = np.clip(np.rint(array * 32768.0), -32768, 32767).astype(np.int16)
    if array.dtype != np.int16:
        kinds = "int16 or float" if floats else "int16"
        raise _error("samples type", what=what, kinds=kinds, type=array.dtype)
    if array.ndim == 1:
        array = array.reshape(-1, 1)
    if array.ndim != 2:
        raise _error("samples shape", what=what, shape=array.shape)
    return np.ascontiguousarray(array)


class Recording:
    """A recording open for reading; use it as a context manager, or close() it.

    ``rate``, ``channels`` and ``bits`` are the shape of the PCM that read()
    gives. A file object (anything with read and seek, such as an open file
    or io.BytesIO) is copied from its position on into a temporary file, as
    the readers read files by name; the copy is removed when the reader has
    opened it. Not for sharing between threads: give each thread its own."""

    def __init__(self, file: Source, rate: Optional[int] = None, channels: Optional[int] = None, bits: int = 16):
        rate = 0 if rate is None else _number("rate", rate, 1000, 384000)
        channels = 0 if channels is None else _number("channels", channels, 1, 8)
        bits = _number("bits", bits, 8, 16)
        if _is_file_object(file):
            spooled = _spool(file)  # type: ignore[arg-type]
            try:
                self._reader = _zidovave._Reader(spooled, rate, channels, bits)
            finally:
                _os.unlink(spooled)  # the reader keeps the file open
            self._name = str(getattr(file, "name", "<file object>"))
        else:
            self._name = _readable(_path(file))  # type: ignore[arg-type]
            self._reader = _zidovave._Reader(self._name, rate, channels, bits)

    def __enter__(self) -> "Recording":
        return self

    def __exit__(self, *exc: object) -> None:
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
        """The file's path; for a file object its ``name``, or "<file object>"."""
        return self._name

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
    def frames(self) -> Optional[int]:
        """Frames at ``rate``, from the duration (to the millisecond); None when unknown."""
        duration = self.duration_ms
        return None if duration is None else duration * self.rate // 1000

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

    def read(self, frames: Optional[int] = None, dtype: object = None) -> Pcm:
        """Up to ``frames`` frames of PCM from the position (all the rest when None),
        as an array of shape (frames, channels); empty at the end. ``dtype`` None gives
        the reader's samples (int16, or uint8 for 8 bits); "int16", "float32" or
        "float64" (or the numpy dtypes) those, floats scaled by 1/32768 to [-1, 1)."""
        count = -1 if frames is None else _number("frames", frames, 0, 2**40)
        if dtype is None:
            return self._reader.read(count, "native")
        name = _sample_type(dtype)
        if name == "int16":
            import numpy as np
            pcm = self._reader.read(count, "native")
            return pcm if pcm.dtype == np.int16 else ((pcm.astype(np.int16) - 128) << 8).astype(np.int16)
        return self._reader.read(count, name)

    def seek(self, ms: int) -> None:
        """Moves the position to ``ms`` (for coded formats, to the block that holds it);
        ArgumentError outside the recording."""
        self._reader.seek(_number("ms", ms, 0, 2**31 - 1))

    def seek_frame(self, frame: int) -> None:
        """Moves the position to exactly ``frame`` (at ``rate``): by the readers' seek where
        each sample has its place in the file and the rate is the source's, else by
        decoding from the start. ArgumentError beyond the end."""
        frame = _number("frame", frame, 0, 2**40)
        fmt = self.source_format
        landed = 0
        if (fmt is not None and fmt.tag in _SAMPLE_ADDRESSED_TAGS and fmt.block_align == fmt.channels * fmt.bits // 8
                and fmt.rate == self.rate):
            ms = frame * 1000 // self.rate
            self.seek(ms)
            landed = -(-ms * self.rate // 1000)  # the readers land on the first sample at or after ms
        else:
            self.seek(0)
        while landed < frame:
            step = len(self._reader.read(min(_SKIP_FRAMES, frame - landed), "native"))
            if step == 0:
                raise _error("range", self._name, name="frame", value=frame, low=0, high=landed)
            landed += step

    def blocks(self, seconds: float = 1.0, dtype: object = None) -> Iterator[Pcm]:
        """Iterates over the rest of the recording in arrays of ``seconds`` (the last one shorter)."""
        if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
            raise _error("number", name="seconds", type=type(seconds).__name__)
        if not 0 < seconds <= 3600:
            raise _error("seconds", value=seconds)
        frames = max(1, round(seconds * self.rate))
        while True:
            block = self.read(frames, dtype)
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


def open(file: Source, rate: Optional[int] = None, channels: Optional[int] = None, bits: int = 16) -> Recording:
    """Opens a recording (WAV first, then MPEG audio) delivering PCM of ``rate`` Hz,
    ``channels`` (1 to 8) and ``bits`` (8 or 16); rate and channels default to the
    recording's own. ``file`` is a path or a file object with read and seek, which is
    copied into a temporary file first (the readers read files by name).
    OpenError (an OSError) when the file cannot be opened, FormatError when no reader takes it."""
    return Recording(file, rate, channels, bits)


def read(file: Source, frames: int = -1, start: int = 0, stop: Optional[int] = None, dtype: object = "float64",
         always_2d: bool = False, rate: Optional[int] = None, channels: Optional[int] = None) -> Tuple[Pcm, int]:
    """The recording's samples and rate, as soundfile.read gives them: ``(data, rate)``,
    data of shape (frames,) for mono unless ``always_2d``, else (frames, channels).

    ``dtype`` "float64" (default) or "float32" scale by 1/32768 to [-1, 1); "int16" gives the
    samples. ``start`` and ``stop`` (or ``frames``, -1 for all) are frame numbers at ``rate``.
    ``rate`` and ``channels`` convert to that shape (the recording's own by default)."""
    frames = _number("frames", frames, -1, 2**40)
    start = _number("start", start, 0, 2**40)
    if stop is not None:
        if frames >= 0:
            raise _error("frames and stop")
        frames = max(0, _number("stop", stop, 0, 2**40) - start)
    name = _sample_type(dtype)
    with Recording(file, rate, channels) as recording:
        if start:
            recording.seek_frame(start)
        data = recording.read(None if frames < 0 else frames, name)
        rate = recording.rate
    if data.shape[1] == 1 and not always_2d:
        data = data.reshape(-1)
    return data, rate


def write(file: PathLike, data: object, samplerate: int, codec: str = "pcm16",
          start_time: Optional[_datetime.datetime] = None, kttz: Optional[bytes] = None,
          bitrate: Optional[int] = None) -> None:
    """Writes ``data`` as a WAV file of ``codec`` (CODECS, "pcm16" for "pcm"), as the
    command-line tool's encode writes it, under a temporary name renamed at the end.

    ``data`` is int16, or floats in [-1, 1) (scaled by 32768, rounded and clipped), of
    shape (frames,) or (frames, channels). ``start_time`` and ``kttz`` (112 bytes) go into
    the file's "LIST" chunk; ``bitrate`` (bit/s) applies to aac only. ArgumentError for a
    shape the codec does not take (G.711 and G.726: 8000 Hz mono), WriteError when the file
    cannot be written."""
    path = _path(file)
    pcm = _pcm16(data, "data", floats=True)
    rate = _number("samplerate", samplerate, 1000, 192000)
    if not isinstance(codec, str):
        raise _error("codec type", type=type(codec).__name__)
    bits = 0 if bitrate is None else _number("bitrate", bitrate, 8000, 320000)
    if kttz is not None:
        if not isinstance(kttz, (bytes, bytearray, memoryview)):
            raise _error("kttz type", type=type(kttz).__name__)
        kttz = bytes(kttz)
    _zidovave._write(path, pcm, rate, pcm.shape[1], codec, bits, _system_time(start_time), kttz)


def info(file: Source) -> Info:
    """What a recording holds, read from its headers without decoding its audio."""
    with Recording(file) as recording:
        fmt = recording.source_format
        duration = recording.duration_ms
        return Info(recording.frames, None if duration is None else duration / 1000, recording.rate,
                    recording.channels, "MPEG audio" if fmt is None else fmt.name, fmt, recording.start_time,
                    recording.kttz)


def encode(pcm: object, rate: int, codec: str, bitrate: Optional[int] = None) -> bytes:
    """Encodes int16 PCM of shape (frames,) or (frames, channels) at ``rate`` Hz with a codec
    of CODECS; gives the coded stream (ADTS frames for aac). The last block is padded with silence.
    ``bitrate`` (bit/s) applies to aac only."""
    array = _pcm16(pcm)
    rate = _number("rate", rate, 1000, 192000)
    bits = 0 if bitrate is None else _number("bitrate", bitrate, 8000, 320000)
    if not isinstance(codec, str):
        raise _error("codec type", type=type(codec).__name__)
    return _zidovave._encode(array, rate, array.shape[1], codec, bits)


def decode(data: Union[bytes, bytearray, memoryview], codec: str, rate: int, channels: int = 1) -> Pcm:
    """Decodes a coded stream of CODECS or DECODE_ONLY_CODECS, made at ``rate`` Hz and
    ``channels``, to int16 PCM of shape (frames, channels)."""
    try:
        view = memoryview(data).cast("B")  # type: ignore[arg-type]
    except TypeError:
        raise _error("data type", type=type(data).__name__) from None
    if not isinstance(codec, str):
        raise _error("codec type", type=type(codec).__name__)
    return _zidovave._decode(view, codec, _number("rate", rate, 1000, 192000), _number("channels", channels, 1, 2))


class Denoiser:
    """A noise suppression channel (of the library's 64) for mono PCM: 8000 Hz 8-bit
    (uint8) or 16000 Hz 16-bit (int16); ``bits`` defaults to 8 at 8000 Hz, else 16.

    process() gives the cleaned audio of every whole suppression frame gathered so far
    (20 ms at 16000 Hz, 40 ms at 8000 Hz), so audio comes back at most one frame after
    it went in; flush() the rest. close() (or the end of a with block, or the object's
    collection) gives the channel back at once."""

    def __init__(self, rate: int, bits: Optional[int] = None):
        rate = _number("rate", rate, 1000, 192000)
        bits = (8 if rate == 8000 else 16) if bits is None else _number("bits", bits, 8, 16)
        self.rate = rate
        self.bits = bits
        self._channel = _zidovave._Denoiser(rate, bits)
        self._flat = False

    def __enter__(self) -> "Denoiser":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def process(self, pcm: object) -> Pcm:
        """Cleans mono PCM of shape (frames,) or (frames, 1); gives what is ready, in the input's shape."""
        import numpy as np
        array = np.asarray(pcm)
        dtype = np.dtype(np.uint8 if self.bits == 8 else np.int16)
        if array.dtype != dtype:
            raise _error("samples type", what="pcm", kinds=dtype.name, type=array.dtype)
        if array.ndim not in (1, 2) or (array.ndim == 2 and array.shape[1] != 1):
            raise _error("mono", what="pcm", kind=dtype.name, shape=array.shape)
        out = self._channel.process(np.ascontiguousarray(array))
        self._flat = array.ndim == 1
        return out.reshape(-1) if self._flat else out

    def flush(self) -> Pcm:
        """The cleaned rest of what was given, in the shape of the last input."""
        out = self._channel.flush()
        return out.reshape(-1) if self._flat else out

    def close(self) -> None:
        """Gives the channel back to the library; later calls raise ArgumentError."""
        self._channel.close()
