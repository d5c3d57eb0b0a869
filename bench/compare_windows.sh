#!/usr/bin/env bash
# zidovave.exe (ZidOvave.dll) under Wine beside the Linux tool, as whole
# processes decoding the same hour of 8000 Hz speech (tools/sample/speech_8k.raw
# repeated 600 times) to a 16-bit PCM WAV: stored as G.726 at 32 kbit/s in
# WAV, as AAC in WAV, and as an MP3 file (SoX's MP3 encoder, 32 kbit/s),
# timed side by side with hyperfine in one run. Wine's start (a few hundred
# milliseconds, measured by `wine cmd /c exit`) is part of each Windows run.
# Prints mean seconds and Linux / Windows (above 1: the Windows build is
# faster).
# usage: bench/compare_windows.sh LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]
# (default build/windows, as `make windows` builds it; without it the
# comparison is left out)
set -euo pipefail
linux=${1:?usage: $0 LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
windows=${2:-$root/build/windows}
tool=$linux/tools/zidovave
exe=$windows/tools/zidovave.exe
wine=$windows/wine-run
if [ ! -x "$exe" ]; then
  echo "compare_windows: no $exe (make windows): left out"
  exit 0
fi
command -v hyperfine >/dev/null || { echo "compare_windows: hyperfine is missing (scripts/install-deps.sh)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine's drive Z: with forward slashes, which hyperfine's command parsing keeps.
winpath() { printf 'Z:%s' "$1"; }
export WINEPATH
WINEPATH=$(winpath "$windows")

sample=$root/tools/sample/speech_8k.raw
for _ in $(seq 600); do cat "$sample"; done > "$work/hour.raw"
sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$work/hour.raw" "$work/hour.wav"
"$tool" encode "$work/hour.wav" -o "$work/hour_g726.wav" --codec g726-32 -q
"$tool" encode "$work/hour.wav" -o "$work/hour_aac.wav" --codec aac -q
sox "$work/hour.wav" -C 32 "$work/hour.mp3"
"$wine" cmd /c exit  # Wine's prefix up before the timing

printf '%-14s %9s %11s %7s\n' job "Linux s" "Windows s" "x"
for name in g726 aac mp3; do
  input=$work/hour_$name.wav
  [ "$name" = mp3 ] && input=$work/hour.mp3
  hyperfine -N --style none --warmup 1 --runs 3 --export-json "$work/t.json" \
    "$tool decode $input -o $work/linux.wav -q" \
    "$wine $exe decode $(winpath "$input") -o $(winpath "$work/windows.wav") -q" >/dev/null
  python3 - "$work/t.json" "decode $name" <<'PY'
import json, sys
linux, windows = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
print(f"{sys.argv[2]:<14} {linux:9.3f} {windows:11.3f} {linux / windows:7.2f}")
PY
done
hyperfine -N --style none --warmup 1 --runs 5 --export-json "$work/t.json" "$wine cmd /c exit" >/dev/null
python3 - "$work/t.json" <<'PY'
import json, sys
print(f"{'Wine start':<14} {'':>9} {json.load(open(sys.argv[1]))['results'][0]['mean']:11.3f}")
PY
