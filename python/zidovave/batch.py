"""python3 -m zidovave batch: whole archives of recordings converted on Dask.

Walks the sources (directories, files, or @list.txt files of paths, one a
line), converts each recording into --out under its relative path (a WAV
file, as `zidovave encode` writes it), and writes --out/manifest.jsonl: one
JSON object a source with its path, size and modification time, format,
duration, start time, whether it holds a KTTZ record, the output's path
and size, the status ("ok", "indexed" or "error"), the error and the
seconds taken. --index-only writes only the manifest.

Without --scheduler the work runs on a local cluster of --workers worker
processes (default: the cores); with --scheduler tcp://HOST:PORT it joins a
running cluster (`dask scheduler`, `dask worker` on machines that share the
file system and have this package installed).

Outputs are written under a temporary name and renamed, so a killed worker
leaves nothing half-written (Dask runs its task again elsewhere, and the
batch removes what it left); each output takes its source's modification
time. A source that fails is an "error" row; the
exit status is then 1. A rerun skips every source whose row, source and
output still match (size and modification time), so an interrupted batch
resumes where it stopped.
"""

import argparse
import functools
import json
import os
import re
import sys
import tempfile
import threading
import time
from typing import Dict, Iterable, List, Optional, Tuple

MANIFEST = "manifest.jsonl"
#: File name endings taken when walking directories (named files and list entries are taken as they are).
AUDIO_SUFFIXES = (".wav", ".mp3", ".mp2", ".mp1", ".mpa", ".mpga")
BATCH_CODECS = ("pcm16", "alaw", "ulaw", "ima", "msadpcm", "g726-16", "g726-24", "g726-32", "g726-40", "aac")
# Sources in one task at the most, and the tasks wanted for each worker thread.
MAX_TASK_FILES = 16
TASKS_PER_THREAD = 8
# What the library's output files leave beside their target while they are written.
_TEMPORARY = re.compile(r"^\.(?P<target>.+)\.[A-Za-z0-9]{6}$")


def _output_name(relative: str) -> str:
    return relative if relative.lower().endswith(".wav") else relative + ".wav"


def _walk_directory(top: str, skip: str) -> Iterable[Tuple[str, str]]:
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and os.path.abspath(os.path.join(folder, d)) != skip)
        for name in sorted(files):
            if not name.startswith(".") and name.lower().endswith(AUDIO_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.abspath(path), os.path.relpath(path, top)


def walk(sources: Iterable[str], out_dir: str) -> List[Tuple[str, str]]:
    """(absolute source path, relative output path) for every recording of the sources."""
    found: List[Tuple[str, str]] = []
    skip = os.path.abspath(out_dir)

    def add(source: str, base: Optional[str]) -> None:
        path = source if base is None or os.path.isabs(source) else os.path.join(base, source)
        if source.startswith("@"):
            listing = source[1:] if base is None else os.path.join(base, source[1:])
            with open(listing, encoding="utf-8") as lines:
                for line in lines:
                    entry = line.strip()
                    if entry and not entry.startswith("#"):
                        add(entry, os.path.dirname(os.path.abspath(listing)))
        elif os.path.isdir(path):
            found.extend(_walk_directory(path, skip))
        else:
            relative = os.path.normpath(source) if base is not None and not os.path.isabs(source) else ""
            if not relative or relative.startswith(os.pardir):  # outputs stay inside the output folder
                relative = os.path.basename(source)
            found.append((os.path.abspath(path), relative))

    for source in sources:
        add(source, None)
    return found


class Settings:
    """What a batch makes of each source; the same settings give the same outputs."""

    def __init__(self, codec: str = "pcm16", rate: Optional[int] = None, channels: Optional[int] = None,
                 denoise: bool = False, index_only: bool = False):
        self.codec, self.rate, self.channels, self.denoise, self.index_only = codec, rate, channels, denoise, index_only

    def key(self) -> str:
        if self.index_only:
            return "index"
        return f"{self.codec} rate={self.rate or 'own'} channels={self.channels or 'own'}" + (" denoise" if self.denoise else "")


@functools.lru_cache(maxsize=8)
def _converter(codec: str, rate: int, channels: int, denoise: bool):
    from . import _zidovave
    return _zidovave._Converter(codec, rate, channels, denoise, 0)


def _describe(source: str, row: dict) -> None:
    import zidovave
    with zidovave.open(source) as recording:
        fmt = recording.source_format
        row["format"] = None if fmt is None else fmt._asdict()
        row["duration_ms"] = recording.duration_ms
        start = recording.start_time
        row["start_time"] = None if start is None else start.isoformat(timespec="milliseconds")
        row["kttz"] = recording.kttz is not None


def process(source: str, relative: str, out_dir: str, settings: Settings) -> dict:
    """One source: its manifest row, after converting it unless the settings say index only.
    Runs on the workers; never raises for a bad source."""
    import zidovave
    started = time.perf_counter()
    output = None if settings.index_only else _output_name(relative)
    row = {"source": source, "size": None, "mtime": None, "format": None, "duration_ms": None, "start_time": None,
           "kttz": False, "output": output, "output_size": None, "output_mtime": None, "status": "error",
           "error": None, "settings": settings.key(), "seconds": 0.0}
    try:
        stat = os.stat(source)
        row["size"], row["mtime"] = stat.st_size, stat.st_mtime
        _describe(source, row)
        if output is None:
            row["status"] = "indexed"
        else:
            target = os.path.join(out_dir, output)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            _converter(settings.codec, settings.rate or 0, settings.channels or 0, settings.denoise).convert(source, target)
            # The output takes the source's times: a task that Dask runs twice leaves the same file and stats.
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


def process_many(items: List[Tuple[str, str]], out_dir: str, settings: Settings) -> List[dict]:
    """The rows of several sources: one task of the batch."""
    return [process(source, relative, out_dir, settings) for source, relative in items]


def _chunks(todo: List[Tuple[str, str]], threads: int) -> List[List[Tuple[str, str]]]:
    # Small recordings go several to a task, so that Dask's own cost per task stays small
    # beside the work, while every worker thread still gets many tasks to balance the load.
    size = max(1, min(MAX_TASK_FILES, len(todo) // (max(threads, 1) * TASKS_PER_THREAD)))
    return [todo[at:at + size] for at in range(0, len(todo), size)]


def read_manifest(path: str) -> Dict[str, dict]:
    """The last row of each source in a manifest; lines cut short by an interrupted batch are passed over."""
    rows: Dict[str, dict] = {}
    try:
        with open(path, encoding="utf-8") as lines:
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


def write_manifest(path: str, rows: Iterable[dict]) -> None:
    """Writes the manifest under a temporary name and renames it."""
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        for row in rows:
            out.write(json.dumps(row) + "\n")
    os.replace(temporary, path)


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


def _start_client(scheduler: Optional[str], workers: int, scratch: str):
    import logging
    from distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler, timeout="30s"), None
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=logging.CRITICAL, local_directory=scratch)
    return Client(cluster), cluster


def _progress_thread(keys: List[str], address: str) -> Optional[threading.Thread]:
    if not sys.stderr.isatty() or not keys:
        return None
    from distributed.diagnostics.progressbar import TextProgressBar

    def show() -> None:
        try:
            TextProgressBar(keys, scheduler=address, width=40)
        except Exception:  # the bar is a convenience: its failure is no failure of the batch
            pass

    thread = threading.Thread(target=show, name="progress", daemon=True)
    thread.start()
    return thread


def run(sources: List[Tuple[str, str]], out_dir: str, settings: Settings, scheduler: Optional[str] = None,
        workers: Optional[int] = None) -> Tuple[List[dict], int]:
    """Converts the sources; gives the manifest rows in source order and how many were done in this run."""
    from distributed import as_completed
    os.makedirs(out_dir, exist_ok=True)
    manifest = os.path.join(out_dir, MANIFEST)
    previous = read_manifest(manifest)
    rows: Dict[str, dict] = {}
    todo: List[Tuple[str, str]] = []
    taken: Dict[str, str] = {}
    seen = set()
    for source, relative in sources:
        if source in seen:
            continue
        seen.add(source)
        name = _output_name(relative)
        if name in taken:
            rows[source] = {"source": source, "output": None, "status": "error", "settings": settings.key(),
                            "error": f"{source}: its output {name} is that of {taken[name]} too", "seconds": 0.0}
            continue
        taken[name] = source
        if up_to_date(previous.get(source), source, out_dir, settings):
            rows[source] = previous[source]
        else:
            todo.append((source, relative))
    write_manifest(manifest, rows.values())

    if todo:
        scratch = tempfile.TemporaryDirectory(prefix="zidovave-batch-")
        client, cluster = _start_client(scheduler, workers or os.cpu_count() or 1, scratch.name)
        try:
            chunks = _chunks(todo, sum(client.nthreads().values()))
            futures = client.map(process_many, chunks, out_dir=out_dir, settings=settings, pure=False)
            owner = {future.key: chunk for future, chunk in zip(futures, chunks)}
            bar = _progress_thread(list(owner), client.scheduler.address)
            completed = as_completed(futures, with_results=True)
            del futures
            with open(manifest, "a", encoding="utf-8") as log:
                for future, result in completed:
                    if isinstance(result, BaseException):  # the task itself was lost (its workers died too often)
                        result = [{"source": source, "output": None, "status": "error", "settings": settings.key(),
                                   "error": f"{source}: {type(result).__name__}: {result}", "seconds": 0.0}
                                  for source, _ in owner[future.key]]
                    # Once its rows are in, the result is wanted no more: the scheduler does not
                    # run the task again when the worker that holds it dies.
                    future.release()
                    for row in result:
                        rows[row["source"]] = row
                        log.write(json.dumps(row) + "\n")
                    log.flush()
            if bar is not None:
                bar.join(timeout=5)
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
            scratch.cleanup()
    ordered = [rows[s] for s, _ in sources if s in rows]
    ordered = list({row["source"]: row for row in ordered}.values())
    remove_leftovers(out_dir, [row["output"] for row in ordered if row.get("output")])
    write_manifest(manifest, ordered)
    return ordered, len(todo)


def summary(rows: List[dict], processed: int, seconds: float) -> str:
    """Files, hours of audio, failures and throughput."""
    failures = sum(1 for row in rows if row.get("status") == "error")
    audio_s = sum(row.get("duration_ms") or 0 for row in rows) / 1000
    seconds = max(seconds, 1e-6)
    return (f"{len(rows)} files, {audio_s / 3600:.2f} hours of audio, {failures} failed, "
            f"{len(rows) - processed} up to date; {processed} processed in {seconds:.1f} s: "
            f"{processed / seconds:.1f} files/s")


def _parse(argv: List[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="python3 -m zidovave batch", description=__doc__.split("\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="Exit status: 0 done, 1 some sources failed, 2 usage.")
    parser.add_argument("sources", nargs="+", metavar="SRC", help="a directory, a recording, or @LIST.txt")
    parser.add_argument("--out", required=True, metavar="DIR", help="where outputs and manifest.jsonl go")
    parser.add_argument("--codec", default="pcm16", choices=BATCH_CODECS, help="the outputs' codec (default pcm16)")
    parser.add_argument("--rate", type=int, metavar="R", help="output rate in Hz (default: the recording's)")
    parser.add_argument("--channels", type=int, choices=(1, 2), metavar="C", help="1 or 2 (default: the recording's)")
    parser.add_argument("--denoise", action="store_true", help="clean the audio through a noise suppression channel")
    parser.add_argument("--index-only", action="store_true", help="write only the manifest: the archive's inventory")
    parser.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="join this Dask cluster")
    parser.add_argument("--workers", type=int, metavar="N", help="local worker processes (default: the cores)")
    args = parser.parse_args(argv)
    if args.rate is not None and not 1000 <= args.rate <= 192000:
        parser.error("--rate must be within 1000..192000")
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    return args


def main(argv: List[str]) -> int:
    args = _parse(argv)
    settings = Settings(args.codec, args.rate, args.channels, args.denoise, args.index_only)
    started = time.perf_counter()
    try:
        sources = walk(args.sources, args.out)
    except OSError as e:
        print(f"zidovave batch: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    rows, converted = run(sources, os.path.abspath(args.out), settings, args.scheduler, args.workers)
    print(summary(rows, converted, time.perf_counter() - started))
    return 1 if any(row.get("status") == "error" for row in rows) else 0
