# Sourced by the bench scripts: the processes a script starts and its work directory, both
# removed when the script ends however it ends. Set `work` before sourcing; add each started
# process with pids+=("$!"), end one early with stop PID.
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

stop() {
  local pid=$1 kept=() p
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}
