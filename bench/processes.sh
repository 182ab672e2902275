# Sourced by the bench scripts: the processes a script starts and its work directory, both
# removed when the script ends however it ends. Set `work` before sourcing; add each started
# process with pids+=("$!"), end one early with stop PID; start_sim starts a simulator.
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

stop() {
  local pid=$1 kept=() p
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}
