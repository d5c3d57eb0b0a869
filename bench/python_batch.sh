#!/usr/bin/env bash
# `python3 -m zidovave batch` over FILES (default 1000) one-minute IMA ADPCM
# recordings (8000 Hz mono, in 10 folders), each converted to a 16-bit PCM
# WAV file, on 1, 2, 4 and 8 worker processes (and as many as the machine has
# cores, where that is more) of the batch's own and of a local Dask cluster
# (--engine dask), beside the same conversion as `xargs -P N` of `sox` at the
# same N, as a shell loop of `zidovave decode` and as `xargs -P 4` of
# `zidovave decode`, all in one run. Each figure is the wall time of the whole
# command (the batch's includes its imports, starting and ending its workers
# and writing the manifest), files per second and the efficiency
# T(1) / (N * T(N)). Each batch and sox figure is the best of ROUNDS runs
# (default 2), the three taken in turn; every run starts into an empty output
# folder once the outputs of the run before are written out (sync), so that no
# run pays for another's.
# usage: bench/python_batch.sh BUILD_DIR [FILES] [ROUNDS]
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [FILES] [ROUNDS]}" && pwd)
files=${2:-1000}
rounds=${3:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$build/tools/zidovave
python=/usr/bin/python3
export PYTHONPATH=$build/python
# Byte-compiled once, as a first run leaves an installed package: compiling the batch's
# modules again at each start would add 0.03 s to each run.
"$python" -m compileall -q "$build/python" > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

R="-t raw -r 8000 -e signed-integer -b 16 -c 1"
sample=$root/tools/sample/speech_8k.raw
for _ in $(seq 10); do cat "$sample"; done > "$work/long.raw"
sox $R "$work/long.raw" "$work/minute.wav" trim 0 60
"$tool" encode -q "$work/minute.wav" -o "$work/minute_ima.wav" --codec ima
for i in $(seq "$files"); do
  folder=$work/src/folder$((i % 10))
  mkdir -p "$folder"
  cp "$work/minute_ima.wav" "$folder/call$i.wav"
done
find "$work/src" -name '*.wav' | sort > "$work/list.txt"

printf '%s one-minute IMA ADPCM recordings to 16-bit PCM WAV, %s cores, best of %s\n\n' "$files" "$(nproc)" "$rounds"
printf '%-34s %9s %9s %10s\n' "job" "seconds" "files/s" "efficiency"
# timed COMMAND...: its wall time in $seconds.
seconds=
timed() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  sync
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
}
# report NAME N SECONDS ONE: ONE is the job's time at N = 1 (empty for the first).
report() {
  awk -v n="$1" -v w="$2" -v t="$3" -v one="${4:-$3}" -v f="$files" \
    'BEGIN { printf "%-34s %9.2f %9.1f %10.2f\n", n, t, f / t, one / (w * t) }'
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

export OUT=$work/out TOOL=$tool
counts="1 2 4 8"
[ "$(nproc)" -gt 8 ] && counts="$counts $(nproc)"
for workers in $counts; do
  batch_best= dask_best= sox_best=
  for _ in $(seq "$rounds"); do
    timed "$python" -m zidovave batch "$work/src" --out "$work/out" --workers "$workers"
    batch_best=$(best "$batch_best" "$seconds")
    timed "$python" -m zidovave batch "$work/src" --out "$work/out" --workers "$workers" --engine dask
    dask_best=$(best "$dask_best" "$seconds")
    timed xargs -a "$work/list.txt" -P "$workers" -n 1 sh -c 'sox "$0" -e signed-integer -b 16 "$OUT/${0##*/}"'
    sox_best=$(best "$sox_best" "$seconds")
  done
  report "batch, $workers worker(s)" "$workers" "$batch_best" "${batch_one:-}"
  report "batch --engine dask, $workers" "$workers" "$dask_best" "${dask_one:-}"
  report "xargs -P $workers sox" "$workers" "$sox_best" "${sox_one:-}"
  batch_one=${batch_one:-$batch_best}
  dask_one=${dask_one:-$dask_best}
  sox_one=${sox_one:-$sox_best}
done
"$python" -m zidovave batch "$work/src" --out "$work/out" --workers 4 > /dev/null
cp "$work/out/folder1/call1.wav" "$work/batch_call1.wav"
decode_loop() { while read -r f; do "$tool" decode -q "$f" -o "$work/out/${f##*/}"; done < "$work/list.txt"; }
timed decode_loop
report "loop of zidovave decode" 1 "$seconds"
cmp "$work/batch_call1.wav" "$work/out/call1.wav"
timed xargs -a "$work/list.txt" -P 4 -n 1 sh -c '"$TOOL" decode -q "$0" -o "$OUT/${0##*/}"'
report "xargs -P 4 zidovave decode" 1 "$seconds"
