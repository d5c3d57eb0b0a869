#!/usr/bin/env bash
# Runs every side-by-side comparison script against the peer tools.
# Usage: bench/compare.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/compare.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/compare_*.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script" "$build"
done
