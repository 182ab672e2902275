#!/usr/bin/env bash
# The whole test suite under ThreadSanitizer, several times in a row: builds build-tsan (or the
# directory given) with ORVANTE_TSAN=ON and runs ctest RUNS times (default 10), stopping at the
# first run with a failed test or a race report. Usage: bench/tsan_runs.sh [RUNS [BUILD_DIR]].
# ORVANTE_JOBS sets the build and test jobs (default 8).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-$top/build-tsan}
jobs=${ORVANTE_JOBS:-8}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTE_TSAN=ON \
      -DORVANTE_WERROR=ON -DORVANTE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
# A race report fails the program that made it (its exit code), so ctest counts it.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 exitcode=66 second_deadlock_stack=1}"
for run in $(seq "$runs"); do
  start=$(date +%s)
  if ! (cd "$build" && ctest -j"$jobs" --output-on-failure >"$build/tsan-run-$run.log" 2>&1); then
    echo "run $run of $runs failed ($(( $(date +%s) - start )) s); see $build/tsan-run-$run.log"
    grep -E "\*\*\*Failed|WARNING: ThreadSanitizer" "$build/tsan-run-$run.log" | head -20
    exit 1
  fi
  echo "run $run of $runs passed ($(( $(date +%s) - start )) s): $(grep -E 'tests passed' "$build/tsan-run-$run.log")"
done
echo "all $runs runs passed"
