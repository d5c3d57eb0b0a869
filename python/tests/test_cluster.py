"""The batch job joining a real cluster (`dask scheduler` and two `dask
worker` processes on loopback ports), one worker killed in the middle."""

import os
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import zidovave
from batch_support import free_port, manifest, temporary_files, wait_for
from conftest import speech, wav_bytes

DASK = str(Path(sys.executable).parent / "dask")
RECORDINGS = 120
SECONDS_EACH = 10
# Rows in the manifest before a worker is killed.
KILL_AFTER = 15


def workers_seen(address: str) -> int:
    from distributed import Client
    with Client(address, timeout="10s") as client:
        return len(client.scheduler_info()["workers"])


@pytest.fixture
def cluster(tmp_path, request):
    workers_wanted = getattr(request, "param", 2)
    address = f"tcp://127.0.0.1:{free_port()}"
    log = open(tmp_path / "cluster.log", "w")
    start = dict(stdout=log, stderr=subprocess.STDOUT, env=os.environ.copy(), start_new_session=True)
    processes = [subprocess.Popen([DASK, "scheduler", "--host", "127.0.0.1", "--port", address.rsplit(":", 1)[1],
                                   "--no-dashboard"], **start)]
    try:
        def reachable():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", int(address.rsplit(":", 1)[1]))) == 0
        wait_for(reachable, "the scheduler")
        workers = [subprocess.Popen([DASK, "worker", address, "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                                     "--no-dashboard", "--name", f"w{i}"], **start) for i in range(workers_wanted)]
        processes += workers
        wait_for(lambda: workers_seen(address) == workers_wanted, f"{workers_wanted} workers")
        yield address, workers
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
        for process in processes:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        log.close()


def test_batch_survives_a_killed_worker_and_resumes(cluster, tmp_path):
    address, workers = cluster
    archive, out = tmp_path / "archive", tmp_path / "out"
    archive.mkdir()
    long_speech = np.tile(speech(), (SECONDS_EACH, 1))
    sources = []
    for i in range(RECORDINGS):
        path = archive / f"call{i:03d}.wav"
        path.write_bytes(wav_bytes(long_speech, 8000))
        sources.append(path)

    command = [sys.executable, "-m", "zidovave", "batch", str(archive), "--out", str(out), "--codec", "aac",
               "--scheduler", address]
    batch = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    log = out / "manifest.jsonl"
    wait_for(lambda: log.exists() and len(log.read_text().splitlines()) >= KILL_AFTER or batch.poll() is not None,
             "the first rows", seconds=180)
    assert batch.poll() is None, "the batch ended before a worker could be killed"
    os.kill(workers[0].pid, signal.SIGKILL)
    stdout, stderr = batch.communicate(timeout=240)
    assert batch.returncode == 0, stderr
    told = stderr.splitlines()[0]
    assert told.startswith(f"zidovave batch: scheduler {address}, dashboard http://") and told.endswith(", 2 workers"), stderr
    assert workers[0].wait(timeout=10) == -signal.SIGKILL

    rows = manifest(out)
    assert sorted(row["source"] for row in rows) == [str(p) for p in sources]
    assert all(row["status"] == "ok" for row in rows)
    assert temporary_files(out) == []
    for row in rows[::10]:
        with zidovave.open(out / row["output"]) as recording:
            assert recording.source_format.tag == 0x4147
            assert abs(len(recording.read()) - len(long_speech)) <= 2048
    written = {p: p.stat().st_mtime_ns for p in out.glob("*.wav")}

    again = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    assert again.returncode == 0, again.stderr
    assert "0 processed" in again.stdout, again.stdout
    assert {p: p.stat().st_mtime_ns for p in out.glob("*.wav")} == written
    assert len(manifest(out)) == RECORDINGS


@pytest.mark.parametrize("cluster", [0], indirect=True)
def test_a_scheduler_without_workers_fails_after_the_wait(cluster, tmp_path):
    address, _ = cluster
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "call.wav").write_bytes(wav_bytes(speech(), 8000))
    started = time.monotonic()
    result = subprocess.run([sys.executable, "-m", "zidovave", "batch", str(tmp_path / "src"), "--out",
                             str(tmp_path / "out"), "--scheduler", address, "--wait-workers", "3"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    assert 3 <= time.monotonic() - started < 60
    assert result.returncode == 2
    assert result.stderr.splitlines() == [f"zidovave batch: no worker joined the scheduler {address} in 3 s "
                                          "(--wait-workers)"]
