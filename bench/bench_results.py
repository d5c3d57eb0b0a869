"""What the comparison scripts share: the best of a benchmark program's
repetitions, and a peer command timed as a whole."""
import json
import subprocess
import time


def best_runs(path):
    """Per benchmark of a Google Benchmark JSON file: the highest samples/s
    and the lowest real time per pass (in the file's time unit)."""
    rates, times = {}, {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"]
            rates[name] = max(rates.get(name, 0), b["samples/s"])
            times[name] = min(times.get(name, b["real_time"]), b["real_time"])
    return rates, times


def best_of_3(cmd):
    """Seconds of the fastest of three runs of a command, its output dropped."""
    best = None
    for _ in range(3):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    return best
