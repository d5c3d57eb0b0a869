#!/usr/bin/env python3
"""Compares the output files of two folders (Linux, Windows) of the same
calls. A file matches when the bytes are equal; with --near PATTERN a file
whose name matches may instead differ in 16-bit samples by at most 1, in at
most 1 of every 1000 (the rate converter's float filter design follows each
system's libm), at the same length. Prints one line per file; exit status 1
when a file is missing or differs otherwise.

    compare_outputs.py LINUX_DIR WINDOWS_DIR [--near PATTERN]... [--min-files N]
"""
import argparse
import array
import fnmatch
import os
import sys


def sample_differences(a, b):
    x = array.array("h", a[: len(a) // 2 * 2])
    y = array.array("h", b[: len(b) // 2 * 2])
    diffs = [abs(p - q) for p, q in zip(x, y) if p != q]
    return len(x), len(diffs), max(diffs, default=0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("--near", action="append", default=[])
    parser.add_argument("--min-files", type=int, default=1)
    args = parser.parse_args()
    names = sorted(os.listdir(args.linux))
    failed = 0
    identical = near = 0
    for name in names:
        a = open(os.path.join(args.linux, name), "rb").read()
        path = os.path.join(args.windows, name)
        if not os.path.exists(path):
            print(f"MISSING  {name}")
            failed += 1
            continue
        b = open(path, "rb").read()
        if a == b:
            identical += 1
            print(f"same     {name} ({len(a)} bytes)")
            continue
        samples, count, largest = sample_differences(a, b)
        allowed = any(fnmatch.fnmatch(name, p) for p in args.near)
        if allowed and len(a) == len(b) and largest <= 1 and count * 1000 <= samples:
            near += 1
            print(f"within 1 {name}: {count} of {samples} samples")
        else:
            failed += 1
            print(f"DIFFERS  {name}: {len(a)} / {len(b)} bytes, {count} of {samples} samples, largest {largest}")
    print(f"{len(names)} files: {identical} identical, {near} within 1, {failed} failed")
    if len(names) < args.min_files:
        print(f"expected at least {args.min_files} files")
        failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
