#!/usr/bin/env bash
# Fails when a file includes what it may not: each module under src/ includes only itself and the
# modules listed for it below (the layers of HACKING.md, bottom up); the tests of a module only
# its own headers, the public headers of the modules below it, tests/common and the simulator;
# the simulator nothing of the analyser. A project header is named with its folder
# ("dsp/fft.h", "common/temp_dir.h", "sim/tekscope_sim.h"); a bare name ("fft.h") must be a file
# beside the one that includes it, and a path never climbs ("../").
# Usage: check_layers.sh [TREE] (the repository by default; the self-test gives a copy).
set -euo pipefail
top=${1:-"$(dirname "$0")/.."}
cd "$top"
declare -A allowed=(
  [platform]=""
  [state]="platform"
  [ui]="platform"
  [link]="platform state ui"
  [dsp]="platform state"
  [screen]="platform state ui link dsp"
  [doc]="platform state ui link dsp screen"
  [remote]="platform state ui link dsp screen doc"
  [app]="platform state ui link dsp screen doc remote sim"
)
all_modules="platform state ui link dsp screen doc remote app"
# Headers only their own module (and its tests) may include: the inside of a module.
private_headers="platform/display_backend.h platform/wake.h"

bad=0
fail() {
  echo "$1"
  bad=1
}

# check OWNER MAY FILE...: every include of the files names a file of its own folder or of a
# folder in MAY (a space-separated list of src modules, "common" and "sim"); OWNER is the module
# whose private headers they may include, if any.
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]*)[>"]'
check() {
  local owner=$1 may=$2 file line text name head dir
  shift 2
  [ $# -gt 0 ] || return 0
  while IFS=: read -r file line text; do
    [[ $text =~ $include_re ]] || continue
    name=${BASH_REMATCH[2]}
    head=${name%%/*}
    dir=${file%/*}
    if [ "${BASH_REMATCH[1]}" = '<' ]; then # a system header, unless it names a project folder
      [ -d "src/$head" ] || [ "$head" = common ] || [ "$head" = sim ] || continue
    fi
    if [[ $name == *../* || $name == ./* ]]; then
      fail "$file:$line: includes $name: name a project header by its folder, not by a path"
      continue
    fi
    if [[ $name != */* ]]; then
      if [[ $dir == src/* ]]; then
        fail "$file:$line: includes $name without its folder (${dir#src/}/$name)"
      elif [ ! -f "$dir/$name" ]; then
        fail "$file:$line: includes $name without its folder, and it is not beside the file"
      fi
      continue
    fi
    if [ "$dir" = "src/$head" ] || [ "$dir" = "tests/$head" ] || [ "$dir" = "$head" ]; then
      continue
    fi
    if [[ " $may " != *" $head "* ]]; then
      if [ -d "src/$head" ] || [ "$head" = common ] || [ "$head" = sim ]; then
        fail "$file:$line: ${owner:-$dir} includes $head, which is not below it"
      else
        fail "$file:$line: includes $name, a folder the project has no headers in"
      fi
      continue
    fi
    if [[ " $private_headers " == *" $name "* ]] && [ "$head" != "$owner" ]; then
      fail "$file:$line: includes $name, which is private to $head"
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include' "$@" || true)
}

sources() { find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort; }

for path in src/*/; do
  mod=$(basename "$path")
  if [ -z "${allowed[$mod]+set}" ]; then
    fail "src/$mod: a module without a place in the layers (add it to scripts/check_layers.sh)"
    continue
  fi
  check "$mod" "${allowed[$mod]}" $(sources "src/$mod")
done

# The simulator shares no code with the analyser.
check sim "" $(sources sim)

for path in tests/*/; do
  folder=$(basename "$path")
  case $folder in
  common) may="$all_modules sim" owner="" ;;
  e2e) may="$all_modules common sim" owner="" ;;
  sim) may="common" owner=sim ;;
  *)
    if [ -z "${allowed[$folder]+set}" ]; then
      fail "tests/$folder: tests of no module (name the folder after the module it tests)"
      continue
    fi
    may="${allowed[$folder]} common sim" owner=$folder
    ;;
  esac
  check "$owner" "$may" $(sources "tests/$folder")
done

# Benchmarks, fuzz targets and tools stand outside the program and use its public headers.
check "" "$all_modules sim" $(sources bench fuzz tools)
exit $bad
