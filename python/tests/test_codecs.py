"""encode/decode over the codec objects against the tool's encoder and the
readers, AMR against its references, the noise suppression channels
against the tool's denoise, and hostile input."""

import threading

import numpy as np
import pytest

import zidovave
from conftest import FIXTURES, data_chunk, speech, tool

# Codec, the channels it takes, and the lowest SNR in dB of its round trip of the speech.
ROUND_TRIPS = [
    ("pcm", 2, None), ("ima", 2, 15), ("msadpcm", 2, 15), ("alaw", 1, 33), ("ulaw", 1, 33),
    ("g726-16", 1, 8), ("g726-24", 1, 12), ("g726-32", 1, 18), ("g726-40", 1, 23), ("aac", 2, None),
]


def snr_db(reference: np.ndarray, decoded: np.ndarray) -> float:
    reference = reference.astype(float)
    noise = reference - decoded[:len(reference)].astype(float)
    return 10 * np.log10((reference ** 2).sum() / max((noise ** 2).sum(), 1e-9))


@pytest.mark.parametrize("codec,channels,floor", ROUND_TRIPS, ids=[c for c, _, _ in ROUND_TRIPS])
def test_round_trip_matches_the_tool_and_the_readers(codec, channels, floor, make_wav, tmp_path):
    pcm = speech(stereo=channels == 2)
    data = zidovave.encode(pcm, 8000, codec)
    source = make_wav("speech.wav", pcm)
    tool("encode", "-q", source, "-o", tmp_path / "tool.wav", "--codec", codec)
    assert data == data_chunk(tmp_path / "tool.wav")[:len(data)]

    decoded = zidovave.decode(data, codec, 8000, channels)
    assert decoded.dtype == np.int16 and decoded.shape[1] == channels and len(decoded) >= len(pcm)
    if floor is not None:
        assert snr_db(pcm, decoded) > floor
    elif codec == "pcm":
        np.testing.assert_array_equal(decoded, pcm)
    with zidovave.open(tmp_path / "tool.wav") as recording:
        read = recording.read()
    if codec == "aac":  # the reader trims the encoder's priming; the codec object gives every frame
        assert abs(len(decoded) - len(read)) <= 2048
    else:
        np.testing.assert_array_equal(decoded[:len(read)], read)


def test_aac_bitrate_and_shapes():
    pcm = speech()
    low, high = (zidovave.encode(pcm, 8000, "aac", bitrate=b) for b in (8000, 32000))
    assert len(low) < len(high)
    stereo = np.repeat(pcm, 2, axis=1)
    assert zidovave.decode(zidovave.encode(stereo, 16000, "aac"), "aac", 16000, 2).shape[1] == 2
    assert zidovave.encode(pcm.reshape(-1), 8000, "alaw") == zidovave.encode(pcm, 8000, "alaw")


@pytest.mark.parametrize("name,codec,rate,magic", [
    ("nb_12k2", "amr-nb", 8000, b"#!AMR\n"), ("nb_4k75", "amr-nb", 8000, b"#!AMR\n"),
    ("nb_dtx", "amr-nb", 8000, b"#!AMR\n"), ("wb_23k85", "amr-wb", 16000, b"#!AMR-WB\n"),
    ("wb_6k6", "amr-wb", 16000, b"#!AMR-WB\n"),
])
def test_amr_decodes_as_the_reference(name, codec, rate, magic):
    frames = (FIXTURES / "amr" / f"{name}.amr").read_bytes()[len(magic):]
    reference = np.frombuffer((FIXTURES / "amr" / f"{name}.ref.s16").read_bytes(), dtype=np.int16)
    np.testing.assert_array_equal(zidovave.decode(frames, codec, rate, 1).reshape(-1), reference)


@pytest.mark.parametrize("call", [
    lambda pcm: zidovave.encode(pcm, 8000, "opus"),
    lambda pcm: zidovave.encode(pcm, 16000, "g726-32"),
    lambda pcm: zidovave.encode(np.repeat(pcm, 3, axis=1), 8000, "alaw"),
    lambda pcm: zidovave.encode(pcm.astype(np.int32), 8000, "pcm"),
    lambda pcm: zidovave.encode(np.repeat(pcm, 3, axis=1), 8000, "ima"),
    lambda pcm: zidovave.encode(pcm, 8000, "ima", bitrate=16000),
    lambda pcm: zidovave.encode(pcm, 8000, "aac", bitrate=10),
    lambda pcm: zidovave.encode(pcm, 8000, "amr-nb"),
    lambda pcm: zidovave.encode(pcm[::2], 8000, "pcm")[:0] + zidovave.decode("text", "pcm", 8000, 1),
    lambda pcm: zidovave.decode(b"\0" * 10, "g726-32", 8000, 2),
    lambda pcm: zidovave.Denoiser(44100),
    lambda pcm: zidovave.Denoiser(16000).process(pcm.astype(np.uint8)),
], ids=["unknown codec", "g726 at 16k", "alaw 3 channels", "int32", "3 channels", "bitrate not aac",
        "bitrate low", "amr encode", "str data", "g726 stereo", "denoise rate", "denoise type"])
def test_bad_arguments(call):
    with pytest.raises(zidovave.ArgumentError):
        call(speech())


@pytest.mark.parametrize("codec", ["alaw", "ulaw"])
def test_stereo_g711_codes_each_party_alone(codec):
    stereo = speech(stereo=True)
    both = np.frombuffer(zidovave.encode(stereo, 8000, codec), dtype=np.uint8)
    for channel in range(2):
        alone = zidovave.encode(np.ascontiguousarray(stereo[:, channel:channel + 1]), 8000, codec)
        assert both[channel::2].tobytes() == alone


def test_strided_input_is_copied_not_misread():
    stereo = speech(stereo=True)
    left = stereo[:, :1]
    assert zidovave.encode(left, 8000, "pcm") == zidovave.encode(left.copy(), 8000, "pcm")


@pytest.mark.parametrize("codec,channels,rate", [
    *[(c, 1, 8000) for c in zidovave.CODECS], ("ima", 2, 8000), ("aac", 2, 44100), ("amr-nb", 1, 8000),
    ("amr-wb", 1, 16000),
])
def test_garbage_decodes_or_raises(codec, channels, rate):
    rng = np.random.default_rng(7)
    for length in (0, 1, 7, 333, 20000):
        data = rng.integers(0, 256, length, dtype=np.uint8).tobytes()
        try:
            pcm = zidovave.decode(data, codec, rate, channels)
            assert pcm.dtype == np.int16 and pcm.shape[1] == channels
        except zidovave.CodecError:
            pass


def denoised_by_tool(path) -> bytes:
    return tool("denoise", "-q", path, "-o", "-")


@pytest.mark.parametrize("rate,bits", [(8000, 8), (16000, 16)])
def test_denoise_is_the_tools(rate, bits, tmp_path):
    source = FIXTURES / "wav/pcm8_sox_mono.wav"
    if bits == 16:
        tool("decode", "-q", source, "-o", tmp_path / "wide.wav", "--rate", rate)
        source = tmp_path / "wide.wav"
    with zidovave.open(source, bits=bits) as recording:
        assert recording.rate == rate
        pcm = recording.read()
    with zidovave.Denoiser(rate) as denoiser:
        assert denoiser.bits == bits
        pieces = [denoiser.process(pcm[at:at + 1234]) for at in range(0, len(pcm), 1234)]
        cleaned = np.concatenate([*pieces, denoiser.flush()])
        flat = zidovave.Denoiser(rate)
        assert np.concatenate([flat.process(pcm[:, 0]), flat.flush()]).shape == (len(pcm),)
    assert cleaned.shape == pcm.shape
    assert cleaned.tobytes() == denoised_by_tool(source)
    assert not np.array_equal(cleaned, pcm)


def test_denoisers_run_out_and_come_back():
    held = [zidovave.Denoiser(16000) for _ in range(64)]
    with pytest.raises(zidovave.DenoiseError):
        zidovave.Denoiser(16000)
    held[0].close()
    zidovave.Denoiser(16000).close()
    for denoiser in held:
        denoiser.close()


def test_two_threads_code_at_once():
    pcm = np.tile(speech(), (20, 1))
    expected = {c: zidovave.encode(pcm, 8000, c) for c in ("g726-32", "aac")}
    results = {}
    start = threading.Barrier(2)

    def run(codec):
        start.wait()
        data = zidovave.encode(pcm, 8000, codec)
        results[codec] = (data, zidovave.decode(data, codec, 8000, 1))

    threads = [threading.Thread(target=run, args=(c,)) for c in expected]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for codec, data in expected.items():
        assert results[codec][0] == data
        np.testing.assert_array_equal(results[codec][1], zidovave.decode(data, codec, 8000, 1))


def test_codec_lists_are_the_libraries():
    from zidovave import _zidovave
    assert _zidovave._codec_names().split(", ") == [*zidovave.CODECS, *zidovave.DECODE_ONLY_CODECS]


@pytest.mark.parametrize("rate,frame", [(16000, 320), (8000, 320)], ids=["16k", "8k"])
def test_denoiser_gives_audio_back_within_one_frame(rate, frame, tmp_path):
    source = FIXTURES / "wav/pcm8_sox_mono.wav"
    if rate == 16000:
        tool("decode", "-q", source, "-o", tmp_path / "wide.wav", "--rate", rate)
        source = tmp_path / "wide.wav"
    with zidovave.open(source, bits=16 if rate == 16000 else 8) as recording:
        pcm = recording.read()[:, 0]
    piece = rate // 50  # 20 ms
    given = returned = 0
    pieces = []
    with zidovave.Denoiser(rate) as denoiser:
        for at in range(0, len(pcm) - piece + 1, piece):
            out = denoiser.process(pcm[at:at + piece])
            given += piece
            returned += len(out)
            assert given - frame < returned <= given, f"after {given} samples in, {returned} out"
            pieces.append(out)
        pieces.append(denoiser.process(pcm[given:]))
        pieces.append(denoiser.flush())
    assert np.concatenate(pieces).tobytes() == denoised_by_tool(source)


def test_denoiser_channels_come_back_on_close_and_collection():
    import gc
    for release in ("close", "drop", "cycle"):
        held = [zidovave.Denoiser(16000) for _ in range(64)]
        with pytest.raises(zidovave.DenoiseError):
            zidovave.Denoiser(16000)
        if release == "close":
            for denoiser in held:
                denoiser.close()
            with pytest.raises(zidovave.ArgumentError):
                held[0].process(np.zeros(320, np.int16))
        elif release == "cycle":
            for denoiser in held:
                denoiser.me = denoiser  # freed only by the collector
            del denoiser
        del held
        if release == "cycle":
            gc.collect()
        again = [zidovave.Denoiser(16000) for _ in range(64)]
        for denoiser in again:
            denoiser.close()
