#!/usr/bin/env bash
# AMR decoding: COrnAMR against a bare loop over the opencore-amr decoder on
# the same frames, in one run of bench_amr. Prints frames per second (median
# of the repetitions) and the ratio codec / bare decoder for each band.
# usage: bench/compare_amr.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/bench_amr" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$work/amr.json" --benchmark_out_format=json >/dev/null

python3 - "$work/amr.json" <<'PY'
import json, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rates[b["run_name"]] = b["items_per_second"]
for band in ("nb_12k2", "wb_23k85"):
    ours, bare = rates[f"BM_OrnAMR/{band}"], rates[f"BM_BareDecoder/{band}"]
    print(f"{band:9s} COrnAMR {ours:9.0f} frames/s  bare decoder {bare:9.0f} frames/s  ratio {ours / bare:.3f}")
PY
