#!/usr/bin/env bash
# Start-up of the tool beside soxi and sndfile-info: each reads the header of
# the same six-second 8000 Hz PCM WAV, 20 runs each, timed side by side by
# hyperfine in one run. Prints the mean milliseconds and ours / peer (below
# 2: within twice the peer's start-up), then the shared objects each
# process maps.
# A second build directory (another commit's) is timed in the same run as
# "other".
# usage: bench/compare_startup.sh BUILD_DIR [OTHER_BUILD_DIR]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [OTHER_BUILD_DIR]}
other=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$build/tools/zidovave
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in hyperfine soxi sndfile-info; do
  command -v "$program" >/dev/null || { echo "compare_startup: $program is missing (scripts/install-deps.sh)"; exit 1; }
done

sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$root/tools/sample/speech_8k.raw" "$work/short.wav"
commands=(-n zidovave "$tool info $work/short.wav")
[ -n "$other" ] && commands+=(-n other "$other/tools/zidovave info $work/short.wav")
hyperfine -N --warmup 3 --runs 20 --export-json "$work/startup.json" "${commands[@]}" \
  -n soxi "soxi $work/short.wav" \
  -n sndfile-info "sndfile-info $work/short.wav" >/dev/null

python3 - "$work/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = results["zidovave"]["mean"]
print(f"{'':14s}{'mean ms':>10s}{'min ms':>10s}{'ours/peer':>11s}")
for name, r in results.items():
    print(f"{name:14s}{r['mean'] * 1e3:10.2f}{r['min'] * 1e3:10.2f}{ours / r['mean']:11.2f}")
PY
echo "shared objects: zidovave $(ldd "$tool" | wc -l), library $(ldd "$build/libzidovave.so.1" | wc -l)," \
     "soxi $(ldd "$(command -v soxi)" | wc -l), sndfile-info $(ldd "$(command -v sndfile-info)" | wc -l)"
