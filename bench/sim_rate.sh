#!/usr/bin/env bash
# Records per second from tekscope-sim over a pseudo-terminal, paced at 19200 baud and unpaced.
# Paced, the analyser's way (one request outstanding, the next sent when a block is in), the
# line limit is 1920 bytes/s / (7-byte request + 1031-byte block) = 1.8497 records/s. Unpaced
# shows what the simulator itself can deliver: one request at a time, and a burst of requests
# read back in one go.
#   usage: bench/sim_rate.sh [path/to/tekscope-sim]   (default: build/run/tekscope-sim)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sim=${1:-$top/build/run/tekscope-sim}
[ -x "$sim" ] || { echo "no $sim: build the tekscope-sim target first" >&2; exit 1; }
block=1031
paced_records=${SIM_RATE_PACED_RECORDS:-10}
unpaced_records=${SIM_RATE_UNPACED_RECORDS:-300}
burst_records=${SIM_RATE_BURST_RECORDS:-5000}

work=$(mktemp -d)
sim_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }

start_sim() {
  "$sim" "$@" >"$work/out" 2>&1 &
  sim_pid=$!
  local path=""
  for _ in $(seq 100); do
    path=$(awk '/ on /{print $5; exit}' "$work/out")
    [ -n "$path" ] && break
    sleep 0.05
  done
  [ -n "$path" ] || { cat "$work/out" >&2; exit 1; }
  stty -F "$path" raw -echo
  exec 3<>"$path"
}

stop_sim() {
  exec 3>&-
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
}

# One request outstanding at a time.
one_by_one() {
  local n=$1 t0 t1 i
  t0=$(now_ns)
  for ((i = 0; i < n; i++)); do
    printf 'CURVE?\n' >&3
    dd bs=$block count=1 iflag=fullblock <&3 of=/dev/null status=none
  done
  t1=$(now_ns)
  echo "$n $(( t1 - t0 ))"
}

# n requests sent at once, the replies read as one stream.
burst() {
  local n=$1 t0 t1
  t0=$(now_ns)
  yes 'CURVE?' | head -n "$n" >&3 &
  dd bs=$block count="$n" iflag=fullblock <&3 of=/dev/null status=none
  wait
  t1=$(now_ns)
  echo "$n $(( t1 - t0 ))"
}

report() {
  local label=$1 n=$2 ns=$3
  awk -v l="$label" -v n="$n" -v ns="$ns" -v b=$block 'BEGIN {
    s = ns / 1e9
    printf "%-34s %6d records in %8.3f s: %10.2f records/s, %10.0f bytes/s\n", l, n, s, n / s, n * b / s
  }'
}

start_sim
read -r n ns < <(one_by_one "$paced_records")
report "paced (19200 baud), one by one" "$n" "$ns"
stop_sim

start_sim --unpaced
read -r n ns < <(one_by_one "$unpaced_records")
report "unpaced, one by one" "$n" "$ns"
read -r n ns < <(burst "$burst_records")
report "unpaced, burst" "$n" "$ns"
stop_sim
awk -v b=$((block + 7)) 'BEGIN { printf "line limit at 19200 baud, 10 bits a byte: %.4f records/s\n", 1920 / b }'
