#!/usr/bin/env bash
# Runs the test programs and the fuzz corpus replays of a build tree under
# valgrind's memcheck, JOBS at a time, with the suppressions of
# tests/valgrind.supp for Debian's libraries. One log per process in
# BUILD/memcheck/; exits non-zero when any program fails or valgrind reports.
#
# usage: scripts/memcheck.sh BUILD_DIR [JOBS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [JOBS]}
jobs=${2:-8}
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$build/memcheck"
rm -rf "$logs"
mkdir -p "$logs"

# The test's own operator new in the executable stays the test's (its
# allocations reach valgrind through malloc), so its frees match.
valgrind_args=(--error-exitcode=99 --leak-check=full --num-callers=40 --keep-debuginfo=yes
               --soname-synonyms=somalloc=nouserintercepts --suppressions="$root/tests/valgrind.supp"
               --gen-suppressions=all)

commands=()
for program in "$build"/tests/test_* "$build"/tests/c_client_*; do
  [ -x "$program" ] && [ -f "$program" ] && commands+=("$program")
done
for program in "$build"/fuzz/replay_fuzz_*; do
  name=${program##*/replay_}
  [ -x "$program" ] && commands+=("$program $root/fuzz/corpus/$name")
done

run_one() {
  local command=$1 logs=$2
  shift 2
  local name=${command%% *}
  name=${name##*/}
  if valgrind "$@" --log-file="$logs/$name.%p.log" $command > "$logs/$name.out" 2>&1; then
    echo "clean   $name"
  else
    echo "FAILED  $name (exit $?): see $logs/$name.*"
  fi
}
export -f run_one

printf '%s\n' "${commands[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs" "${valgrind_args[@]}" | sort > "$logs/summary.txt"
cat "$logs/summary.txt"
errors=$(grep -h "ERROR SUMMARY" "$logs"/*.log | awk '{sum += $4} END {print sum + 0}')
echo "memcheck: ${#commands[@]} programs, $errors valgrind errors"
! grep -q '^FAILED' "$logs/summary.txt" && [ "$errors" -eq 0 ]
