# Sourced by the bench scripts: the processes a script starts and its work directory, both
# removed when the script ends however it ends. Set `work` before sourcing; add each started
# process with pids+=("$!"), end one early with stop PID; start_sim starts a simulator,
# start_sim_delivery one with a delivery pattern, find_sim_client finds the bench client; cpu_ns
# and now_ns read the clocks.
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    [ -n "$p" ] || continue
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# start_sim PROGRAM ARGS...: a tekscope-sim on a fresh pseudo-terminal, its commands logged to
# $work/sim.log and its output in $work/sim.txt; sets sim_pid and sim_path (the terminal), or
# prints what the simulator said and fails.
start_sim() {
  local program=$1; shift
  rm -f "$work/sim.log"
  "$program" --log "$work/sim.log" "$@" >"$work/sim.txt" 2>&1 </dev/null &
  sim_pid=$!
  pids+=("$sim_pid")
  sim_path=""
  for _ in $(seq 100); do
    sim_path=$(awk '/ on /{ print $5; exit }' "$work/sim.txt")
    [ -n "$sim_path" ] && return 0
    sleep 0.05
  done
  cat "$work/sim.txt" >&2
  return 1
}

# start_sim_delivery PROGRAM PATTERN: start_sim with a delivery pattern as the bench scripts'
# lists name them: bursts, 16550, usb, whole, usb:MS (a USB adapter whose latency timer is MS
# ms), or - for the simulator's own default.
start_sim_delivery() {
  local program=$1 pattern=$2
  if [ "$pattern" = - ]; then
    start_sim "$program"
  elif [ "${pattern#*:}" != "$pattern" ]; then
    start_sim "$program" --delivery "${pattern%%:*}" --usb-latency "${pattern#*:}"
  else
    start_sim "$program" --delivery "$pattern"
  fi
}

# find_sim_client TOP: sets client to $SIM_CLIENT, else to the bench client of a build under TOP,
# or fails with a hint.
find_sim_client() {
  client=${SIM_CLIENT:-}
  local c
  if [ -z "$client" ]; then
    for c in "$1/build/sim_client" "$1"/build*/sim_client; do [ -x "$c" ] && client=$c && break; done
  fi
  [ -x "$client" ] || { echo "no sim_client: build the benchmarks (bench/sim_client.cpp)" >&2; return 1; }
}

# The line limit at 19200 baud, 10 bits a byte: with one request outstanding each record takes
# its 7-byte request and then its 1031-byte block.
limit=$(awk 'BEGIN { printf "%.4f", 1920 / (1031 + 7) }')
limit_text="line limit at 19200 baud, 10 bits a byte, 7-byte request and 1031-byte block: $limit records/s"

stop() {
  local pid=$1 kept=() p
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}

now_ns() { date +%s%N; }

# CPU time of a process and all its threads, in nanoseconds.
cpu_ns() {
  local pid=$1 sum=0 t v
  if compgen -G "/proc/$pid/task/*/schedstat" >/dev/null; then
    for t in /proc/"$pid"/task/*/schedstat; do
      read -r v _ <"$t" 2>/dev/null || continue
      sum=$((sum + v))
    done
    echo "$sum"
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f", ($14 + $15) * 1e9 / hz }' "/proc/$pid/stat"
  fi
}
