#!/usr/bin/env bash
# The zidovave tool against sox and ffmpeg as whole processes on the same
# hour of 8000 Hz speech (tools/sample/speech_8k.raw repeated 600 times),
# timed side by side with hyperfine in one run:
#   decode  a WAV of each format to PCM:  zidovave decode IN -o OUT.wav,
#           sox IN -t raw OUT, ffmpeg -i IN -f s16le OUT
#   encode  the PCM hour with each codec: zidovave encode --codec X,
#           sox -e ENCODING, ffmpeg -c:a ENCODER
# G.726 and AAC have no sox coder; ffmpeg reads and writes them as bare
# streams (g726le, ADTS) of the same data. Prints mean seconds and
# peer / ours (above 1: ours is faster), then the tool's peak memory on the
# hour beside a six-second file.
# usage: bench/compare_tool.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$build/tools/zidovave
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v hyperfine >/dev/null || { echo "compare_tool: hyperfine is missing (scripts/install-deps.sh)"; exit 1; }

sample=$root/tools/sample/speech_8k.raw
for _ in $(seq 600); do cat "$sample"; done > "$work/hour.raw"
sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$work/hour.raw" "$work/hour.wav"
sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$sample" "$work/short.wav"
for codec in alaw ulaw ima msadpcm g726-32 aac; do
  "$tool" encode "$work/hour.wav" -o "$work/hour_$codec.wav" --codec "$codec" -q
done
"$tool" encode "$work/hour.wav" -o "$work/hour.g726" --codec g726-32 --raw -q
"$tool" encode "$work/hour.wav" -o "$work/hour.aac" --codec aac --adts -q

ff=(ffmpeg -nostdin -loglevel error -y)
jobs=()
# name | runs | ours | sox (or -) | ffmpeg
add() { jobs+=("$1|$2|$3|$4|$5"); }
add "decode pcm" 5 "$tool decode $work/hour.wav -o $work/o.wav -q" \
    "sox $work/hour.wav -t raw $work/s.raw" "${ff[*]} -i $work/hour.wav -f s16le $work/f.raw"
for codec in alaw ulaw ima msadpcm; do
  add "decode $codec" 5 "$tool decode $work/hour_$codec.wav -o $work/o.wav -q" \
      "sox $work/hour_$codec.wav -t raw $work/s.raw" "${ff[*]} -i $work/hour_$codec.wav -f s16le $work/f.raw"
done
add "decode g726-32" 5 "$tool decode $work/hour_g726-32.wav -o $work/o.wav -q" - \
    "${ff[*]} -f g726le -ar 8000 -code_size 4 -i $work/hour.g726 -f s16le $work/f.raw"
add "decode aac" 3 "$tool decode $work/hour_aac.wav -o $work/o.wav -q" - \
    "${ff[*]} -i $work/hour.aac -f s16le $work/f.raw"
add "encode alaw" 5 "$tool encode $work/hour.wav -o $work/o.wav --codec alaw -q" \
    "sox $work/hour.wav -e a-law $work/s.wav" "${ff[*]} -i $work/hour.wav -c:a pcm_alaw $work/f.wav"
add "encode ulaw" 5 "$tool encode $work/hour.wav -o $work/o.wav --codec ulaw -q" \
    "sox $work/hour.wav -e u-law $work/s.wav" "${ff[*]} -i $work/hour.wav -c:a pcm_mulaw $work/f.wav"
add "encode ima" 5 "$tool encode $work/hour.wav -o $work/o.wav --codec ima -q" \
    "sox $work/hour.wav -e ima-adpcm $work/s.wav" "${ff[*]} -i $work/hour.wav -c:a adpcm_ima_wav $work/f.wav"
add "encode msadpcm" 5 "$tool encode $work/hour.wav -o $work/o.wav --codec msadpcm -q" \
    "sox $work/hour.wav -e ms-adpcm $work/s.wav" "${ff[*]} -i $work/hour.wav -c:a adpcm_ms $work/f.wav"
add "encode g726-32" 5 "$tool encode $work/hour.wav -o $work/o.wav --codec g726-32 -q" - \
    "${ff[*]} -i $work/hour.wav -c:a adpcm_g726le -b:a 32k -f g726le $work/f.g726"
add "encode aac" 2 "$tool encode $work/hour.wav -o $work/o.wav --codec aac -q" - \
    "${ff[*]} -i $work/hour.wav -c:a aac -b:a 16k $work/f.aac"

printf '%-16s %9s %9s %7s %9s %7s\n' job "ours s" "sox s" "x" "ffmpeg s" "x"
for job in "${jobs[@]}"; do
  IFS='|' read -r name runs ours sox ffmpeg <<<"$job"
  commands=("$ours" "$ffmpeg")
  [ "$sox" != - ] && commands+=("$sox")
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/t.json" "${commands[@]}" >/dev/null
  python3 - "$work/t.json" "$name" "$sox" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours, ffmpeg = results[0]["mean"], results[1]["mean"]
sox = results[2]["mean"] if sys.argv[3] != "-" else None
sox_text = f"{sox:9.3f} {sox / ours:7.2f}" if sox else f"{'-':>9} {'-':>7}"
print(f"{sys.argv[2]:<16} {ours:9.3f} {sox_text} {ffmpeg:9.3f} {ffmpeg / ours:7.2f}")
PY
done

echo
echo "peak memory of the tool (KiB): six seconds beside one hour"
peak() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}
for job in "decode $work/IN.wav -o $work/o.wav -q" "encode $work/IN.wav -o $work/o.wav --codec g726-32 -q" \
           "encode $work/IN.wav -o $work/o.wav --codec aac -q"; do
  short=$(peak $tool ${job//IN/short})
  hour=$(peak $tool ${job//IN/hour})
  printf '%-10s %-8s %8s %8s\n' "${job%% *}" "$(sed -n 's/.*--codec \([^ ]*\).*/\1/p' <<<"$job")" "$short" "$hour"
done
