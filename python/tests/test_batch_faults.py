"""The batch job against what archives and operators bring: sources that kill
or hang their worker, FIFOs, signals, full disks and wrong command lines."""

import errno
import json
import os
import resource
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from batch_support import (batch, broken_files, children, error_lines, free_port, manifest, patched_env, recordings,
                           temporary_files, wait_for)
import zidovave.batch as zidovave_batch
from zidovave.batch import RowLog


ENGINES = ["processes", "dask"]


def rows_by_name(out: Path) -> dict:
    return {Path(row["source"]).name: row for row in manifest(out)}


@pytest.mark.parametrize("engine", ENGINES)
def test_a_source_that_kills_its_worker_is_an_error_row_and_the_batch_goes_on(tmp_path, engine):
    names = [f"call{i:02d}.wav" for i in range(24)]
    names[9] = "poison.wav"
    recordings(tmp_path / "src", names)
    out = tmp_path / "out"
    result = batch(tmp_path / "src", "--out", out, "--workers", 2, "--engine", engine, env=patched_env(tmp_path))
    assert result.returncode == 1, result.stderr
    assert "Traceback" not in result.stderr
    rows = rows_by_name(out)
    assert sorted(rows) == sorted(names)
    poison = rows.pop("poison.wav")
    # A source is given up on when it has killed allowed-failures (3) + 1 workers.
    assert poison["status"] == "error" and "worker died 4 times on this source" in poison["error"]
    assert all(row["status"] == "ok" for row in rows.values()), rows
    assert error_lines(result) == [f"failed: {poison['error']}"]
    assert "1 failed" in result.stdout and temporary_files(out) == []


def test_results_whose_worker_dies_before_they_are_fetched_come_all_the_same(tmp_path, monkeypatch):
    sources = recordings(tmp_path / "src", [f"call{i:02d}.wav" for i in range(12)])
    out = tmp_path / "out"
    fetched = zidovave_batch.Batch.outcomes
    killed = []

    def kill_the_first_holder(self, ended, fetch):
        if not killed:
            holders = self.client.who_has(ended[:1])[ended[0].key]
            self.client.run(zidovave_batch.end_worker, workers=list(holders), wait=False)
            deadline = time.monotonic() + 30
            while set(holders) & set(self.client.scheduler_info()["workers"]) and time.monotonic() < deadline:
                time.sleep(0.05)
            killed.extend(holders)
        return fetched(self, ended, fetch)

    monkeypatch.setattr(zidovave_batch.Batch, "outcomes", kill_the_first_holder)
    started = time.monotonic()
    rows, processed, _ = zidovave_batch.run([(str(p), p.name) for p in sources], str(out),
                                            zidovave_batch.Settings(), workers=2, engine="dask")
    assert killed and time.monotonic() - started < 120
    assert processed == 12 and [row["source"] for row in rows] == [str(p) for p in sources]
    assert all(row["status"] == "ok" and (out / row["output"]).stat().st_size == row["output_size"] for row in rows)
    assert len(manifest(out)) == 12 and temporary_files(out) == []


# One stuck worker, then both: each is ended and started again, and the watch goes on.
@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("slow", [{4: "slow.wav"}, {4: "slow1.wav", 8: "slow2.wav"}])
def test_a_source_over_its_time_is_ended_and_the_others_are_done(tmp_path, slow, engine):
    names = [f"call{i:02d}.wav" for i in range(12)]
    for at, name in slow.items():
        names[at] = name
    recordings(tmp_path / "src", names)
    out = tmp_path / "out"
    started = time.monotonic()
    result = batch(tmp_path / "src", "--out", out, "--workers", 2, "--task-timeout", 2, "--engine", engine,
                   env=patched_env(tmp_path))
    assert time.monotonic() - started < 60
    assert result.returncode == 1, result.stderr
    assert "Exception" not in result.stderr, result.stderr
    rows = rows_by_name(out)
    assert sorted(rows) == sorted(names)
    for name in slow.values():
        late = rows.pop(name)
        assert late["status"] == "error" and "took longer than 2 s" in late["error"]
    assert all(row["status"] == "ok" for row in rows.values()), rows


def test_fifos_among_the_sources_are_skipped_rows(tmp_path):
    good = recordings(tmp_path / "src", ["a.wav", "b.wav"])
    in_tree, named = tmp_path / "src" / "pipe.wav", tmp_path / "named.mp3"
    os.mkfifo(in_tree)
    os.mkfifo(named)
    out = tmp_path / "out"
    result = batch(tmp_path / "src", named, "--out", out, "--workers", 1, timeout=120)
    assert result.returncode == 0, result.stderr
    rows = {row["source"]: row for row in manifest(out)}
    assert sorted(rows) == sorted(map(str, good + [in_tree, named]))
    for fifo in (in_tree, named):
        assert rows[str(fifo)]["status"] == "skipped" and "a FIFO" in rows[str(fifo)]["error"]
    assert "2 skipped" in result.stdout


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
def test_a_signal_mid_run_leaves_nothing_behind(tmp_path, signum, engine):
    recordings(tmp_path / "src", [f"call{i}.wav" for i in range(4)] + [f"busy{i}.wav" for i in range(4)])
    scratch, out = tmp_path / "tmp", tmp_path / "out"
    scratch.mkdir()
    env = patched_env(tmp_path)
    env["TMPDIR"] = str(scratch)
    command = [sys.executable, "-m", "zidovave", "batch", str(tmp_path / "src"), "--out", str(out), "--workers", "2",
               "--engine", engine]
    run = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 120
    while not (out.exists() and temporary_files(out)):  # outputs in flight
        assert run.poll() is None and time.monotonic() < deadline, run.communicate()
        time.sleep(0.05)
    run.send_signal(signum)
    stdout, stderr = run.communicate(timeout=120)
    assert run.returncode == 128 + signum, stderr
    assert stderr.splitlines() == [f"zidovave batch: ended by {signal.Signals(signum).name}"]
    assert temporary_files(out) == []
    assert list(scratch.iterdir()) == []  # the zidovave-batch-* scratch directory with Dask's files
    rows = manifest(out)  # what was done, and what the rerun is to do
    assert len(rows) == 8
    for row in rows:
        if Path(row["source"]).name.startswith("busy") or row["status"] != "ok":
            assert row["status"] == "error" and "the batch was ended first" in row["error"], row


def usage_cases(tmp_path: Path) -> dict:
    recordings(tmp_path / "src", ["a.wav"])
    looping = tmp_path / "loop.txt"
    looping.write_text(f"{tmp_path / 'src' / 'a.wav'}\n@{looping}\n")
    latin = tmp_path / "latin.txt"
    latin.write_bytes(b"/archive/caf\xe9.wav\n")
    a_file = tmp_path / "a_file"
    a_file.write_text("")
    src = str(tmp_path / "src")
    out = str(tmp_path / "out")
    return {
        "missing source": ([str(tmp_path / "nowhere"), "--out", out], "no such file or directory"),
        "list including itself": ([f"@{looping}", "--out", out], "the list includes itself"),
        "list not UTF-8": ([f"@{latin}", "--out", out], "not UTF-8 text (line 1)"),
        "out an existing file": ([src, "--out", str(a_file)], "not a directory"),
        # Written by nobody, not even root.
        "out not writable": ([src, "--out", "/proc"], "not writable"),
        "out not creatable": ([src, "--out", "/proc/zidovave-out"], "cannot create it"),
        "unreachable scheduler": ([src, "--out", out, "--scheduler", f"tcp://127.0.0.1:{free_port()}",
                                   "--wait-workers", "2"], "cannot reach the scheduler"),
    }


@pytest.mark.parametrize("case", ["missing source", "list including itself", "list not UTF-8",
                                  "out an existing file", "out not writable", "out not creatable",
                                  "unreachable scheduler"])
def test_operator_errors_are_one_line_and_status_2(tmp_path, case):
    args, text = usage_cases(tmp_path)[case]
    result = batch(*args, timeout=120)
    assert result.returncode == 2, result.stderr
    assert len(error_lines(result)) == 1 and text in result.stderr, result.stderr
    assert result.stdout == ""
    assert not list(tmp_path.glob("out/**/*.wav"))  # nothing ran


def test_an_empty_source_finds_no_recordings(tmp_path):
    (tmp_path / "empty").mkdir()
    result = batch(tmp_path / "empty", "--out", tmp_path / "out")
    assert (result.returncode, error_lines(result)) == (1, ["zidovave batch: no recordings found"])


def test_the_failures_are_listed_up_to_twenty(tmp_path):
    folder = tmp_path / "src"
    folder.mkdir()
    broken = []
    for i in range(4):
        sub = folder / f"lot{i}"
        sub.mkdir()
        broken += broken_files(sub)
    recordings(folder, ["fine.wav"])
    out = tmp_path / "out"
    result = batch(folder, "--out", out, "--index-only", "--workers", 2)
    assert result.returncode == 1
    lines = error_lines(result)
    rows = [row for row in manifest(out) if row["status"] == "error"]
    assert len(rows) == len(broken) == 24
    assert lines == [f"failed: {row['error']}" for row in rows[:20]] + [f"... and 4 more, see {out / 'manifest.jsonl'}"]
    assert all(str(Path(row["source"])) in row["error"] for row in rows)
    assert "24 failed" in result.stdout and "0 up to date" in result.stdout


def test_colliding_outputs_are_failures_not_up_to_date(tmp_path):
    a, = recordings(tmp_path / "one", ["call.wav"])
    b, = recordings(tmp_path / "two", ["call.wav"])
    out = tmp_path / "out"
    result = batch(a, b, "--out", out, "--workers", 1)
    assert result.returncode == 1
    assert "1 failed" in result.stdout and "0 up to date" in result.stdout, result.stdout
    assert error_lines(result) == [f"failed: {b}: its output call.wav is that of {a} too"]


def test_a_row_that_does_not_fit_is_not_written_at_all(tmp_path):
    log = RowLog("/dev/full")
    with pytest.raises(OSError) as failed:
        log.append({"source": "x"})
    log.close()
    assert failed.value.errno == errno.ENOSPC

    # A file that may grow to 1000 bytes: the third row of about 400 crosses the limit.
    path = tmp_path / "manifest.jsonl"
    script = ("import resource, signal, sys\n"
              "from zidovave.batch import RowLog\n"
              "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
              "resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))\n"
              "log = RowLog(sys.argv[1])\n"
              "for i in range(5):\n"
              "    try:\n"
              "        log.append({'source': str(i), 'error': 'x' * 380})\n"
              "    except OSError as e:\n"
              "        print(e.errno)\n")
    done = subprocess.run([sys.executable, "-c", script, str(path)], stdout=subprocess.PIPE, text=True, check=True)
    assert done.stdout.split() == [str(errno.EFBIG)] * 3
    lines = path.read_bytes().split(b"\n")
    assert lines[-1] == b"" and [json.loads(line)["source"] for line in lines[:-1]] == ["0", "1"]


def test_a_batch_that_runs_out_of_room_says_so_and_keeps_whole_rows(tmp_path):
    recordings(tmp_path / "src", [f"call{i:02d}.wav" for i in range(30)])
    out = tmp_path / "out"

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4000, 4000))

    command = [sys.executable, "-m", "zidovave", "batch", str(tmp_path / "src"), "--out", str(out), "--index-only",
               "--workers", "1"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120,
                            preexec_fn=small_files)
    assert result.returncode == 1, result.stderr
    assert len(error_lines(result)) == 1 and "File too large" in result.stderr, result.stderr
    rows = manifest(out)  # every line whole JSON
    assert 0 < len(rows) < 30 and all(row["status"] == "indexed" for row in rows)


@pytest.mark.parametrize("verbose", [False, True])
def test_dask_logs_only_when_asked(tmp_path, verbose):
    recordings(tmp_path / "src", ["a.wav", "b.wav"])
    result = batch(tmp_path / "src", "--out", tmp_path / "out", "--workers", 1, "--engine", "dask",
                   *(["-v"] if verbose else []))
    assert result.returncode == 0, result.stderr
    assert ("distributed.scheduler - INFO" in result.stderr) == verbose, result.stderr
    assert verbose or result.stderr == ""


def test_a_worker_killed_from_outside_has_its_source_done_again(tmp_path):
    names = [f"nap{i}.wav" for i in range(8)]
    recordings(tmp_path / "src", names)
    out = tmp_path / "out"
    command = [sys.executable, "-m", "zidovave", "batch", str(tmp_path / "src"), "--out", str(out), "--workers", "2",
               "-v"]
    run = subprocess.Popen(command, env=patched_env(tmp_path), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
    wait_for(lambda: len(children(run.pid)) == 2 or run.poll() is not None, "two workers")
    victim = children(run.pid)[0]
    os.kill(victim, signal.SIGKILL)
    stdout, stderr = run.communicate(timeout=120)
    assert run.returncode == 0, stderr
    assert [line for line in stderr.splitlines() if "ended" in line] == [
        line for line in stderr.splitlines() if line.startswith(f"zidovave batch: worker {victim} ended (SIGKILL) on ")]
    assert f"worker {victim} ended (SIGKILL)" in stderr
    rows = rows_by_name(out)
    assert sorted(rows) == sorted(names) and all(row["status"] == "ok" for row in rows.values()), rows
    assert temporary_files(out) == []


def test_the_workers_end_with_a_batch_that_is_killed(tmp_path):
    recordings(tmp_path / "src", [f"nap{i:02d}.wav" for i in range(30)])
    command = [sys.executable, "-m", "zidovave", "batch", str(tmp_path / "src"), "--out", str(tmp_path / "out"),
               "--workers", "3"]
    run = subprocess.Popen(command, env=patched_env(tmp_path), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: len(children(run.pid)) == 3 or run.poll() is not None, "three workers")
    workers = children(run.pid)
    run.kill()
    run.wait()

    def running(pid: int) -> bool:  # ended workers stay zombies where nobody reaps the orphans
        try:
            return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
        except FileNotFoundError:
            return False

    wait_for(lambda: not any(map(running, workers)), "the workers' end", seconds=30)
