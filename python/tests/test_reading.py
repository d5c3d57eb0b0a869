"""zidovave.open against the C++ reader (the tool's decode), with the
recording's facts, seeking, blocks and the stored data."""

import datetime
import os
import threading

import numpy as np
import pytest

import zidovave
from conftest import FIXTURES, data_chunk, speech, tool_decode

RECORDINGS = sorted(
    [*FIXTURES.glob("acm/*.wav"), *FIXTURES.glob("wav/*.wav"), *FIXTURES.glob("ms_adpcm/*.wav"),
     *FIXTURES.glob("mpa/*.mp[23]")], key=str)
# The recording's own shape, and one that makes every reader convert.
SHAPES = [{}, {"rate": 16000, "channels": 1, "bits": 8}, {"rate": 11025, "channels": 2}]


@pytest.mark.parametrize("shape", SHAPES, ids=["own", "16k-mono-8bit", "11k-stereo"])
@pytest.mark.parametrize("path", RECORDINGS, ids=lambda p: f"{p.parent.name}/{p.name}")
def test_samples_are_the_cpp_readers(path, shape):
    with zidovave.open(path, **shape) as recording:
        pcm = recording.read()
        assert pcm.dtype == (np.uint8 if shape.get("bits") == 8 else np.int16)
        assert pcm.ndim == 2 and pcm.shape[1] == recording.channels
        assert len(recording.read()) == 0
    np.testing.assert_array_equal(pcm.reshape(-1), tool_decode(path, **shape))


def test_own_shape_is_the_sources():
    with zidovave.open(FIXTURES / "acm/ima_sox_stereo.wav") as recording:
        fmt = recording.source_format
        assert (fmt.tag, fmt.name, fmt.rate, fmt.channels, fmt.bits, fmt.block_align) == (17, "IMA ADPCM", 8000, 2, 4, 512)
        assert (recording.rate, recording.channels, recording.bits) == (8000, 2, 16)
    with zidovave.open(FIXTURES / "mpa/l3_cbr_44k_stereo.mp3") as mpeg:
        assert mpeg.source_format is None and mpeg.raw_format() is None
        assert (mpeg.rate, mpeg.channels) == (44100, 2)  # told by its frame headers
        with pytest.raises(zidovave.FormatError):
            mpeg.raw_data()


def _bytes_read():
    """Bytes this process has read through read calls."""
    with open("/proc/self/io") as io:
        return next(int(line.split()[1]) for line in io if line.startswith("rchar:"))


def test_an_mpeg_file_is_read_once_when_opened_at_its_own_shape(tmp_path):
    # Opening indexes the frames (one pass over the file); the frame headers
    # tell the file's own shape first, so it is not opened and indexed twice.
    path = tmp_path / "long.mp3"
    path.write_bytes((FIXTURES / "mpa/l3_8k_mono.mp3").read_bytes() * 1000)
    size = path.stat().st_size
    for shape in [{}, {"rate": 16000}]:
        before = _bytes_read()
        with zidovave.open(path, **shape) as recording:
            read = _bytes_read() - before
            assert (recording.rate, recording.channels) == (shape.get("rate", 8000), 1)
        assert size <= read < 1.5 * size, shape


def test_start_time_and_kttz(make_wav):
    record = bytes(range(7, 119))
    tagged = make_wav("tagged.wav", speech(), start=(2025, 3, 1, 14, 9, 26, 53, 589), kttz=record)
    plain = make_wav("plain.wav", speech())
    with zidovave.open(tagged) as recording:
        assert recording.start_time == datetime.datetime(2025, 3, 14, 9, 26, 53, 589000)
        assert recording.kttz == record
        np.testing.assert_array_equal(recording.read(), speech())
    with zidovave.open(plain) as recording:
        assert recording.start_time is None and recording.kttz is None
    with zidovave.open(FIXTURES / "acm/mp3_recording_8k_mono.wav") as mp3:
        assert mp3.start_time == datetime.datetime(2026, 12, 23, 15, 4, 5, 678000)
        assert mp3.kttz == bytes(range(112))


def test_seek_read_and_blocks(make_wav):
    pcm = speech(stereo=True)
    path = make_wav("stereo.wav", pcm)
    with zidovave.open(path) as recording:
        assert recording.duration_ms == 1000
        assert recording.read(100).shape == (100, 2)
        recording.seek(500)
        assert recording.time_ms == 500
        np.testing.assert_array_equal(recording.read(), pcm[4000:])
        recording.seek(0)
        blocks = list(recording.blocks(seconds=0.3))
        assert [len(b) for b in blocks] == [2400, 2400, 2400, 800]
        np.testing.assert_array_equal(np.concatenate(blocks), pcm)
        with pytest.raises(zidovave.ArgumentError):
            recording.seek(1001)


def test_raw_format_and_data():
    path = FIXTURES / "acm/ima_sox_stereo.wav"
    with zidovave.open(path) as recording:
        record = recording.raw_format()
        assert int.from_bytes(record[:2], "little") == 17 and len(record) == 18 + int.from_bytes(record[16:18], "little")
        first = recording.raw_data(1000)
        assert first + recording.raw_data() == data_chunk(path)
        assert len(first) == 512  # whole blocks of 512 bytes


def test_errors_name_the_file_and_cause(tmp_path):
    missing = tmp_path / "missing.wav"
    with pytest.raises(zidovave.OpenError) as error:
        zidovave.open(missing)
    assert error.value.path == str(missing) and "No such file" in error.value.cause
    not_audio = tmp_path / "notes.wav"
    not_audio.write_bytes(b"RIFF\x10\0\0\0WAVEjunkjunkjunk" * 10)
    with pytest.raises(zidovave.FormatError) as error:
        zidovave.open(not_audio)
    assert str(not_audio) in str(error.value) and isinstance(error.value, zidovave.Error)


@pytest.mark.parametrize("kwargs", [
    {"rate": 5}, {"rate": 10**6}, {"channels": 9}, {"channels": 0}, {"bits": 12}, {"rate": "8000"}, {"rate": 8000.0},
])
def test_bad_shapes_are_argument_errors(kwargs):
    with pytest.raises(zidovave.ArgumentError):
        zidovave.open(FIXTURES / "acm/alaw_ffmpeg_mono.wav", **kwargs)


def test_bad_calls_are_argument_errors():
    with pytest.raises(zidovave.ArgumentError):
        zidovave.open("bad\0name.wav")
    with pytest.raises(zidovave.ArgumentError):
        zidovave.open(42)
    recording = zidovave.open(FIXTURES / "acm/alaw_ffmpeg_mono.wav")
    for call in (lambda: recording.read(-1), lambda: recording.seek(-5), lambda: list(recording.blocks(0))):
        with pytest.raises(zidovave.ArgumentError):
            call()
    recording.close()
    with pytest.raises(zidovave.ArgumentError):
        recording.read()


def test_damaged_files_raise_or_read(tmp_path):
    rng = np.random.default_rng(20)
    for source in RECORDINGS:
        raw = bytearray(source.read_bytes())
        for cut in (len(raw) // 3, 60):
            damaged = tmp_path / source.name
            flipped = raw[:cut]
            for at in rng.integers(12, max(13, len(flipped)), 8):
                if at < len(flipped):
                    flipped[at] ^= 0xFF
            damaged.write_bytes(bytes(flipped))
            try:
                with zidovave.open(damaged) as recording:
                    recording.read()
            except zidovave.Error:
                pass


def test_two_threads_read_two_files_at_once():
    paths = [FIXTURES / "acm/gsm_sox_mono.wav", FIXTURES / "mpa/l3_vbr_44k_stereo.mp3"]
    expected = [zidovave.open(p, rate=16000).read() for p in paths]
    results = [[], []]
    start = threading.Barrier(2)

    def decode(index):
        start.wait()
        for _ in range(5):
            with zidovave.open(paths[index], rate=16000) as recording:
                results[index].append(recording.read())

    threads = [threading.Thread(target=decode, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index in range(2):
        assert len(results[index]) == 5
        for pcm in results[index]:
            np.testing.assert_array_equal(pcm, expected[index])


def test_conversion_errors_take_the_class_of_their_kind(tmp_path):
    from zidovave import _zidovave
    converter = _zidovave._Converter("pcm16", 0, 0, False, 0)
    good = FIXTURES / "acm/alaw_ffmpeg_mono.wav"
    not_audio = tmp_path / "notes.wav"
    not_audio.write_bytes(b"hello, not a recording\n" * 4)
    missing_dir = tmp_path / "no" / "such" / "out.wav"
    cases = [
        (tmp_path / "missing.wav", tmp_path / "a.wav", zidovave.OpenError, "missing.wav", "cannot open: No such file"),
        (tmp_path, tmp_path / "b.wav", zidovave.OpenError, str(tmp_path), "is a directory"),
        (not_audio, tmp_path / "c.wav", zidovave.FormatError, "notes.wav", "not a recording that any reader accepts"),
        (good, missing_dir, zidovave.WriteError, str(missing_dir), "cannot create: No such file"),
    ]
    for source, target, kind, path, cause in cases:
        with pytest.raises(kind) as error:
            converter.convert(str(source), str(target))
        # The class alone tells the kind; the path and the cause come apart.
        assert type(error.value) is kind
        assert error.value.path.endswith(path) and error.value.cause.startswith(cause), (error.value.path, error.value.cause)
        assert str(error.value) == f"{error.value.path}: {error.value.cause}"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["notes.wav"]


def test_a_fifo_is_refused_at_once(tmp_path):
    fifo = tmp_path / "pipe.wav"
    os.mkfifo(fifo)
    # No writer: opening it for reading as a file would wait for one forever.
    with pytest.raises(zidovave.OpenError) as error:
        zidovave.open(fifo)
    assert error.value.path == str(fifo) and "FIFO" in error.value.cause
