#!/usr/bin/env bash
# Runs one libFuzzer target of a `make fuzz` tree on its corpus
# (fuzz/corpus/<name>, new inputs added there) for a time.
# Every run caps the process at 512 MB of resident memory and 512 MB in one
# allocation, so an input that makes the readers or decoders allocate in
# proportion to a header field is a finding, not a slow run. AddressSanitizer
# keeps freed memory in quarantine (256 MB by default), which counts as
# resident: 32 MB of it leaves the limit to what the inputs make.
#
# usage: scripts/fuzz-run.sh BUILD_DIR TARGET [SECONDS] [libFuzzer options...]
#   e.g. scripts/fuzz-run.sh build/fuzz fuzz_wav_oracle 1800 -fork=2
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR TARGET [SECONDS]}
target=${2:?usage: $0 BUILD_DIR TARGET [SECONDS]}
seconds=${3:-60}
shift $(($# < 3 ? $# : 3))
root=$(cd "$(dirname "$0")/.." && pwd)
dict=()
case "$target" in
  fuzz_wav_*) dict=(-dict="$root/fuzz/wav.dict") ;;
  fuzz_mpa_context) dict=(-dict="$root/fuzz/fuzz_mpa_context.dict") ;;
esac

export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
exec "$build/fuzz/$target" "$root/fuzz/corpus/$target" -rss_limit_mb=512 -malloc_limit_mb=512 \
  -max_total_time="$seconds" "${dict[@]}" "$@"
