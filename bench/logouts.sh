#!/usr/bin/env bash
# Logouts under Xvfb: the analyser in a window on a server of its own, then SIGTERM to the
# analyser and to the server at once, the server first by a few milliseconds, or the analyser
# first. Each run must end within a few seconds with ORVANTE.CFG written and the instrument's
# reset sent last. Usage: bench/logouts.sh [BUILD_DIR [RUNS_PER_ORDER]] (default build, 7).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-7}
work=$(mktemp -d)
source "$top/bench/processes.sh"
reset="ACQ:STATE RUN;:HEAD ON;VERB ON"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)"; exit 1; }

failures=0
printf "%-16s %4s %6s %4s %5s %s\n" order run "end_s" rc cfg reset
for order in together server-first analyser-first; do
  for run in $(seq "$runs"); do
    dir="$work/$order-$run"
    cp -r "$build/run" "$dir"
    rm -f "$dir/ORVANTE.CFG"
    printf 'wait 40\nscreenshot up.png\n' >"$dir/s.txt"
    : >"$dir/display.txt"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display.txt" \
      >"$dir/xvfb.txt" 2>&1 &
    x=$!
    pids+=("$x")
    while [ "$(wc -l <"$dir/display.txt")" -lt 1 ] && kill -0 "$x" 2>/dev/null; do sleep 0.05; done
    (cd "$dir" && DISPLAY=:$(head -n 1 display.txt) SDL_AUDIODRIVER=dummy \
      exec ./orvante --sim --sim-log sim.log --script s.txt >out.txt 2>&1 </dev/null) &
    p=$!
    pids+=("$p")
    while [ ! -f "$dir/up.png" ] && kill -0 "$p" 2>/dev/null; do sleep 0.05; done
    start=$(date +%s.%N)
    case $order in
      together) kill -TERM "$p" "$x" ;;
      server-first) kill -TERM "$x"; sleep 0.005; kill -TERM "$p" ;;
      analyser-first) kill -TERM "$p"; sleep 0.005; kill -TERM "$x" ;;
    esac
    # Given 10 s before it counts as hanging and is killed.
    for _ in $(seq 200); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    ended=$(date +%s.%N)
    if kill -0 "$p" 2>/dev/null; then kill -KILL "$p"; fi
    wait "$p"
    rc=$?
    stop "$x"
    cfg=$(stat -c %s "$dir/ORVANTE.CFG" 2>/dev/null || echo -)
    last=$(tail -n 1 "$dir/sim.log" 2>/dev/null)
    sent=no
    [ "$last" = "$reset" ] && sent=yes
    secs=$(echo "$ended - $start" | bc)
    printf "%-16s %4d %6.2f %4d %5s %s\n" "$order" "$run" "$secs" "$rc" "$cfg" "$sent"
    if [ "$cfg" != 24 ] || [ "$sent" != yes ] || [ "$(echo "$secs > 5" | bc)" = 1 ]; then
      failures=$((failures + 1))
      tail -n 5 "$dir/out.txt"
    fi
  done
done
echo "$failures of $((3 * runs)) logouts failed"
[ "$failures" = 0 ]
