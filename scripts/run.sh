#!/usr/bin/env bash
# Installs what is missing, builds the program and the run directory's files (not the tests or
# the benchmarks: scripts/test.sh builds those), and starts the analyser in the run directory.
# Without arguments it talks to the built-in simulated instrument (--sim); any arguments are
# passed on.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target orvante_seal orvante_assets orvante_pictures
cd "$top/build/run"
if [ $# -eq 0 ]; then set -- --sim; fi
exec ./orvante "$@"
