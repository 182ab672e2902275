#!/usr/bin/env bash
# Shows that scripts/check_layers.sh catches what it is there for: each planted include below is
# put into a fresh copy of the sources, and the check must fail on it (naming the file) or pass,
# as the case says. The untouched copy must pass.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | the include planted in it | fails or passes
cases=(
  "src/state/planted.h|#include \"screen/analyser_display.h\"|fails"
  "src/dsp/planted.cpp|#include \"link/serial.h\"|fails"
  "src/dsp/planted.cpp|#include \"fft.h\"|fails"
  "src/platform/planted.cpp|#include <ui/graphics.h>|fails"
  "src/doc/planted.cpp|#include \"screen/setup_menu.h\"|passes"
  "tests/doc/planted_test.cpp|#include \"platform/display_backend.h\"|fails"
  "tests/dsp/planted_test.cpp|#include \"screen/setup_menu.h\"|fails"
  "tests/dsp/planted_test.cpp|#include \"window_test.cpp\"|passes"
  "tests/dsp/planted_test.cpp|#include \"doc_fixture.h\"|fails"
  "tests/e2e/planted_test.cpp|#include \"../common/temp_dir.h\"|fails"
  "tests/platform/planted_test.cpp|#include \"platform/wake.h\"|passes"
  "tests/ui/planted_test.cpp|#include \"common/temp_dir.h\"|passes"
  "tests/gadgets/planted_test.cpp|#include \"ui/graphics.h\"|fails"
  "sim/planted.cpp|#include \"platform/files.h\"|fails"
  "bench/planted.cpp|#include \"platform/wake.h\"|fails"
  "fuzz/planted.cpp|#include \"tekscope_sim.h\"|fails"
  "tools/planted.cpp|#include \"sim/tekscope_sim.h\"|passes"
)

fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  for d in src tests sim bench tools fuzz; do cp -r "$top/$d" "$work/tree/"; done
}

failed=0
fresh
"$top/scripts/check_layers.sh" "$work/tree" >"$work/out" ||
  { echo "FAIL: the sources as they are do not pass:"; cat "$work/out"; failed=1; }
for c in "${cases[@]}"; do
  IFS='|' read -r file include expect <<<"$c"
  fresh
  mkdir -p "$(dirname "$work/tree/$file")"
  printf '%s\n' "$include" >"$work/tree/$file"
  if "$top/scripts/check_layers.sh" "$work/tree" >"$work/out"; then got=passes; else got=fails; fi
  if [ "$got" != "$expect" ]; then
    echo "FAIL: $file with $include $got, should have ${expect%s}ed:"
    cat "$work/out"
    failed=1
  elif [ "$got" = fails ] && ! grep -qE "^($file:1|$(dirname "$file")): " "$work/out"; then
    echo "FAIL: $file with $include failed without naming it:"
    cat "$work/out"
    failed=1
  else
    echo "ok: $file with $include $got $(head -n 1 "$work/out")"
  fi
done
exit $failed
