"""The batch job on two worker processes of its own over a generated
archive with broken files in it, and on a local Dask cluster."""

import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest

import zidovave
from batch_support import batch, make_archive, manifest, temporary_files
from conftest import tool


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    root = tmp_path_factory.mktemp("archive")
    return root, make_archive(root, 200)


@pytest.fixture(scope="module")
def converted(archive, tmp_path_factory):
    root, files = archive
    out = tmp_path_factory.mktemp("out")
    result = batch(root, "--out", out, "--workers", 2)
    return out, result


def output_of(out: Path, root: Path, source: Path) -> Path:
    relative = str(source.relative_to(root))
    return out / (relative if relative.endswith(".wav") else relative + ".wav")


def test_manifest_has_a_right_row_for_every_source(archive, converted):
    root, files = archive
    out, result = converted
    assert result.returncode == 1, result.stderr
    assert "failed" in result.stdout
    rows = {row["source"]: row for row in manifest(out)}
    sources = {str(p) for p in files["good"] + files["broken"]}
    assert set(rows) == sources and len(manifest(out)) == len(sources)
    for path in files["good"]:
        row = rows[str(path)]
        assert row["status"] == "ok", row
        with zidovave.open(path) as recording:
            fmt = recording.source_format
            # MPEG audio as the tool's info tells it: name, version, layer, rate, channels ...
            told = fmt._asdict() if fmt is not None else json.loads(tool("info", "--json", path))["format"]
            assert row["format"] == told and row["format"]["rate"] == recording.rate
            assert row["duration_ms"] == recording.duration_ms
            assert row["kttz"] == (recording.kttz is not None)
        stat = path.stat()
        assert (row["size"], row["mtime"]) == (stat.st_size, stat.st_mtime)
        output = output_of(out, root, path)
        assert row["output"] == str(output.relative_to(out))
        assert row["output_size"] == output.stat().st_size
        if path in files["tagged"]:
            assert row["kttz"] and row["start_time"] == "2025-06-11T08:30:00.250"
    for path in files["broken"]:
        row = rows[str(path)]
        assert row["status"] == "error" and str(path) in row["error"]
        assert not output_of(out, root, path).exists()
    assert temporary_files(out) == []


def test_outputs_are_the_single_process_conversion(archive, converted, tmp_path):
    root, files = archive
    out, _ = converted

    def check(indexed):
        index, source = indexed
        reference = tmp_path / f"{index}.wav"
        tool("encode", "-q", source, "-o", reference, "--codec", "pcm")
        output = output_of(out, root, source)
        assert output.read_bytes() == reference.read_bytes(), source
        with zidovave.open(output) as back, zidovave.open(source) as original:
            np.testing.assert_array_equal(back.read(), original.read())

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(check, enumerate(files["good"])))


def test_a_local_dask_cluster_gives_the_same_rows_and_outputs(archive, converted, tmp_path):
    root, files = archive
    out, _ = converted
    on_dask = tmp_path / "dask"
    assert batch(root, "--out", on_dask, "--workers", 2, "--engine", "dask").returncode == 1

    def without_times(folder: Path) -> list:
        return sorted((dict(row, seconds=None) for row in manifest(folder)), key=lambda row: row["source"])

    assert without_times(on_dask) == without_times(out)
    for path in files["good"]:
        assert output_of(on_dask, root, path).read_bytes() == output_of(out, root, path).read_bytes(), path


def test_rerun_skips_what_is_done_and_redoes_what_changed(archive, converted):
    root, files = archive
    out, _ = converted
    changed = files["good"][3]
    os.utime(changed, ns=(changed.stat().st_atime_ns, changed.stat().st_mtime_ns + 10**9))
    before = {p: output_of(out, root, p).stat().st_mtime_ns for p in files["good"]}
    result = batch(root, "--out", out, "--workers", 2)
    assert result.returncode == 1
    processed = len(files["broken"]) + 1  # the failures are tried again, and the touched source
    assert f"{processed} processed" in result.stdout, result.stdout
    for path in files["good"]:
        assert (output_of(out, root, path).stat().st_mtime_ns == before[path]) == (path != changed)
    assert len(manifest(out)) == len(files["good"]) + len(files["broken"])


def test_index_only_and_codec_settings(archive, tmp_path):
    root, files = archive
    listing = tmp_path / "list.txt"
    chosen = files["good"][:12]
    folder = files["good"][0].parent
    local = tmp_path / "here" / "local.wav"
    local.parent.mkdir()
    local.write_bytes(chosen[-1].read_bytes())
    # Absolute paths, a folder, a path relative to the list and one that leads out of it.
    listing.write_text("".join(f"{p}\n" for p in chosen[:-1]) + "# a comment\n\n" + f"{folder}\n"
                       + "here/local.wav\n" + os.path.relpath(chosen[-1], tmp_path) + "\n")
    index = tmp_path / "index"
    result = batch(f"@{listing}", "--out", index, "--index-only", "--workers", 2)
    assert result.returncode == 0, result.stderr
    rows = manifest(index)
    in_folder = sorted(p for p in folder.iterdir() if p not in chosen)
    assert [row["source"] for row in rows] == [str(p) for p in chosen[:-1] + in_folder + [local, chosen[-1]]]
    assert all(row["status"] == "indexed" and row["output"] is None for row in rows)

    converted = tmp_path / "listed"
    assert batch(f"@{listing}", "--out", converted, "--workers", 2).returncode == 0
    outputs = sorted(str(p.relative_to(converted)) for p in converted.rglob("*.wav"))
    assert "here/local.wav" in outputs and chosen[-1].name in outputs
    assert all(not name.startswith("..") for name in outputs)
    assert sorted(p.name for p in index.iterdir()) == ["manifest.jsonl"]

    pcm = tmp_path / "pcm"  # the tool's name for 16-bit PCM, beside pcm16
    assert batch(*chosen[:3], "--out", pcm, "--codec", "pcm", "--workers", 1).returncode == 0
    for source in chosen[:3]:
        name = source.name if source.suffix == ".wav" else source.name + ".wav"
        reference = tmp_path / f"pcm-{name}"
        tool("encode", "-q", source, "-o", reference, "--codec", "pcm")
        assert (pcm / name).read_bytes() == reference.read_bytes()

    coded = tmp_path / "coded"
    result = batch(*chosen[:6], "--out", coded, "--codec", "g726-32", "--workers", 2)
    assert result.returncode == 0, result.stderr
    for source in chosen[:6]:
        name = source.name if source.suffix == ".wav" else source.name + ".wav"
        reference = tmp_path / name
        tool("encode", "-q", source, "-o", reference, "--codec", "g726-32")
        assert (coded / name).read_bytes() == reference.read_bytes()


def test_denoised_batch(archive, tmp_path):
    root, files = archive
    chosen = [p for p in files["good"] if p.suffix == ".wav"][:3]
    out = tmp_path / "clean"
    result = batch(*chosen, "--out", out, "--codec", "ulaw", "--denoise", "--workers", 2)
    assert result.returncode == 0, result.stderr
    for source in chosen:
        with zidovave.open(out / source.name) as clean, zidovave.open(source, rate=8000, channels=1) as original:
            assert clean.source_format.tag == 7
            assert abs(clean.duration_ms - original.duration_ms) <= 1


def test_usage_errors_exit_with_2(tmp_path):
    assert batch(tmp_path, "--out", tmp_path / "o", "--codec", "mp3").returncode == 2
    assert batch(tmp_path, "--out", tmp_path / "o", "--workers", 0).returncode == 2
    assert batch("--out", tmp_path / "o").returncode == 2
    assert batch(tmp_path, "--out", tmp_path / "o", "--engine", "processes", "--scheduler", "tcp://127.0.0.1:1"
                 ).returncode == 2


def test_the_batch_starts_without_numpy():
    # numpy's import would be a tenth of a second of every batch's start.
    found = subprocess.run([sys.executable, "-c", "import sys, zidovave.batch; print('numpy' in sys.modules)"],
                           stdout=subprocess.PIPE, text=True, check=True).stdout
    assert found.strip() == "False"
