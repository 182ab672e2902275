#!/usr/bin/env bash
# Soak run: the analyser, headless, against tekscope-sim at full speed (unpaced) for a long
# time, with the memory of both processes sampled over the run. Both must stay flat once the
# first minute is over: nothing that grows per record or per command.
#
# Prints one line per sample (elapsed time, records so far, resident and virtual size of each
# process) and a summary: records processed and their rate, and for each process its resident
# size at the end of the first minute, the largest after it and at the end.
# Records are counted as the data requests (CURVE?) in the simulator's command log file.
#   usage: bench/soak.sh [run directory] [seconds] [sample interval]
#          (defaults: build/run, 600 s, 10 s)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$top/build/run}
seconds=${2:-600}
interval=${3:-10}
[ -x "$run/orvante" ] || { echo "no $run/orvante: build the orvante target first" >&2; exit 1; }
[ -x "$run/tekscope-sim" ] || { echo "no $run/tekscope-sim: build tekscope-sim first" >&2; exit 1; }

work=$(mktemp -d)
source "$top/bench/processes.sh"
cp -r "$run"/. "$work"/
rm -f "$work/ORVANTE.CFG"

# Resident and virtual size of a process in kB.
memory() { awk '/^VmRSS:/ { r = $2 } /^VmSize:/ { v = $2 } END { print r + 0, v + 0 }' "/proc/$1/status"; }
requests() { grep -c '^CURVE?$' "$work/sim.log" 2>/dev/null || true; }

start_sim "$work/tekscope-sim" --unpaced
(cd "$work" && ORVANTE_COM1=$sim_path exec ./orvante --headless /1 >"$work/out.txt" 2>&1 </dev/null) &
app_pid=$!
pids+=("$app_pid")

echo "soak: analyser (pid $app_pid) against tekscope-sim --unpaced (pid $sim_pid), ${seconds} s"
printf "%8s %10s %12s %12s %12s %12s\n" "time s" "records" "app RSS kB" "app VSZ kB" \
  "sim RSS kB" "sim VSZ kB"
start=$(date +%s)
samples="$work/samples.txt"
: >"$samples"
while :; do
  now=$(date +%s)
  t=$((now - start))
  for p in $app_pid $sim_pid; do
    [ -r "/proc/$p/status" ] || { echo "a process ended early:"; cat "$work/out.txt" "$work/sim.txt"; exit 1; }
  done
  read -r ar av < <(memory "$app_pid")
  read -r sr sv < <(memory "$sim_pid")
  n=$(requests)
  printf "%8d %10d %12d %12d %12d %12d\n" "$t" "$n" "$ar" "$av" "$sr" "$sv" | tee -a "$samples"
  [ "$t" -ge "$seconds" ] && break
  sleep "$interval"
done

# The analyser ends through its normal end on SIGTERM (reset sent, settings saved).
kill -TERM "$app_pid"
wait "$app_pid" && rc=0 || rc=$?
pids=("$sim_pid")
echo "analyser exit code $rc; last commands: $(tail -n 1 "$work/sim.log")"
awk '
  { t[NR] = $1; n[NR] = $2; ar[NR] = $3; sr[NR] = $5 }
  END {
    for (i = 1; i <= NR && t[i] < 60; i++) ;
    m = i > NR ? NR : i
    amax = ar[m]; smax = sr[m]
    for (i = m; i <= NR; i++) { if (ar[i] > amax) amax = ar[i]; if (sr[i] > smax) smax = sr[i] }
    printf "records processed: %d in %d s = %.2f records/s\n", n[NR], t[NR], n[NR] / t[NR]
    printf "analyser RSS kB: %d at %d s, largest after it %d, at the end %d (%+d)\n", \
      ar[m], t[m], amax, ar[NR], ar[NR] - ar[m]
    printf "simulator RSS kB: %d at %d s, largest after it %d, at the end %d (%+d)\n", \
      sr[m], t[m], smax, sr[NR], sr[NR] - sr[m]
  }' "$samples"
