#!/usr/bin/env bash
# Fails when a module under src/ includes a module it may not: each module includes only itself
# and the modules listed for it below (the layers of HACKING.md, bottom up).
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A allowed=(
  [platform]=""
  [state]="platform"
  [ui]="platform"
  [link]="platform state ui"
  [dsp]="platform state"
  [screen]="platform state ui link dsp"
  [doc]="platform state ui link dsp screen"
  [remote]="platform state ui link dsp screen doc"
  [app]="platform state ui link dsp screen doc remote"
)
bad=0
for mod in */; do
  mod=${mod%/}
  if [ -z "${allowed[$mod]+set}" ]; then
    echo "src/$mod: a module without a place in the layers (add it to scripts/check_layers.sh)"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    dep=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    [ "$dep" = "$mod" ] && continue
    [ -d "$dep" ] || continue
    if [[ " ${allowed[$mod]} " != *" $dep "* ]]; then
      echo "src/$file:$line: $mod includes $dep, which is not below it"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$mod"/*.h "$mod"/*.cpp 2>/dev/null || true)
done
exit $bad
