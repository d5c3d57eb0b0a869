#!/usr/bin/env bash
# Replays every fuzz target's corpus (fuzz/corpus/<name>) in a tree built
# with ZV_COVERAGE and prints the line coverage of each library source file
# that the corpora reach together, so files that no target reaches show.
#
# usage: scripts/fuzz-coverage.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
profiles="$build/coverage"
rm -rf "$profiles"
mkdir -p "$profiles"

objects=()
for program in "$build"/fuzz/replay_fuzz_*; do
  name=${program##*/replay_}
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$program" "$root/fuzz/corpus/$name" > /dev/null
  [ ${#objects[@]} -eq 0 ] && objects+=("$program") || objects+=(-object "$program")
done
# The shared library holds every source file, so files no corpus reaches
# show at 0 %.
objects+=(-object "$build/libzidovave.so")
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/corpora.profdata"

# llvm-cov's columns: file, regions (3), functions (3), lines (3), branches (3).
llvm-cov report -instr-profile="$profiles/corpora.profdata" "${objects[@]}" "$root/src" 2> /dev/null |
  awk -v root="$root/src/" '
    NR == 1 || /^-+$/ { next }
    {
      file = $1
      sub(root, "", file)
      line = sprintf("%-40s %6s lines %6s missed %8s", file, $8, $9, $10)
      if (file == "TOTAL") total = line; else print line | "sort"
    }
    END { close("sort"); print "----------------------------------------------------------------"; print total }'
