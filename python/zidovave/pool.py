"""The batch's own worker processes, forked from it on this machine: the engine of a batch
that joins no Dask cluster. A fork takes a millisecond or two and the workers have the
batch's modules already; Dask's import and local cluster take half a second before the
first recording, almost half of a batch of a thousand one-minute recordings on four
workers.

Each worker is on one source at a time with the next one sent ahead, so that it never
waits for the batch between two. A worker that dies is forked again and its source tried
again, up to ALLOWED_FAILURES times; a worker on a source over its time is killed. A
source given up on either way is a failure of its own, and the pool goes on.
"""

import multiprocessing
import os
import signal
import sys
import time
from collections import deque
from multiprocessing.connection import Connection, wait
from typing import Callable, Deque, Dict, List, Optional, Tuple

Item = Tuple[str, str]  # a source and its relative output path
#: A source that has killed this many workers is tried no more (as Dask's allowed-failures).
ALLOWED_FAILURES = 3
# Sources a worker holds besides the one it is on.
AHEAD = 1
# How long the workers may take to end once told, before they are killed.
CLOSE_WAIT_S = 5.0

# In a worker: its connection to the batch.
_batch: Optional[Connection] = None


def died_text(times: int) -> str:
    return f"its worker died {times} times on this source"


def overdue_text(allowed: float) -> str:
    return f"took longer than {allowed:g} s (--task-timeout)"


def allow(seconds: float) -> None:
    """In a worker of a pool: tells the batch how long the source it is on may take. Elsewhere nothing."""
    if _batch is not None:
        _batch.send(("allow", seconds))


def _serve(connection: Connection, work: Callable[[Item], object]) -> None:
    """A worker's life: sources in, results out, until told to stop or the batch is gone."""
    global _batch
    _batch = connection
    while True:
        try:
            item = connection.recv()
        except EOFError:
            return
        if item is None:
            return
        try:
            answer = ("done", work(item))
        except Exception as e:
            answer = ("failed", f"{type(e).__name__}: {e}")
        connection.send(answer)


class _Worker:
    """One worker process as the batch sees it: its sources in order, the first one the one it is on."""

    def __init__(self, pid: int, connection: Connection, allowed: float):
        self.pid, self.connection = pid, connection
        self.ended = os.pidfd_open(pid)  # readable once the process has ended
        self.items: Deque[Item] = deque()
        self.started = time.monotonic()
        self.allowed = allowed

    def reap(self) -> int:
        """Waits for the ended process; gives its wait status."""
        _, status = os.waitpid(self.pid, 0)
        self.connection.close()
        os.close(self.ended)
        return status


class WorkerPool:
    """Up to `size` worker processes running `work` on items; results reach `done`, and sources
    given up on reach `failed` with the reason."""

    def __init__(self, size: int, work: Callable[[Item], object], done: Callable[[Item, object], None],
                 failed: Callable[[Item, str], None], allowed: float, verbose: bool = False):
        self.size, self.work, self.done, self.failed = size, work, done, failed
        self.allowed, self.verbose = allowed, verbose  # time a source may take until its worker tells
        self.workers: List[_Worker] = []
        self.todo: Deque[Item] = deque()
        self.deaths: Dict[Item, int] = {}

    def run(self, items: List[Item], progress: Optional[Callable[[], None]] = None) -> None:
        """Runs every item; the workers are ended on the way out, also when interrupted."""
        self.todo.extend(items)
        finished = False
        try:
            while self.todo or any(worker.items for worker in self.workers):
                # One fork a round: the workers already there are served between two.
                starting = self._start_worker()
                for worker in self.workers:
                    self._feed(worker)
                ready = wait([w.connection for w in self.workers] + [w.ended for w in self.workers],
                             0 if starting else self._until_overdue())
                for worker in list(self.workers):
                    if worker.connection in ready:
                        self._answers(worker)
                    if worker.ended in ready:
                        self._lost(worker)
                self._end_overdue()
                if progress is not None:
                    progress()
            finished = True
        finally:
            self._end(finished)

    def _start_worker(self) -> bool:
        """Forks a worker where the pool is short of one and there are sources; gives whether it did."""
        if not self.todo or len(self.workers) >= self.size:
            return False
        ours, theirs = multiprocessing.Pipe()
        pid = os.fork()
        if pid == 0:
            self._in_worker(theirs, ours)
        theirs.close()
        self.workers.append(_Worker(pid, ours, self.allowed))
        return True

    def _in_worker(self, connection: Connection, batch_end: Connection) -> None:
        """The forked worker: the signals as a worker has them (SIGINT is the batch's to handle), none
        of the batch's ends of the connections (so that when the batch ends, even by SIGKILL, its
        connection ends and so does it), and then its life."""
        code = 1
        try:
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            signal.signal(signal.SIGHUP, signal.SIG_DFL)
            batch_end.close()
            for worker in self.workers:
                worker.connection.close()
                os.close(worker.ended)
            _serve(connection, self.work)
            code = 0
        finally:
            os._exit(code)  # nothing of the batch's is run or flushed twice

    def _feed(self, worker: _Worker) -> None:
        while self.todo and len(worker.items) <= AHEAD:
            if not worker.items:
                worker.started, worker.allowed = time.monotonic(), self.allowed
            item = self.todo.popleft()
            worker.items.append(item)
            try:
                worker.connection.send(item)
            except OSError:  # it is ending: its sources go back when it has
                return

    def _answers(self, worker: _Worker) -> None:
        try:
            while worker.items and worker.connection.poll():
                kind, value = worker.connection.recv()
                if kind == "allow":
                    worker.allowed = value
                    continue
                item = worker.items.popleft()
                worker.started, worker.allowed = time.monotonic(), self.allowed
                if kind == "done":
                    self.done(item, value)
                else:
                    self.failed(item, value)
        except (EOFError, OSError):
            pass  # it has ended: its process's end tells the rest

    def _lost(self, worker: _Worker, overdue: Optional[Tuple[Item, str]] = None) -> None:
        """A worker that ended: what it answered is taken, the source it was on is tried again (or
        given up on, or failed as overdue) and those it held go back in front."""
        self._answers(worker)
        status = worker.reap()
        self.workers.remove(worker)
        if not worker.items:
            return
        item = worker.items[0]
        if self.verbose:
            print(f"zidovave batch: worker {worker.pid} ended ({_wait_status(status)}) on {item[0]}", file=sys.stderr)
        if overdue is not None:
            if overdue[0] == item:  # and not answered in the meantime
                worker.items.popleft()
                self.failed(*overdue)
            self.todo.extendleft(reversed(worker.items))
            return
        worker.items.popleft()
        self.todo.extendleft(reversed(worker.items))
        self.deaths[item] = self.deaths.get(item, 0) + 1
        if self.deaths[item] > ALLOWED_FAILURES:
            self.failed(item, died_text(self.deaths[item]))
        else:
            self.todo.appendleft(item)

    def _until_overdue(self) -> Optional[float]:
        """Seconds until the first source runs over its time; None with no source running."""
        ends = [w.started + w.allowed for w in self.workers if w.items]
        return max(0.0, min(ends) - time.monotonic()) if ends else None

    def _end_overdue(self) -> None:
        now = time.monotonic()
        for worker in list(self.workers):
            if worker.items and now - worker.started > worker.allowed:
                overdue = (worker.items[0], overdue_text(worker.allowed))
                _signal(worker.pid, signal.SIGKILL)
                self._lost(worker, overdue)

    def _end(self, finished: bool) -> None:
        """Ends the workers: told to when all is done, else with SIGTERM as a signal would; killed
        when they take longer than CLOSE_WAIT_S. All are reaped."""
        for worker in self.workers:
            if finished:
                try:
                    worker.connection.send(None)
                except OSError:
                    pass
            else:
                _signal(worker.pid, signal.SIGTERM)
        deadline = time.monotonic() + CLOSE_WAIT_S
        for worker in self.workers:
            if not wait([worker.ended], max(0.0, deadline - time.monotonic())):
                _signal(worker.pid, signal.SIGKILL)
            worker.reap()
        self.workers.clear()


def _signal(pid: int, signum: int) -> None:
    try:
        os.kill(pid, signum)
    except ProcessLookupError:
        pass


def _wait_status(status: int) -> str:
    if os.WIFSIGNALED(status):
        return signal.Signals(os.WTERMSIG(status)).name
    return f"exit status {os.waitstatus_to_exitcode(status)}"
