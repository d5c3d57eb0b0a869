"""The calls soundfile users reach for: read (dtypes, start/stop by frame),
write (every codec, read back and checked by SoX), info, file objects,
OSError-shaped open errors and TypeError for wrong argument types."""

import datetime
import errno
import gc
import io
import os
import pickle
import subprocess
import tempfile

import numpy as np
import pytest

import zidovave
from conftest import FIXTURES, speech, tool, tool_decode
from test_reading import RECORDINGS

# A few recordings of each kind: PCM, companded, ADPCM (block-coded), GSM, MPEG in WAV, MPEG audio.
KINDS = [FIXTURES / p for p in ("wav/pcm16_sox_stereo.wav", "wav/pcm8_sox_mono.wav", "acm/alaw_sox_stereo.wav",
                                "acm/ima_sox_mono.wav", "ms_adpcm/ffmpeg_stereo.wav", "acm/gsm_sox_mono.wav",
                                "acm/mp3_recording_8k_mono.wav", "mpa/l3_cbr_44k_stereo.mp3")]
# Codec and the shape write() is given for it.
WRITE_CODECS = [("pcm16", 2), ("pcm", 1), ("alaw", 1), ("ulaw", 1), ("ima", 2), ("msadpcm", 2), ("g726-16", 1),
                ("g726-24", 1), ("g726-32", 1), ("g726-40", 1), ("aac", 2)]
# Those SoX decodes from WAV, as an independent reference.
SOX_DECODES = {"pcm16", "pcm", "alaw", "ulaw", "ima", "msadpcm"}


def ids(paths):
    return [f"{p.parent.name}/{p.name}" for p in paths]


def sox_decode(path) -> np.ndarray:
    out = subprocess.run(["sox", str(path), "-t", "raw", "-e", "signed-integer", "-b", "16", "-"], check=True,
                         stdout=subprocess.PIPE).stdout
    return np.frombuffer(out, dtype="<i2")


@pytest.mark.parametrize("path", KINDS, ids=ids(KINDS))
def test_read_gives_soundfiles_shapes_and_scales(path):
    with zidovave.open(path) as recording:
        channels, rate = recording.channels, recording.rate
    samples = tool_decode(path).reshape(-1, channels)
    ints, got_rate = zidovave.read(path, dtype="int16")
    assert got_rate == rate and ints.dtype == np.int16
    assert ints.shape == ((len(samples),) if channels == 1 else samples.shape)
    np.testing.assert_array_equal(ints.reshape(-1, channels), samples)
    for dtype in ("float64", "float32", np.float32):
        floats, _ = zidovave.read(path, dtype=dtype, always_2d=True)
        assert floats.dtype == np.dtype(dtype) and floats.shape == samples.shape
        np.testing.assert_array_equal(floats, (samples / 32768).astype(dtype))
    default, _ = zidovave.read(path)
    assert default.dtype == np.float64 and float(np.abs(default).max()) < 1


def test_eight_bit_recordings_read_as_any_dtype():
    path = FIXTURES / "wav/pcm8_sox_mono.wav"
    with zidovave.open(path, bits=8) as recording:
        raw = recording.read()
        recording.seek(0)
        floats = recording.read(dtype="float32")
        recording.seek(0)
        wide = recording.read(dtype="int16")
    assert raw.dtype == np.uint8
    np.testing.assert_array_equal(floats, ((raw.astype(np.int16) - 128) / 128).astype(np.float32))
    np.testing.assert_array_equal(wide, zidovave.read(path, dtype="int16", always_2d=True)[0])


@pytest.mark.parametrize("shape", [{}, {"rate": 11025}], ids=["own", "11k"])
@pytest.mark.parametrize("path", RECORDINGS, ids=ids(RECORDINGS))
def test_start_and_stop_are_exact_frames(path, shape):
    full, _ = zidovave.read(path, dtype="int16", always_2d=True, **shape)
    n = len(full)
    for start, stop in ((0, n // 2), (1237, None), (n // 3 + 1, n // 3 + 333), (n - 5, n), (n, None)):
        if start > n:
            continue
        part, _ = zidovave.read(path, start=start, stop=stop, dtype="int16", always_2d=True, **shape)
        np.testing.assert_array_equal(part, full[start:stop], err_msg=f"start {start} stop {stop}")
    with zidovave.open(path, **shape) as recording:
        recording.seek_frame(n // 2 + 3)
        np.testing.assert_array_equal(recording.read(100), full[n // 2 + 3:n // 2 + 103])
        if recording.frames is not None and recording.frames > n + 200:
            return  # a duration that overstates the stream: the end lies where the decoding stops
        with pytest.raises(zidovave.ArgumentError):
            recording.seek_frame(n + 200)


def test_frames_and_stop_are_exclusive():
    path = FIXTURES / "wav/pcm16_sox_stereo.wav"
    assert len(zidovave.read(path, frames=100, start=50)[0]) == 100
    with pytest.raises(zidovave.ArgumentError):
        zidovave.read(path, frames=100, stop=200)
    with pytest.raises(zidovave.ArgumentError):
        zidovave.read(path, dtype="int32")


@pytest.mark.parametrize("codec,channels", WRITE_CODECS, ids=[c for c, _ in WRITE_CODECS])
def test_write_is_the_tools_file_and_reads_back(codec, channels, make_wav, tmp_path):
    pcm = speech(stereo=channels == 2)
    out = tmp_path / "written.wav"
    zidovave.write(out, pcm if channels == 2 else pcm[:, 0], 8000, codec=codec)
    tool("encode", "-q", make_wav("source.wav", pcm), "-o", tmp_path / "tool.wav", "--codec", codec.replace("16", "")
         if codec == "pcm16" else codec)
    assert out.read_bytes() == (tmp_path / "tool.wav").read_bytes()

    back, rate = zidovave.read(out, dtype="int16", always_2d=True)
    assert rate == 8000 and back.shape[1] == channels
    if codec.startswith("pcm"):
        np.testing.assert_array_equal(back, pcm)
    else:
        assert abs(len(back) - len(pcm)) <= 2048
    if codec in SOX_DECODES:
        np.testing.assert_array_equal(sox_decode(out), back.reshape(-1))


def test_write_takes_floats_scaled_and_clipped(tmp_path):
    pcm = speech()
    zidovave.write(tmp_path / "ints.wav", pcm, 8000)
    zidovave.write(tmp_path / "floats.wav", pcm / 32768, 8000)
    zidovave.write(tmp_path / "singles.wav", (pcm / 32768).astype(np.float32), 8000)
    assert (tmp_path / "floats.wav").read_bytes() == (tmp_path / "ints.wav").read_bytes()
    assert (tmp_path / "singles.wav").read_bytes() == (tmp_path / "ints.wav").read_bytes()
    zidovave.write(tmp_path / "loud.wav", np.array([1.5, -2.0, 0.5, -0.5]), 8000)
    np.testing.assert_array_equal(zidovave.read(tmp_path / "loud.wav", dtype="int16")[0], [32767, -32768, 16384, -16384])


def test_write_keeps_start_time_and_kttz(tmp_path):
    start = datetime.datetime(2026, 5, 17, 8, 30, 12, 345000)
    record = bytes(range(100, 212))
    path = tmp_path / "tagged.wav"
    zidovave.write(path, speech(), 8000, codec="g726-32", start_time=start, kttz=record)
    facts = zidovave.info(path)
    assert (facts.start_time, facts.kttz, facts.format, facts.rate, facts.channels) == (start, record, "G.726", 8000, 1)
    with pytest.raises(zidovave.ArgumentError):
        zidovave.write(path, speech(), 8000, kttz=b"short")


@pytest.mark.parametrize("call", [
    lambda p: zidovave.write(p, speech(), 16000, codec="alaw"),
    lambda p: zidovave.write(p, np.repeat(speech(), 3, axis=1), 8000),
    lambda p: zidovave.write(p, speech(), 8000, codec="opus"),
    lambda p: zidovave.write(p, speech(), 8000, codec="amr-nb"),
    lambda p: zidovave.write(p, speech(), 8000, codec="ima", bitrate=16000),
    lambda p: zidovave.write(p, speech(), 8000, start_time=datetime.datetime(1500, 1, 1)),
], ids=["alaw 16k", "3 channels", "unknown codec", "amr", "bitrate not aac", "year 1500"])
def test_write_refuses_what_the_codecs_do_not_take(call, tmp_path):
    with pytest.raises(zidovave.ArgumentError):
        call(tmp_path / "out.wav")
    assert not os.listdir(tmp_path)


def test_write_into_a_missing_folder_is_a_write_error(tmp_path):
    with pytest.raises(zidovave.WriteError) as failure:
        zidovave.write(tmp_path / "no" / "out.wav", speech(), 8000)
    assert failure.value.path == str(tmp_path / "no" / "out.wav")


@pytest.mark.parametrize("path", KINDS, ids=ids(KINDS))
def test_info_tells_the_recording_without_reading_it(path):
    facts = zidovave.info(path)
    with zidovave.open(path) as recording:
        fmt = recording.source_format
        pcm = recording.read()
        assert (facts.rate, facts.channels, facts.source_format, facts.start_time, facts.kttz) == (
            recording.rate, recording.channels, fmt, recording.start_time, recording.kttz)
    assert facts.format == ("MPEG audio" if fmt is None else fmt.name)
    assert facts.duration == pytest.approx(len(pcm) / facts.rate, abs=0.1)
    assert abs(facts.frames - len(pcm)) <= facts.rate // 10


def test_file_objects_are_read_as_the_file(tmp_path, monkeypatch):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    path = FIXTURES / "acm/ima_sox_stereo.wav"
    expected, rate = zidovave.read(path)
    data, got_rate = zidovave.read(io.BytesIO(path.read_bytes()))
    assert got_rate == rate
    np.testing.assert_array_equal(data, expected)
    with open(path, "rb") as file:
        with zidovave.open(file) as recording:
            assert recording.path == str(path) and recording.source_format.name == "IMA ADPCM"
            np.testing.assert_array_equal(recording.read(dtype="float64"), expected)
    prefixed = io.BytesIO(b"header of a container" + path.read_bytes())
    prefixed.seek(len(b"header of a container"))
    assert zidovave.info(prefixed).source_format.name == "IMA ADPCM"  # read from the position on
    assert not list(tmp_path.iterdir())  # no spooled copy left
    with pytest.raises(zidovave.FormatError):
        zidovave.open(io.BytesIO(b"not audio at all" * 100))
    assert not list(tmp_path.iterdir())


@pytest.mark.parametrize("call", [zidovave.open, zidovave.read, zidovave.info])
def test_a_missing_file_is_file_not_found(call, tmp_path):
    missing = tmp_path / "missing.wav"
    with pytest.raises(FileNotFoundError) as failure:
        call(missing)
    e = failure.value
    assert isinstance(e, zidovave.OpenError) and isinstance(e, zidovave.Error)
    assert (e.errno, e.filename, e.path, str(e)) == (errno.ENOENT, str(missing), str(missing),
                                                      f"{missing}: cannot open: No such file or directory")
    again = pickle.loads(pickle.dumps(e))  # as Dask hands it back from a worker
    assert isinstance(again, FileNotFoundError) and (again.errno, str(again), again.path) == (e.errno, str(e), e.path)


def test_directories_and_fifos_are_open_errors(tmp_path):
    with pytest.raises(IsADirectoryError) as failure:
        zidovave.open(tmp_path)
    assert str(failure.value) == f"{tmp_path}: is a directory" and failure.value.errno == errno.EISDIR
    assert isinstance(failure.value, zidovave.OpenError)
    fifo = tmp_path / "pipe.wav"
    os.mkfifo(fifo)
    with pytest.raises(zidovave.OpenError) as failure:  # refused, not waited on
        zidovave.read(fifo)
    assert "not a regular file" in str(failure.value)


@pytest.mark.parametrize("call", [
    lambda p: zidovave.open(42),
    lambda p: zidovave.open(p, rate="8000"),
    lambda p: zidovave.read(p, frames=10.0),
    lambda p: zidovave.read(p, dtype=5),
    lambda p: zidovave.read(p, start="0"),
    lambda p: zidovave.open(p).read(dtype=[1]),
    lambda p: zidovave.open(p).seek_frame(1.5),
    lambda p: list(zidovave.open(p).blocks("1")),
    lambda p: zidovave.write(p.parent / "o.wav", "text", 8000),
    lambda p: zidovave.write(p.parent / "o.wav", speech().astype(np.int32), 8000),
    lambda p: zidovave.write(p.parent / "o.wav", speech(), 8000.0),
    lambda p: zidovave.write(p.parent / "o.wav", speech(), 8000, codec=None),
    lambda p: zidovave.write(p.parent / "o.wav", speech(), 8000, start_time="2026-01-01"),
    lambda p: zidovave.write(p.parent / "o.wav", speech(), 8000, kttz=112),
    lambda p: zidovave.encode(speech(), 8000, codec=7),
    lambda p: zidovave.decode("text", "pcm", 8000),
    lambda p: zidovave.decode(12, "pcm", 8000),
    lambda p: zidovave.Denoiser(16000).process(speech().astype(np.float32)),
    lambda p: zidovave.Denoiser("16000"),
], ids=["path int", "rate str", "frames float", "dtype int", "start str", "dtype list", "frame float",
        "seconds str", "data str", "data int32", "rate float", "codec None", "start str date", "kttz int",
        "encode codec int", "decode str", "decode int", "denoise float", "denoise rate str"])
def test_wrong_types_are_type_errors(call, make_wav):
    path = make_wav("speech.wav", speech())
    with pytest.raises(TypeError) as failure:
        call(path)
    assert isinstance(failure.value, zidovave.ArgumentError)


def rss() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_arrays_hold_only_their_samples(make_wav):
    path = make_wav("second.wav", speech())
    for dtype in ("int16", "float64"):
        zidovave.read(path, dtype=dtype)
        gc.collect()
        before = rss()
        held = [zidovave.read(path, dtype=dtype)[0] for _ in range(300)]
        grown = rss() - before
        size = sum(a.nbytes for a in held)
        assert grown < 2 * size + (4 << 20), f"{dtype}: {grown} bytes held for {size} bytes of samples"
        del held
