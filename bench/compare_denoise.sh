#!/usr/bin/env bash
# Noise suppression through the KtDenoise exports against speexdsp's
# preprocessor called directly on the same frames, in one run of
# bench_denoise; prints each shape's real-time factors and the overhead.
# Usage: bench/compare_denoise.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bench/bench_denoise" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out/denoise.json" --benchmark_out_format=json >/dev/null
python3 - "$out/denoise.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
for shape in ("8k8bit", "16k16bit"):
    ours = runs["BM_DenoiseExports_" + shape]
    base = runs["BM_DenoisePreprocessor_" + shape]
    overhead = ours["cpu_time"] / base["cpu_time"] - 1
    print(f"{shape:9} exports rtf {ours['rtf']:.6f}  preprocessor rtf {base['rtf']:.6f}  overhead {overhead * 100:+.2f} %")
PY
