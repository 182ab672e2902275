#!/usr/bin/env bash
# CPU use of the analyser with the measurement stream off and on, side by side: no stream, --log
# to a file, --log - into a pipe, --publish to a broker (mosquitto, started here on a free
# loopback port, with mosquitto_sub taking the lines), and both. The analyser runs alone
# against tekscope-sim on a pseudo-terminal, so that its CPU figure holds the analyser only;
# paced at 19200 baud (what a bench does) and unpaced (the cost of each line shows as records
# per second and CPU time per record).
# Each run lets the start-up finish, then measures CPU time (all threads) over wall time, and the
# records processed, from the record counts of the log lines (the stream-off run counts the
# simulator's data requests instead).
#   usage: bench/stream_cpu.sh [run directory] [seconds]   (default: build/run, 20 s)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$top/build/run}
seconds=${2:-20}
settle=${STREAM_CPU_SETTLE:-8}
[ -x "$run/orvante" ] || { echo "no $run/orvante: build the orvante target first" >&2; exit 1; }
for tool in mosquitto mosquitto_sub; do
  command -v "$tool" >/dev/null || { echo "no $tool: scripts/deps.sh installs it" >&2; exit 1; }
done

work=$(mktemp -d)
source "$top/bench/processes.sh"
cp -r "$run"/. "$work"/
rm -f "$work/ORVANTE.CFG"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser %s\n' "$port" "$(id -un)" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.txt" 2>&1 &
pids+=("$!")
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'bench/#' >/dev/null 2>&1 &
pids+=("$!")
url="mqtt://127.0.0.1:$port/bench/one"

# measure LABEL SIMOPTIONS -- ANALYSER OPTIONS...: one run, one line of figures. A label with
# "| cat" has the standard output in a pipe that cat empties.
measure() {
  local label=$1 simopts=$2; shift 3
  start_sim "$work/tekscope-sim" $simopts
  : >"$work/stream.log"
  if [ "${label#*| cat}" != "$label" ]; then
    (cd "$work" && ORVANTE_COM1=$sim_path exec ./orvante --headless /1 "$@" \
       > >(cat >/dev/null) 2>"$work/err.txt" </dev/null) &
  else
    (cd "$work" && ORVANTE_COM1=$sim_path exec ./orvante --headless /1 "$@" >"$work/out.txt" \
       2>"$work/err.txt" </dev/null) &
  fi
  local pid=$!
  pids+=("$pid")
  sleep "$settle"
  local r0 c0 w0 r1 c1 w1
  r0=$(requests "$work/sim.log"); c0=$(cpu_ns "$pid"); w0=$(now_ns)
  sleep "$seconds"
  r1=$(requests "$work/sim.log"); c1=$(cpu_ns "$pid"); w1=$(now_ns)
  stop "$pid"
  stop "$sim_pid"
  awk -v l="$label" -v r=$((r1 - r0)) -v c=$((c1 - c0)) -v w=$((w1 - w0)) 'BEGIN {
    printf "%-34s %6d records %9.2f records/s  cpu %7.3f s = %6.2f %% of one core, %7.1f us a record\n",
           l, r, r / (w / 1e9), c / 1e9, 100 * c / w, (r > 0 ? c / 1e3 / r : 0) }'
}

requests() { grep -c '^CURVE?$' "$1" 2>/dev/null || true; }

for pace in paced unpaced; do
  simopts=""
  [ "$pace" = unpaced ] && simopts="--unpaced"
  # Unpaced, the log goes to /dev/null: thousands of lines a second would fill the disk.
  log=stream.log
  [ "$pace" = unpaced ] && log=/dev/null
  measure "$pace: stream off" "$simopts" --
  measure "$pace: --log FILE" "$simopts" -- --log "$log"
  measure "$pace: --log - | cat" "$simopts" -- --log -
  measure "$pace: --publish" "$simopts" -- --publish "$url"
  measure "$pace: --log FILE --publish" "$simopts" -- --log "$log" --publish "$url"
done
