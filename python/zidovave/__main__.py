"""python3 -m zidovave COMMAND: batch (see `python3 -m zidovave batch --help`)."""

import os
import sys

USAGE = "usage: python3 -m zidovave batch SRC... --out DIR [options]  (batch --help tells more)"


def main(argv) -> int:
    if not argv or argv[0] in ("-h", "--help"):
        print(USAGE)
        return 0 if argv else 2
    if argv[0] != "batch":
        print(f"zidovave: unknown command '{argv[0]}'\n{USAGE}", file=sys.stderr)
        return 2
    from .batch import main as batch
    return batch(argv[1:])


if __name__ == "__main__":
    status = main(sys.argv[1:])
    # All is closed and written by now: the interpreter's teardown of Dask's modules and
    # threads would only add a tenth of a second to every batch.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
