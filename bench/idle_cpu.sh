#!/usr/bin/env bash
# CPU use of the analyser while it waits for input: CPU time over wall time of the process,
# headless with a script and in a window under Xvfb. The script stops the acquisition (F1) once
# the program is up, so what is left is the idle loop: Idle() sleeping until a tick or an event.
# The menus' modal loops (an option list, a numeric entry) poll through Idle() too and are
# measured the same way, left open.
# The measurement starts once the start-up has finished (its five-record resynchronisation runs
# to about 6 s); the Xvfb started for the window run is ended with it.
# Goals: at most 0.2 % of one core headless, 0.4 % in a window.
#   usage: bench/idle_cpu.sh [run directory] [seconds]   (default: build/run, 10 s)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$top/build/run}
seconds=${2:-10}
settle=${IDLE_CPU_SETTLE:-10}
[ -x "$run/orvante" ] || { echo "no $run/orvante: build the orvante target first" >&2; exit 1; }

work=$(mktemp -d)
pid=""
xvfb=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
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

# measure LABEL ENV... -- ARGS...: starts the program, lets the start-up finish, then measures.
measure() {
  local label=$1; shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  (cd "$work" && exec env SDL_AUDIODRIVER=dummy "${env[@]}" ./orvante "$@" \
     >"$work/out.txt" 2>&1 </dev/null) &
  pid=$!
  sleep "$settle"
  if ! [ -r "/proc/$pid/stat" ]; then
    echo "$label: the program ended early:"; cat "$work/out.txt"; pid=""; return 1
  fi
  local c0 w0 c1 w1
  c0=$(cpu_ticks "$pid"); w0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); w1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v c=$((c1 - c0)) -v hz="$hz" -v w=$((w1 - w0)) -v l="$label" \
    'BEGIN { cpu = c / hz; wall = w / 1e9;
             printf "%-28s cpu %6.3f s  wall %6.3f s  %5.2f %% of one core\n", l, cpu, wall, 100 * cpu / wall }'
}

measure "headless, script" -- --headless --sim --script idle.txt
measure "headless, option list open" -- --headless --sim --script list.txt
measure "headless, numeric entry open" -- --headless --sim --script entry.txt
if command -v Xvfb >/dev/null; then
  : >"$work/display.txt"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display.txt" \
    >"$work/xvfb.txt" 2>&1 &
  xvfb=$!
  while [ "$(wc -l <"$work/display.txt")" -lt 1 ]; do
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.txt" >&2; exit 1; }
    sleep 0.05
  done
  measure "window under Xvfb" "DISPLAY=:$(head -n 1 "$work/display.txt")" -- --sim --script idle.txt
else
  echo "window under Xvfb: skipped (no Xvfb)"
fi
