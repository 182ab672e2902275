#!/usr/bin/env bash
# Fails on a name that does not follow HACKING.md (.clang-tidy says how each kind of name is
# written): clang-tidy's naming check over every C++ file the build compiles, with the build's
# own flags. Usage: check_names.sh [BUILD] (build by default; it must have been configured, which
# writes compile_commands.json).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build"}
[ -f "$build/compile_commands.json" ] ||
  { echo "no $build/compile_commands.json: configure the build first"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
run-clang-tidy -p "$build" -extra-arg=-w -j "${ORVANTE_JOBS:-$(nproc)}" -quiet \
  "$top/(src|sim|tests|bench|fuzz|tools)/" >"$out" 2>/dev/null || true
# One line for each name, wherever it was seen from.
if grep -E 'error: invalid case style' "$out" | sed 's/\x1b\[[0-9;]*m//g' | sort -u | grep .; then
  echo "names not as HACKING.md says (fix them, or see .clang-tidy for the exceptions)"
  exit 1
fi
if grep -qE 'error:' "$out"; then
  sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -E 'error:' | sort -u | head -n 20
  exit 1
fi
