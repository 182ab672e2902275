#!/usr/bin/env bash
# Runs scripts/hooks/commit-msg on a table of messages in a scratch repository: each must be taken
# or refused as the case says.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$work" init -q

long=$(printf 'x%.0s' $(seq 73))
edge=$(printf 'x%.0s' $(seq 72))
# expected | message (\n between lines)
cases=(
  "takes|Serial reader drops a stale block\n\nA block left from the last request would be read as the new one."
  "takes|$edge\n\nThe longest subject allowed."
  "takes|Subject\n\nBody.\n# Please enter the commit message for your changes."
  "takes|fixup! Subject of another commit"
  "refuses|$long\n\nOne character too many."
  "refuses|Subject only"
  "refuses|Subject\nBody without the blank line."
  "refuses|Subject\n\n\n"
  "refuses|\n\nA body without a subject."
  "refuses|# only git's comments"
)
failed=0
for c in "${cases[@]}"; do
  expect=${c%%|*}
  printf "${c#*|}\n" >"$work/msg"
  if (cd "$work" && "$top/scripts/hooks/commit-msg" msg 2>"$work/err"); then got=takes; else got=refuses; fi
  if [ "$got" != "$expect" ]; then
    echo "FAIL: the hook $got this message, it should not:"
    cat "$work/msg"
    cat "$work/err"
    failed=1
  fi
done
[ $failed = 0 ] && echo "commit-msg hook: ${#cases[@]} messages taken or refused as they should be"
exit $failed
