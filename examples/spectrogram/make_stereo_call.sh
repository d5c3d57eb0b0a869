#!/usr/bin/env bash
# The example picture of the README: a made-up stereo call, the agent on the
# left and the customer on the right (espeak-ng voices at 8000 Hz, one party
# speaking after the other, with a little brown noise on both channels),
# drawn by the tool.
# usage: examples/spectrogram/make_stereo_call.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
espeak-ng -w "$work/agent.wav" "Hello, this is the agent speaking. How can I help you today?"
espeak-ng -v en+f3 -w "$work/customer.wav" "Hi, I have a problem with my bill, it is too high this month."
sox "$work/agent.wav" -r 8000 "$work/a.wav"
sox "$work/customer.wav" -r 8000 "$work/b.wav"
agent=$(soxi -D "$work/a.wav")
customer=$(soxi -D "$work/b.wav")
sox "$work/a.wav" "$work/left.wav" pad 0.3 "$customer"
sox "$work/b.wav" "$work/right.wav" pad "$(echo "$agent + 0.5" | bc)" 0
sox -M "$work/left.wav" "$work/right.wav" "$work/voices.wav"
sox -n -r 8000 -c 2 "$work/noise.wav" synth "$(soxi -D "$work/voices.wav")" brownnoise vol 0.02
sox -m "$work/voices.wav" "$work/noise.wav" "$work/call.wav"
cd "$work"
"$build/tools/zidovave" spectrogram call.wav -o "$here/stereo_call.png" --width 900 --height 560 -q
