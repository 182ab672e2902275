#!/usr/bin/env bash
# Records per second and CPU use of the analyser running live, headless, against the simulated
# instrument: paced at 19200 baud (the real line) and unpaced (full speed).
#
# Each run lets the program start and settle, then watches it for a fixed time:
# - records per second from the simulator's command log: the log is polled every 20 ms and the
#   rate is taken between the first and the last new data request (CURVE?) seen in the window,
#   so the figure does not depend on where the window cuts a record;
# - CPU use: CPU time of the process (all its threads, from /proc/PID/task/*/schedstat, or
#   /proc/PID/stat where that is missing) over the wall time of the same window.
# Two set-ups: `orvante --sim`, the simulator on a thread of the same process (what a user
# runs), and the analyser alone, `ORVANTE_COM1=<pty> orvante /1`, against a tekscope-sim
# process of its own, so that its CPU figure holds the analyser only.
#
# The line limit: with one request outstanding each record takes its 7-byte request and then its
# 1031-byte block, and the line carries 1920 bytes/s (10 bits a byte), so at most
# 1920 / 1038 = 1.8497 records/s. Goals: paced, at least 99.5 % of the limit; the analyser's CPU
# use while it runs paced at most 0.15 % of one core.
#   usage: bench/live_rate.sh [run directory] [seconds]   (default: build/run, 20 s)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$top/build/run}
seconds=${2:-20}
settle=${LIVE_RATE_SETTLE:-8}
[ -x "$run/orvante" ] || { echo "no $run/orvante: build the orvante target first" >&2; exit 1; }
[ -x "$run/tekscope-sim" ] || { echo "no $run/tekscope-sim: build tekscope-sim first" >&2; exit 1; }

work=$(mktemp -d)
source "$top/bench/processes.sh"
cp -r "$run"/. "$work"/
rm -f "$work/ORVANTE.CFG"


requests() { grep -c '^CURVE?$' "$1" 2>/dev/null || true; }

# watch LABEL PID LOG: the figures of one run over the measuring window.
watch() {
  local label=$1 pid=$2 log=$3
  sleep "$settle"
  if ! [ -r "/proc/$pid/stat" ]; then
    echo "$label: the program ended early:"; cat "$work/out.txt"; return 1
  fi
  local c0 w0 c1 w1 n t end n_prev
  local first_n="" first_t="" last_n="" last_t=""
  c0=$(cpu_ns "$pid"); w0=$(now_ns)
  end=$((w0 + seconds * 1000000000))
  n_prev=$(requests "$log")
  while :; do
    t=$(now_ns)
    [ "$t" -ge "$end" ] && break
    n=$(requests "$log")
    if [ "$n" != "$n_prev" ]; then
      if [ -z "$first_n" ]; then first_n=$n; first_t=$t; fi
      last_n=$n; last_t=$t; n_prev=$n
    fi
    sleep 0.02
  done
  c1=$(cpu_ns "$pid"); w1=$(now_ns)
  awk -v l="$label" -v fn="${first_n:-0}" -v ft="${first_t:-0}" -v ln="${last_n:-0}" \
      -v lt="${last_t:-0}" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v limit="$limit" 'BEGIN {
    records = ln - fn; span = (lt - ft) / 1e9
    rate = span > 0 ? records / span : 0
    printf "%-36s %5d records in %7.3f s: %8.3f records/s", l, records, span, rate
    if (l ~ /paced \(/) printf " = %6.2f %% of the line limit", 100 * rate / limit
    printf ";"
    printf " cpu %6.3f s in %6.3f s = %6.2f %% of one core\n", c / 1e9, w / 1e9, 100 * c / w
  }'
}

# orvante --sim: instrument and analyser in one process.
one_process() {
  local label=$1; shift
  rm -f "$work/sim.log"
  (cd "$work" && exec ./orvante --headless --sim --sim-log sim.log "$@" >"$work/out.txt" 2>&1 \
     </dev/null) &
  local pid=$!
  pids+=("$pid")
  watch "$label" "$pid" "$work/sim.log"
  stop "$pid"
}

# The analyser alone, against tekscope-sim on a pseudo-terminal.
two_processes() {
  local label=$1; shift
  start_sim "$work/tekscope-sim" "$@"
  (cd "$work" && ORVANTE_COM1=$sim_path exec ./orvante --headless /1 >"$work/out.txt" 2>&1 \
     </dev/null) &
  local pid=$!
  pids+=("$pid")
  watch "$label" "$pid" "$work/sim.log"
  stop "$pid"
  stop "$sim_pid"
}

echo "$limit_text"
one_process "--sim, paced (19200 baud)"
one_process "--sim, unpaced" --sim-unpaced
two_processes "analyser alone, paced (19200 baud)"
two_processes "analyser alone, unpaced" --unpaced
