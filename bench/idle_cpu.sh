#!/usr/bin/env bash
# CPU use of the analyser while it waits for input: CPU time over wall time of the process,
# headless with a script and in a window under Xvfb. The script stops the acquisition (F1) once
# the program is up, so what is left is the idle loop: Idle() polling and sleeping. The menus'
# modal loops (an option list, a numeric entry) poll through Idle() too and are measured the same
# way, left open.
# Goal: under 2% of one core.
#   usage: bench/idle_cpu.sh [run directory] [seconds]   (default: build/run, 10 s)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$top/build/run}
seconds=${2:-10}
[ -x "$run/orvante" ] || { echo "no $run/orvante: build the orvante target first" >&2; exit 1; }

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$run"/. "$work"/
printf 'wait 20\nkey F1\n' >"$work/idle.txt"
printf 'wait 20\nkey F1\nwait 10\nkey F5\n' >"$work/list.txt"
printf 'wait 20\nkey F1\nwait 10\nkey F4\nkey Down\nkey Enter\n' >"$work/entry.txt"

hz=$(getconf CLK_TCK)
# CPU ticks (user + system) of a process and all its threads.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure LABEL COMMAND...: starts the program, lets it settle, then measures.
measure() {
  local label=$1; shift
  (cd "$work" && exec "$@" >"$work/out.txt" 2>&1 </dev/null) &
  pid=$!
  sleep 3
  local target=$pid
  # Under xvfb-run the analyser is a child of the wrapper: find it.
  local child=""
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != orvante ]; then
    child=$(pgrep -n -P "$pid" -x orvante || true)
    [ -z "$child" ] && child=$(pgrep -n -f "^./orvante .*--script (idle|list|entry).txt" || true)
  fi
  [ -n "$child" ] && target=$child
  if ! [ -r "/proc/$target/stat" ]; then
    echo "$label: the program ended early:"; cat "$work/out.txt"; pid=""; return 1
  fi
  local c0 w0 c1 w1
  c0=$(cpu_ticks "$target"); w0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ticks "$target"); w1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  [ "$target" != "$pid" ] && kill "$target" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v c=$((c1 - c0)) -v hz="$hz" -v w=$((w1 - w0)) -v l="$label" \
    'BEGIN { cpu = c / hz; wall = w / 1e9;
             printf "%-28s cpu %6.3f s  wall %6.3f s  %5.2f %% of one core\n", l, cpu, wall, 100 * cpu / wall }'
}

measure "headless, script" ./orvante --headless --sim --script idle.txt
measure "headless, option list open" ./orvante --headless --sim --script list.txt
measure "headless, numeric entry open" ./orvante --headless --sim --script entry.txt
if command -v xvfb-run >/dev/null; then
  measure "window under Xvfb" env SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1600x1200x24" \
    ./orvante --sim --script idle.txt
else
  echo "window under Xvfb: skipped (no xvfb-run)"
fi
