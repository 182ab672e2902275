#!/usr/bin/env bash
# Installs what is missing, checks the formatting and the module layers, builds with warnings as
# errors, and runs the whole test suite once (a failed test fails the run): the unit and
# end-to-end tests in a normal build (and the Debian package built and checked from it), a
# Release build, the tests again with AddressSanitizer and UndefinedBehaviorSanitizer, then every
# fuzz target for a bounded time with several workers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ORVANTE_JOBS:-$(nproc)} # builds and test runs at once; ORVANTE_JOBS=2 is a 2-core run
fuzz_seconds=${ORVANTE_FUZZ_SECONDS:-30}
fuzz_workers=${ORVANTE_FUZZ_WORKERS:-3}
"$top/scripts/deps.sh"

echo "== formatting"
git -C "$top" ls-files -z '*.cpp' '*.h' | (cd "$top" && xargs -0 clang-format --dry-run --Werror)

echo "== module layers"
"$top/scripts/check_layers.sh"
"$top/scripts/check_layers_test.sh" >/dev/null || "$top/scripts/check_layers_test.sh"

echo "== names"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTE_WERROR=ON >/dev/null
"$top/scripts/check_names.sh" "$top/build"

echo "== commit message hook"
"$top/scripts/commit_msg_test.sh"

echo "== normal build"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTE_WERROR=ON >/dev/null
cmake --build "$top/build" -j"$jobs"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")

echo "== Debian package"
"$top/scripts/check_package.sh" "$top/build"

echo "== Release build (what a user builds; its optimiser warns of more)"
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DORVANTE_WERROR=ON >/dev/null
cmake --build "$top/build-release" -j"$jobs"

echo "== sanitizer build"
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORVANTE_SANITIZE=ON \
      -DORVANTE_WERROR=ON -DORVANTE_BENCH=OFF >/dev/null
cmake --build "$top/build-asan" -j"$jobs"
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")

echo "== fuzz targets (${fuzz_seconds} s each, ${fuzz_workers} workers)"
cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=Debug -DORVANTE_FUZZ=ON \
      -DORVANTE_WERROR=ON -DORVANTE_TESTS=OFF -DORVANTE_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$top/build-fuzz" -j"$jobs"
# Each target runs in a directory of its own (its jobs' logs fuzz-N.log and any crash files land
# there), with the corpus and the seeds given relative to it. The jobs run side by side for the
# same time as one job did, so the wall time stays as it was.
for f in "$top"/build-fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  work="$top/build-fuzz/work/$name"
  mkdir -p "$work/corpus"
  seeds=""
  [ -d "$top/fuzz/seeds/${name#fuzz_}" ] && seeds="../../../fuzz/seeds/${name#fuzz_}"
  echo "-- $name"
  (cd "$work" && "$f" -jobs="$fuzz_workers" -workers="$fuzz_workers" \
      -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 corpus $seeds >run.log 2>&1) ||
    { for log in "$work"/fuzz-*.log; do tail -n 40 "$log"; done; exit 1; }
done
echo "all tests passed"
