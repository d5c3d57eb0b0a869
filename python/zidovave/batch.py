"""python3 -m zidovave batch: whole archives of recordings converted, on this machine or on Dask.

Walks the sources (directories, files, or @list.txt files of paths, one a
line), converts each recording into --out under its relative path (a WAV
file, as `zidovave encode` writes it), and writes --out/manifest.jsonl: one
JSON object a source (see the README for its fields). --index-only writes
only the manifest.

Without --scheduler the work runs on --workers worker processes (default: the
cores) forked from the batch, or with --engine dask on a local Dask cluster of
as many; with --scheduler tcp://HOST:PORT it joins a running Dask cluster
(`dask scheduler`, `dask worker` on machines that share the file system and
have this package installed).

Outputs are written under a temporary name and renamed, so a killed worker
leaves nothing half-written (its source is run again on another worker, and
the batch removes what it left); each output takes its source's modification
time. A source that fails, that kills its worker each time it is tried or
that takes longer than --task-timeout is an "error" row, and the batch goes
on; entries that are not regular files (FIFOs, devices) are "skipped" rows.
A rerun skips every source whose row, source and output still match (size
and modification time), so an interrupted batch resumes where it stopped.
"""

import argparse
import ctypes
import errno
import functools
import importlib.util
import json
import logging
import multiprocessing
import os
import platform
import re
import signal
import stat as stat_mode
import sys
import tempfile
import threading
import time
import warnings
from concurrent.futures import ThreadPoolExecutor
from typing import Dict, Iterable, List, Optional, Tuple

from . import pool

MANIFEST = "manifest.jsonl"
#: File name endings taken when walking directories (named files and list entries are taken as they are).
AUDIO_SUFFIXES = (".wav", ".mp3", ".mp2", ".mp1", ".mpa", ".mpga")
#: The tool's codec names, and pcm16 for pcm.
BATCH_CODECS = ("pcm", "pcm16", "alaw", "ulaw", "ima", "msadpcm", "g726-16", "g726-24", "g726-32", "g726-40", "aac")
#: Where a batch that joins no cluster runs: worker processes of its own, or a local Dask cluster.
ENGINES = ("processes", "dask")
# Sources in one task at the most: each task costs a round trip to the scheduler (a few
# milliseconds, in which its worker waits), and a poison source costs its whole task again.
MAX_TASK_FILES = 64
# A source may take this long, or this many times its duration, whichever is longer.
MIN_TIMEOUT_S = 60.0
TIMEOUT_PER_AUDIO_S = 10.0
# How often the running sources' times are looked at, at the most.
WATCH_INTERVAL_S = 1.0
FAILURES_LISTED = 20
PROGRESS_WIDTH = 40
# How long finished tasks' results may take to come, and the local cluster to close; how
# many results are fetched at once where they come one by one.
RESULT_WAIT_S = 5.0
FETCH_THREADS = 8
CLOSE_WAIT_S = 10.0
# glibc's malloc in the local workers: blocks up to this size come from the heap, and this
# much free memory at the heap's top stays with the process.
MALLOC_MMAP_THRESHOLD = 32 << 20
MALLOC_TRIM_THRESHOLD = 64 << 20
_M_TRIM_THRESHOLD, _M_MMAP_THRESHOLD = -1, -3
# What the library's output files leave beside their target while they are written.
_TEMPORARY = re.compile(r"^\.(?P<target>.+)\.[A-Za-z0-9]{6}$")
_FULL = (errno.ENOSPC, errno.EDQUOT)
NOT_DONE = "not converted: the batch was ended first"
ROW_FIELDS = ("source", "size", "mtime", "format", "duration_ms", "start_time", "kttz", "output", "output_size",
              "output_mtime", "status", "error", "settings", "seconds")


class UsageError(Exception):
    """A batch that cannot start as asked: one line, exit status 2."""


class Interrupted(BaseException):
    """SIGINT, SIGTERM or SIGHUP during the batch."""

    def __init__(self, signum: int):
        super().__init__(signum)
        self.signum = signum


def _output_name(relative: str) -> str:
    return relative if relative.lower().endswith(".wav") else relative + ".wav"


def _not_regular(path: str) -> Optional[str]:
    """What a path is when it is there and no regular file (FIFOs block whoever opens them)."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return None  # its row tells why it cannot be read
    if stat_mode.S_ISREG(mode):
        return None
    kinds = ((stat_mode.S_ISFIFO, "a FIFO"), (stat_mode.S_ISCHR, "a character device"),
             (stat_mode.S_ISBLK, "a block device"), (stat_mode.S_ISSOCK, "a socket"))
    return next((name for test, name in kinds if test(mode)), "not a regular file")


class Sources:
    """The recordings of the sources, as (absolute path, relative output path), and the
    entries skipped as no regular files, as (absolute path, what they are)."""

    def __init__(self, sources: Iterable[str], out_dir: str):
        self.found: List[Tuple[str, str]] = []
        self.skipped: List[Tuple[str, str]] = []
        self._skip_dir = os.path.abspath(out_dir)
        self._lists: List[str] = []
        for source in sources:
            if source.startswith("@"):
                self._add_list(source[1:])
            elif not os.path.lexists(source):
                raise UsageError(f"{source}: no such file or directory")
            else:
                self._add(source, None)

    def _add_list(self, listing: str) -> None:
        real = os.path.realpath(listing)
        if real in self._lists:
            raise UsageError(f"@{listing}: the list includes itself")
        try:
            with open(listing, "rb") as f:
                raw = f.read()
        except OSError as e:
            raise UsageError(f"@{listing}: {e.strerror}") from None
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            line = raw[:e.start].count(b"\n") + 1
            raise UsageError(f"@{listing}: not UTF-8 text (line {line})") from None
        self._lists.append(real)
        base = os.path.dirname(os.path.abspath(listing))
        for line in text.splitlines():
            entry = line.strip()
            if not entry or entry.startswith("#"):
                continue
            if entry.startswith("@"):
                self._add_list(os.path.join(base, entry[1:]))
            else:
                self._add(entry, base)
        self._lists.pop()

    def _add(self, source: str, base: Optional[str]) -> None:
        path = source if base is None or os.path.isabs(source) else os.path.join(base, source)
        if os.path.isdir(path):
            self._walk_directory(path)
            return
        relative = os.path.normpath(source) if base is not None and not os.path.isabs(source) else ""
        if not relative or relative.startswith(os.pardir):  # outputs stay inside the output folder
            relative = os.path.basename(source)
        self._take(os.path.abspath(path), relative)

    def _take(self, path: str, relative: str) -> None:
        kind = _not_regular(path)
        if kind is None:
            self.found.append((path, relative))
        else:
            self.skipped.append((path, kind))

    def _walk_directory(self, top: str, relative: str = "") -> None:
        """A folder's recordings in name order, then its folders' (not those behind symbolic links,
        hidden ones or the output folder). The entries' types come with the listing: only those
        that are no regular file or folder cost a stat."""
        top = os.path.abspath(top)
        try:
            with os.scandir(top) as listing:
                entries = sorted(listing, key=lambda entry: entry.name)
        except OSError:
            return
        folders = []
        for entry in entries:
            if entry.name.startswith("."):
                continue
            if entry.is_dir():
                if not entry.is_symlink() and entry.path != self._skip_dir:
                    folders.append(entry)
            elif entry.name.lower().endswith(AUDIO_SUFFIXES):
                name = os.path.join(relative, entry.name)
                if entry.is_file():
                    self.found.append((entry.path, name))
                else:
                    self._take(entry.path, name)
        for entry in folders:
            self._walk_directory(entry.path, os.path.join(relative, entry.name))


class Settings:
    """What a batch makes of each source; the same settings give the same outputs."""

    def __init__(self, codec: str = "pcm16", rate: Optional[int] = None, channels: Optional[int] = None,
                 denoise: bool = False, index_only: bool = False, task_timeout: Optional[float] = None):
        self.codec = "pcm16" if codec == "pcm" else codec
        self.rate, self.channels, self.denoise, self.index_only = rate, channels, denoise, index_only
        self.task_timeout = task_timeout

    def key(self) -> str:
        if self.index_only:
            return "index"
        return f"{self.codec} rate={self.rate or 'own'} channels={self.channels or 'own'}" + (" denoise" if self.denoise else "")

    def timeout(self, duration_ms: Optional[int]) -> float:
        """Seconds a source may take."""
        if self.task_timeout is not None:
            return self.task_timeout
        return max(MIN_TIMEOUT_S, TIMEOUT_PER_AUDIO_S * (duration_ms or 0) / 1000)


def new_row(source: str, settings: Settings, **fields) -> dict:
    """A manifest row with every field, these given."""
    row = dict.fromkeys(ROW_FIELDS)
    row.update(source=source, kttz=False, status="error", settings=settings.key(), seconds=0.0)
    row.update(fields)
    return row


def failed_row(item: pool.Item, settings: Settings, text: str) -> dict:
    """The error row of a source, given as (path, relative output path), that was given up on."""
    source, relative = item
    return new_row(source, settings, output=_output_name(relative), error=f"{source}: {text}")


@functools.lru_cache(maxsize=8)
def _converter(codec: str, rate: int, channels: int, denoise: bool):
    from . import _zidovave
    return _zidovave._Converter(codec, rate, channels, denoise, 0)


def _mpeg_format(fields: Optional[tuple]) -> Optional[dict]:
    """An MPEG audio file's format as the tool's `info --json` gives it."""
    if fields is None:
        return None
    name, version, layer, rate, channels, kbps, header = fields
    return {"name": name, "version": version, "layer": layer, "rate": rate, "channels": channels,
            "bitrate_kbps": kbps or None, "vbr": kbps == 0, "header": header}


def _describe(source: str, row: dict) -> None:
    import zidovave
    with zidovave.open(source) as recording:
        fmt = recording.source_format
        row["format"] = _mpeg_format(recording._reader.mpeg_format) if fmt is None else fmt._asdict()
        row["duration_ms"] = recording.duration_ms
        start = recording.start_time
        row["start_time"] = None if start is None else start.isoformat(timespec="milliseconds")
        row["kttz"] = recording.kttz is not None


# The source each worker thread is on, its start and time allowed: (path, monotonic seconds, seconds).
_RUNNING: Dict[int, Tuple[str, float, float]] = {}


def _allow(seconds: float) -> None:
    """Sets the time the current source may take, once its duration is known."""
    pool.allow(seconds)
    ident = threading.get_ident()
    if ident in _RUNNING:
        source, started, _ = _RUNNING[ident]
        _RUNNING[ident] = (source, started, seconds)


def overdue() -> List[Tuple[str, float]]:
    """The sources this worker has been on for longer than they may take, with the time allowed.
    Runs in the worker's event loop, beside the threads that may be stuck."""
    now = time.monotonic()
    return [(source, allowed) for source, started, allowed in list(_RUNNING.values()) if now - started > allowed]


async def end_worker() -> None:
    """Ends the worker it runs on, from its event loop (its task threads may be stuck); its nanny
    starts it again. A coroutine, so that the batch need not wait for an answer that never comes."""
    os._exit(1)


def process(source: str, relative: str, out_dir: str, settings: Settings) -> dict:
    """One source: its manifest row, after converting it unless the settings say index only.
    Runs on the workers; never raises for a bad source."""
    import zidovave
    started = time.perf_counter()
    output = None if settings.index_only else _output_name(relative)
    row = new_row(source, settings, output=output)
    try:
        stat = os.stat(source)
        row["size"], row["mtime"] = stat.st_size, stat.st_mtime
        _describe(source, row)
        _allow(settings.timeout(row["duration_ms"]))
        if output is None:
            row["status"] = "indexed"
        else:
            target = os.path.join(out_dir, output)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            _converter(settings.codec, settings.rate or 0, settings.channels or 0, settings.denoise).convert(source, target)
            # The output takes the source's times: a source run twice leaves the same file and stats.
            os.utime(target, ns=(stat.st_atime_ns, stat.st_mtime_ns))
            written = os.stat(target)
            row["output_size"], row["output_mtime"] = written.st_size, written.st_mtime
            row["status"] = "ok"
    except zidovave.Error as e:
        row["error"] = str(e)
    except OSError as e:
        row["error"] = f"{e.filename or source}: {e.strerror or e}"
    row["seconds"] = round(time.perf_counter() - started, 4)
    return row


def process_many(items: str, out_dir: str, settings: Settings) -> List[dict]:
    """The rows of several sources, given as a JSON list of [path, relative output path]: one
    task of the batch. (As one string, the sources are no structure that Dask looks through,
    item by item, for data of other tasks as it submits.)"""
    rows = []
    ident = threading.get_ident()
    try:
        for source, relative in json.loads(items):
            _RUNNING[ident] = (source, time.monotonic(), settings.timeout(None))
            rows.append(process(source, relative, out_dir, settings))
    finally:
        _RUNNING.pop(ident, None)
    return rows


def process_item(item: pool.Item, out_dir: str, settings: Settings) -> dict:
    """The row of one source given as (path, relative output path): the work of the batch's own workers."""
    return process(item[0], item[1], out_dir, settings)


def _chunks(todo: List[Tuple[str, str]], threads: int) -> List[List[Tuple[str, str]]]:
    """The sources as tasks of falling size, each one thread's share of the sources left at
    the most: large tasks first, for few round trips, and tasks of a source or a few at the
    end, so that the workers run out of work together (the scheduler hands the tasks out in
    this order)."""
    threads = max(threads, 1)
    chunks: List[List[Tuple[str, str]]] = []
    at = 0
    while at < len(todo):
        size = min(MAX_TASK_FILES, -(-(len(todo) - at) // threads))
        chunks.append(todo[at:at + size])
        at += size
    return chunks


def read_manifest(path: str) -> Dict[str, dict]:
    """The last row of each source in a manifest; lines cut short by an interrupted batch are passed over."""
    rows: Dict[str, dict] = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                try:
                    row = json.loads(line)
                except ValueError:
                    continue
                if isinstance(row, dict) and isinstance(row.get("source"), str):
                    rows[row["source"]] = row
    except FileNotFoundError:
        pass
    return rows


def up_to_date(row: Optional[dict], source: str, out_dir: str, settings: Settings) -> bool:
    """Whether a row still tells the truth: same settings, source and output unchanged."""
    if row is None or row.get("settings") != settings.key():
        return False
    if row.get("status") != ("indexed" if settings.index_only else "ok"):
        return False
    try:
        stat = os.stat(source)
        if (stat.st_size, stat.st_mtime) != (row.get("size"), row.get("mtime")):
            return False
        if settings.index_only:
            return True
        written = os.stat(os.path.join(out_dir, row["output"]))
        return (written.st_size, written.st_mtime) == (row.get("output_size"), row.get("output_mtime"))
    except (OSError, KeyError, TypeError):
        return False


class RowLog:
    """Rows appended to the manifest as they come, each line whole or not at all: a write that
    fails part way (a full disk) is cut back to where the row began. Keeps each source's last
    row with its line, for the manifest's rewrite."""

    def __init__(self, path: str):
        self.path = path
        self._fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o666)
        self.lines: Dict[str, Tuple[dict, str]] = {}

    def append(self, row: dict) -> None:
        text = json.dumps(row) + "\n"
        self.lines[row["source"]] = (row, text)
        line = text.encode("utf-8")
        begin = os.lseek(self._fd, 0, os.SEEK_END)
        try:
            done = 0
            while done < len(line):
                done += os.write(self._fd, line[done:])
        except OSError:
            try:
                os.ftruncate(self._fd, begin)
            except OSError:
                pass  # a device (or a file system that refuses it) keeps what it took
            raise

    def close(self) -> None:
        os.close(self._fd)


def write_manifest(path: str, rows: Iterable[dict], lines: Optional[Dict[str, Tuple[dict, str]]] = None) -> None:
    """Writes the manifest whole under a temporary name and renames it over the old one. `lines`
    gives lines already made for rows (as RowLog keeps them): a thousand rows take 15 ms to make."""
    lines = lines or {}
    temporary = f"{path}.{os.getpid()}.tmp"
    try:
        with open(temporary, "w", encoding="utf-8") as out:
            for row in rows:
                made = lines.get(row["source"])
                out.write(made[1] if made is not None and made[0] is row else json.dumps(row) + "\n")
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def remove_leftovers(out_dir: str, outputs: Iterable[str]) -> int:
    """Removes the temporary files that killed workers left beside the outputs; gives how many."""
    wanted: Dict[str, set] = {}
    for output in outputs:
        folder, name = os.path.split(os.path.join(out_dir, output))
        wanted.setdefault(folder, set()).add(name)
    removed = 0
    for folder, names in wanted.items():
        try:
            entries = os.listdir(folder)
        except OSError:
            continue
        for entry in entries:
            match = _TEMPORARY.match(entry)
            if match and match.group("target") in names:
                try:
                    os.unlink(os.path.join(folder, entry))
                    removed += 1
                except FileNotFoundError:
                    pass
    return removed


class Cluster:
    """The Dask client of a batch, on a local cluster or on a running scheduler."""

    def __init__(self, scheduler: Optional[str], workers: int, scratch: str, wait_workers: float, verbose: bool):
        import dask
        from distributed import Client, LocalCluster
        # Each submission looks for the source of the code that made it, for the dashboard's
        # list of computations, in a walk over every module loaded: none is wanted.
        dask.config.set({"distributed.diagnostics.computations.ignore-modules": [".*"]})
        self.cluster = None
        if scheduler:
            try:
                self.client = Client(scheduler, timeout=f"{wait_workers}s")
            except (OSError, TimeoutError) as e:
                raise UsageError(f"cannot reach the scheduler {scheduler}: {_first_line(e)}") from None
            try:
                self.client.wait_for_workers(1, timeout=wait_workers)
            except TimeoutError:
                self.client.close()
                raise UsageError(f"no worker joined the scheduler {scheduler} in {wait_workers:g} s "
                                 f"(--wait-workers)") from None
            print(f"zidovave batch: scheduler {scheduler}, dashboard {self.client.dashboard_link}, "
                  f"{len(self.client.scheduler_info()['workers'])} workers", file=sys.stderr)
            return
        # The local scheduler's HTTP server takes another port when 8787 is taken: no news either.
        warnings.filterwarnings("ignore", message="Port .* is already in use", category=UserWarning)
        # A worker holds only the task it runs: when a source kills it, no task queued behind
        # is blamed with it.
        dask.config.set({"distributed.scheduler.worker-saturation": 1.0})
        if "DASK_DISTRIBUTED__WORKER__MULTIPROCESSING_METHOD" not in os.environ:
            # Forked workers start at once; spawned ones import numpy and Dask again each.
            # Set for the whole run: the nannies start workers again after a worker dies.
            dask.config.set({"distributed.worker.multiprocessing-method": "fork"})
            os.register_at_fork(after_in_child=functools.partial(_in_forked_worker, verbose))
            _keep_freed_memory()
            # A worker tells the scheduler the machine's processor, which Python finds once
            # (running `uname -p`) under a lock that the scheduler's thread takes for each
            # worker that registers: a worker forked while it is held waits on it for ever.
            # Found here, before any fork, it is in every worker's copy and no lock is taken.
            platform.processor()
        # Started with its workers, the cluster waits for each nanny to tell that its worker
        # runs: a worker that took tasks before and died on one would leave its nanny starting
        # for ever, and the cluster's close waiting on it.
        self.cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                    dashboard_address=None, local_directory=scratch,
                                    silence_logs=logging.INFO if verbose else logging.CRITICAL)
        self.client = Client(self.cluster)

    def threads(self) -> int:
        return sum(self.client.nthreads().values())

    def close(self) -> None:
        self.client.close()
        if self.cluster is None:
            return
        try:
            self.cluster.close(timeout=CLOSE_WAIT_S)
        except TimeoutError:
            # A nanny whose worker died as it started can keep the close waiting for ever: the
            # workers left are ended, so that none outlives the batch.
            for child in multiprocessing.active_children():
                child.kill()
                child.join()


def _keep_freed_memory() -> None:
    """Lets this process, and the workers forked from it, keep the memory that one conversion
    frees for the next. Left to itself, malloc's thresholds in a worker are what they were in
    the batch as it forked, and where they were low each recording's buffers (about 2 MB) went
    back to the system and came again as fresh pages: 450 page faults a one-minute recording,
    which took half as long again to convert."""
    try:
        mallopt = ctypes.CDLL(None).mallopt
    except AttributeError:
        return  # a C library without it
    mallopt(_M_MMAP_THRESHOLD, MALLOC_MMAP_THRESHOLD)
    mallopt(_M_TRIM_THRESHOLD, MALLOC_TRIM_THRESHOLD)


def _in_forked_worker(verbose: bool) -> None:
    """In each forked local worker: the signals as a worker has them (its nanny ends it with
    SIGTERM), and unless -v no standard error: what Dask writes there as its workers start,
    die and close is no news to the operator (the rows tell what failed)."""
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    signal.signal(signal.SIGHUP, signal.SIG_DFL)
    if not verbose:
        quiet = os.open(os.devnull, os.O_WRONLY)
        os.dup2(quiet, 2)
        os.close(quiet)


def _first_line(e: BaseException) -> str:
    return (str(e) or type(e).__name__).splitlines()[0]


class Batch:
    """The tasks of one run on a cluster: lost tasks tried again source by source, sources that
    run over their time ended, every row logged as it comes. Results come in as the cluster
    gives them; a thread beside looks for sources over their time."""

    def __init__(self, cluster: Cluster, out_dir: str, settings: Settings, log: RowLog, rows: Dict[str, dict]):
        from distributed import as_completed
        self.client, self.out_dir, self.settings, self.log, self.rows = cluster.client, out_dir, settings, log, rows
        self.pending: Dict[object, List[Tuple[str, str]]] = {}  # future: its sources
        self.timed_out: Dict[object, dict] = {}  # cancelled future: the row of its source over time
        self.lock = threading.Lock()
        # The tasks as they end; their results are fetched beside each other (see outcome).
        self.completed = as_completed([])

    def submit(self, chunks: List[List[Tuple[str, str]]]) -> None:
        futures = self.client.map(process_many, [json.dumps(items) for items in chunks], out_dir=self.out_dir,
                                  settings=self.settings, pure=False)
        self.pending.update(zip(futures, chunks))
        self.completed.update(futures)

    def record(self, row: dict) -> None:
        self.rows[row["source"]] = row
        self.log.append(row)

    def run(self) -> None:
        stop = threading.Event()
        watch = threading.Thread(target=self._watch, args=(stop,), name="task-timeout", daemon=True)
        watch.start()
        try:
            with ThreadPoolExecutor(FETCH_THREADS, thread_name_prefix="results") as fetch:
                for ended in self.completed.batches():
                    outcomes = self.outcomes(ended, fetch)
                    with self.lock:
                        for future, (status, result) in zip(ended, outcomes):
                            self.finished(future, status, result)
        finally:
            stop.set()
            watch.join()

    def finished(self, future, status: str, result) -> None:
        if future in self.timed_out:
            self.record(self.timed_out.pop(future))
            return
        items = self.pending.pop(future, None)
        # Once its rows are in, the result is wanted no more: the scheduler does not run the
        # task again when the worker that holds it dies.
        future.release()
        if items is None:  # its sources went to the cluster again
            return
        if status == "finished" and isinstance(result, list):
            for row in result:
                self.record(row)
        elif status != "error":  # lost with its worker before its result came
            self.submit([items])
        elif len(items) > 1:  # which source killed the workers is not known: each is tried alone
            self.submit([[item] for item in items])
        else:
            from distributed.scheduler import KilledWorker
            if isinstance(result, KilledWorker):
                text = pool.died_text(result.allowed_failures + 1)
            else:
                text = f"{type(result).__name__}: {_first_line(result)}"
            self.record(failed_row(items[0], self.settings, text))

    def outcomes(self, ended: list, fetch: ThreadPoolExecutor) -> List[Tuple[str, object]]:
        """How the ended tasks went. The results of the finished ones come in one request (each
        request waits its turn in the loop that also runs the scheduler, so one for each task
        left the last tasks' rows waiting a tenth of a second); the rest, or all where that
        request fails or does not come within RESULT_WAIT_S, come each alone."""
        from distributed import CancelledError
        finished = [future for future in ended if future.status == "finished"]
        gathered = {}
        if finished:
            try:
                results = self.client.sync(self.client._gather, finished, callback_timeout=RESULT_WAIT_S)
                gathered = dict(zip(finished, results))
            except (Exception, CancelledError):
                pass
        rest = [future for future in ended if future not in gathered]
        alone = dict(zip(rest, fetch.map(self.outcome, rest)))
        return [("finished", gathered[future]) if future in gathered else alone[future] for future in ended]

    @staticmethod
    def outcome(future) -> Tuple[str, object]:
        """How an ended task went: "finished" with its rows, "error" with the exception that
        ended it (a task given up on is a row, not the end of the batch), or "lost". A result
        that does not come within RESULT_WAIT_S counts as lost: fetched from a worker that
        dies with it, it is computed again, and the client's fetch can wait for it for ever."""
        from distributed import CancelledError
        try:
            if future.status == "error":
                return "error", future.exception(timeout=RESULT_WAIT_S)
            if future.status == "finished":
                return "finished", future.result(timeout=RESULT_WAIT_S)
        except (TimeoutError, CancelledError):
            pass
        except Exception as e:  # its second run failed
            return "error", e
        return "lost", None

    def _watch(self, stop: threading.Event) -> None:
        while not stop.wait(WATCH_INTERVAL_S):
            try:
                late = self.client.run(overdue)
            except Exception:  # a worker that goes away meanwhile is asked again next time
                continue
            for worker, sources in late.items():
                with self.lock:
                    stuck = self.end_overdue(sources)
                if stuck:
                    try:
                        self.client.run(end_worker, workers=[worker], wait=False)
                    except Exception:  # gone meanwhile: its sources are sent again as it goes
                        pass

    def end_overdue(self, sources: List[Tuple[str, float]]) -> bool:
        """Sources over their time become error rows and the other sources of their tasks go to
        the cluster again; gives whether there were any (their worker is then ended, and its
        nanny starts it again)."""
        owner = {source: future for future, items in self.pending.items() for source, _ in items}
        stuck = False
        for source, allowed in sources:
            future = owner.get(source)
            if future is None:
                continue
            stuck = True
            items = self.pending.pop(future)
            rest = [item for item in items if item[0] != source]
            if rest:  # first, so that the results never run dry while the task is cancelled
                self.submit([rest])
            item = (source, dict(items)[source])
            self.timed_out[future] = failed_row(item, self.settings, pool.overdue_text(allowed))
            self.client.cancel([future])
        return stuck


def _skipped_rows(skipped: List[Tuple[str, str]], settings: Settings) -> List[dict]:
    return [new_row(path, settings, status="skipped", error=f"{path}: {kind}, not a recording file")
            for path, kind in skipped]


def run(sources: List[Tuple[str, str]], out_dir: str, settings: Settings, scheduler: Optional[str] = None,
        workers: Optional[int] = None, skipped: Iterable[Tuple[str, str]] = (), wait_workers: float = 30.0,
        verbose: bool = False, engine: str = "processes") -> Tuple[List[dict], int, int]:
    """Converts the sources; gives the manifest rows in source order, how many sources this
    run processed and how many rows it kept from the manifest as up to date. Without a
    scheduler, the engine is the batch's own worker processes or a local Dask cluster."""
    os.makedirs(out_dir, exist_ok=True)
    manifest = os.path.join(out_dir, MANIFEST)
    previous = read_manifest(manifest)
    rows: Dict[str, dict] = {}
    order: List[str] = []
    todo: List[Tuple[str, str]] = []
    taken: Dict[str, str] = {}
    kept = 0
    seen = set()
    for source, relative in sources:
        if source in seen:
            continue
        seen.add(source)
        order.append(source)
        name = _output_name(relative)
        if name in taken:
            rows[source] = new_row(source, settings, error=f"{source}: its output {name} is that of {taken[name]} too")
            continue
        taken[name] = source
        if up_to_date(previous.get(source), source, out_dir, settings):
            rows[source] = previous[source]
            kept += 1
        else:
            todo.append((source, relative))
    for row in _skipped_rows(list(skipped), settings):
        if row["source"] not in seen:
            seen.add(row["source"])
            order.append(row["source"])
            rows[row["source"]] = row
    write_manifest(manifest, rows.values())

    log = RowLog(manifest)
    try:
        if todo:
            workers = workers or os.cpu_count() or 1
            if scheduler is None and engine == "processes":
                _convert_here(todo, out_dir, settings, rows, log, workers, verbose)
            else:
                _convert_on_dask(todo, out_dir, settings, rows, log, scheduler, workers, wait_workers, verbose)
    finally:
        log.close()
        # Also after an interruption: what was done stays in the manifest for the rerun.
        ordered = [rows.get(source) or new_row(source, settings, error=f"{source}: {NOT_DONE}") for source in order]
        remove_leftovers(out_dir, [_output_name(relative) for _, relative in todo])
        write_manifest(manifest, ordered, log.lines)
    return ordered, len(todo), kept


def _convert_here(todo, out_dir, settings, rows, log, workers, verbose) -> None:
    """On worker processes forked from the batch, one source at a time each."""
    bar = ProgressLine(len(todo)) if sys.stderr.isatty() else None

    def record(row: dict) -> None:
        rows[row["source"]] = row
        log.append(row)
        if bar is not None:
            bar.done += 1

    _keep_freed_memory()
    work = functools.partial(process_item, out_dir=out_dir, settings=settings)
    here = pool.WorkerPool(min(workers, len(todo)), work, lambda item, row: record(row),
                           lambda item, text: record(failed_row(item, settings, text)), settings.timeout(None), verbose)
    here.run(todo, bar.show if bar is not None else None)
    if bar is not None:
        bar.close()


class ProgressLine:
    """A progress bar on standard error, as Dask's, drawn again ten times a second at the most."""

    def __init__(self, total: int):
        self.total, self.done = total, 0
        self.started = self.drawn = time.monotonic()

    def show(self, final: bool = False) -> None:
        now = time.monotonic()
        if now - self.drawn < 0.1 and not final:
            return
        self.drawn = now
        part = self.done / max(self.total, 1)
        filled = int(PROGRESS_WIDTH * part)
        sys.stderr.write(f"\r[{'#' * filled}{' ' * (PROGRESS_WIDTH - filled)}] | {100 * part:3.0f}% Completed | "
                         f"{now - self.started:4.1f}s")
        sys.stderr.flush()

    def close(self) -> None:
        self.show(final=True)
        sys.stderr.write("\n")


def _convert_on_dask(todo, out_dir, settings, rows, log, scheduler, workers, wait_workers, verbose) -> None:
    scratch = tempfile.TemporaryDirectory(prefix="zidovave-batch-")
    cluster = None
    try:
        cluster = Cluster(scheduler, workers, scratch.name, wait_workers, verbose)
        batch = Batch(cluster, out_dir, settings, log, rows)
        batch.submit(_chunks(todo, cluster.threads()))
        bar = _progress_thread(list(batch.pending), cluster.client.scheduler.address)
        batch.run()
        if bar is not None:
            bar.join(timeout=5)
    finally:
        try:
            if cluster is not None:
                cluster.close()
        finally:
            scratch.cleanup()


def _progress_thread(futures: list, address: str) -> Optional[threading.Thread]:
    if not sys.stderr.isatty() or not futures:
        return None
    from distributed.diagnostics.progressbar import TextProgressBar
    keys = [future.key for future in futures]

    def show() -> None:
        try:
            TextProgressBar(keys, scheduler=address, width=40)
        except Exception:  # the bar is a convenience: its failure is no failure of the batch
            pass

    thread = threading.Thread(target=show, name="progress", daemon=True)
    thread.start()
    return thread


def summary(rows: List[dict], processed: int, seconds: float, kept: int = 0) -> str:
    """Files, hours of audio, failures and throughput."""
    failures = sum(1 for row in rows if row.get("status") == "error")
    skipped = sum(1 for row in rows if row.get("status") == "skipped")
    audio_s = sum(row.get("duration_ms") or 0 for row in rows) / 1000
    seconds = max(seconds, 1e-6)
    return (f"{len(rows)} files, {audio_s / 3600:.2f} hours of audio, {failures} failed, {skipped} skipped, "
            f"{kept} up to date; {processed} processed in {seconds:.1f} s: {processed / seconds:.1f} files/s")


def failure_lines(rows: List[dict], manifest: str) -> List[str]:
    """The failed sources with their errors, the first few of them."""
    failed = [row for row in rows if row.get("status") == "error"]
    lines = [f"failed: {row.get('error') or row['source']}" for row in failed[:FAILURES_LISTED]]
    if len(failed) > FAILURES_LISTED:
        lines.append(f"... and {len(failed) - FAILURES_LISTED} more, see {manifest}")
    return lines


def _seconds(text: str) -> float:
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"{text}: not a positive number of seconds")
    return value


def _parse(argv: List[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="python3 -m zidovave batch", description=__doc__.split("\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="Exit status: 0 done, 1 some sources failed (or no recordings, or a "
                                            "full disk), 2 usage (or no cluster), 128 + N ended by signal N.")
    parser.add_argument("sources", nargs="+", metavar="SRC", help="a directory, a recording, or @LIST.txt")
    parser.add_argument("--out", required=True, metavar="DIR", help="where outputs and manifest.jsonl go")
    parser.add_argument("--codec", default="pcm16", choices=BATCH_CODECS, help="the outputs' codec (default pcm)")
    parser.add_argument("--rate", type=int, metavar="R", help="output rate in Hz (default: the recording's)")
    parser.add_argument("--channels", type=int, choices=(1, 2), metavar="C", help="1 or 2 (default: the recording's)")
    parser.add_argument("--denoise", action="store_true", help="clean the audio through a noise suppression channel")
    parser.add_argument("--index-only", action="store_true", help="write only the manifest: the archive's inventory")
    parser.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="join this Dask cluster")
    parser.add_argument("--workers", type=int, metavar="N", help="local worker processes (default: the cores)")
    parser.add_argument("--engine", choices=ENGINES,
                        help="without --scheduler: the batch's own worker processes (default), or a local Dask cluster")
    parser.add_argument("--task-timeout", type=_seconds, metavar="SEC",
                        help=f"time a source may take (default: {TIMEOUT_PER_AUDIO_S:g} times its duration, "
                             f"at least {MIN_TIMEOUT_S:g} s); after it, it is an error row")
    parser.add_argument("--wait-workers", type=_seconds, default=30.0, metavar="SEC",
                        help="with --scheduler, how long to wait for a worker (default 30)")
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="show Dask's logging, or each of the batch's own workers that ends on a source")
    args = parser.parse_args(argv)
    if args.rate is not None and not 1000 <= args.rate <= 192000:
        parser.error("--rate must be within 1000..192000")
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    if args.scheduler and args.engine == "processes":
        parser.error("--engine processes runs on this machine: it takes no --scheduler")
    return args


def _check_out(out: str) -> None:
    """--out is a directory the batch can write in, made when it is not there."""
    if os.path.lexists(out) and not os.path.isdir(out):
        raise UsageError(f"--out {out}: not a directory")
    try:
        os.makedirs(out, exist_ok=True)
    except OSError as e:
        raise UsageError(f"--out {out}: cannot create it: {e.strerror}") from None
    if not os.access(out, os.W_OK | os.X_OK):
        raise UsageError(f"--out {out}: not writable")
    try:  # access() passes for root, whom a read-only file system still refuses
        tempfile.TemporaryFile(dir=out).close()
    except OSError as e:
        raise UsageError(f"--out {out}: not writable: {e.strerror}") from None


def _on_signal(signum: int, frame) -> None:
    for other in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(other, signal.SIG_IGN)  # the clean-up runs to its end
    raise Interrupted(signum)


def _quiet_dask(verbose: bool) -> None:
    if not verbose:
        for name in ("distributed", "tornado", "asyncio"):
            logging.getLogger(name).setLevel(logging.CRITICAL)


def main(argv: List[str]) -> int:
    args = _parse(argv)
    settings = Settings(args.codec, args.rate, args.channels, args.denoise, args.index_only, args.task_timeout)
    started = time.perf_counter()
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _on_signal)
    signal.signal(signal.SIGINT, _on_signal)
    try:
        found = Sources(args.sources, args.out)
        if not found.found and not found.skipped:
            print("zidovave batch: no recordings found", file=sys.stderr)
            return 1
        if (args.scheduler or args.engine == "dask") and importlib.util.find_spec("distributed") is None:
            raise UsageError("--scheduler and --engine dask need Dask's distributed (python3-distributed)")
        out = os.path.abspath(args.out)
        _check_out(out)
        _quiet_dask(args.verbose)
        rows, processed, kept = run(found.found, out, settings, args.scheduler, args.workers, found.skipped,
                                    args.wait_workers, args.verbose, args.engine or "processes")
    except UsageError as e:
        print(f"zidovave batch: {e}", file=sys.stderr)
        return 2
    except Interrupted as e:
        print(f"zidovave batch: ended by {signal.Signals(e.signum).name}", file=sys.stderr)
        return 128 + e.signum
    except OSError as e:
        if e.errno in _FULL:
            print(f"zidovave batch: disk full ({e.filename or args.out})", file=sys.stderr)
        else:
            print(f"zidovave batch: {e.filename or args.out}: {e.strerror or e}", file=sys.stderr)
        return 1
    for line in failure_lines(rows, os.path.join(out, MANIFEST)):
        print(line, file=sys.stderr)
    print(summary(rows, processed, time.perf_counter() - started, kept))
    return 1 if any(row.get("status") == "error" for row in rows) else 0
