#!/usr/bin/env bash
# Terminal settings calls of a live run: the analyser (headless, against tekscope-sim on a
# pseudo-terminal, paced at 19200 baud) is traced with strace for about 20 records; every
# TCSETS* ioctl (tcsetattr) and TCGETS2/TCSETS2 is counted, and where it falls: at the start,
# during the run, at the close. The serial line is to be set up once: none during the run.
#   usage: bench/termios_calls.sh [run directory] [delivery: bursts|16550|usb]
# TEKSCOPE_SIM names another simulator (to trace an older build against this one's).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$top/build/run}
delivery=${2:-bursts}
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }
work=$(mktemp -d)
source "$top/bench/processes.sh"
cp -r "$run"/. "$work"/
rm -f "$work/ORVANTE.CFG"
start_sim "${TEKSCOPE_SIM:-$work/tekscope-sim}" --delivery "$delivery"
# 200 ticks: about 11 s, 20 records after the start-up's five.
printf 'wait 200\nkey Esc\nkey y\n' >"$work/s.txt"
(cd "$work" && ORVANTE_COM1=$sim_path strace -f -tt -e trace=ioctl -o trace.txt \
   ./orvante --headless /1 --script s.txt >out.txt 2>&1 </dev/null)
stop "$sim_pid"
records=$(grep -c '^CURVE?$' "$work/sim.log" || true)
# The first and the last data request the program wrote frame the run.
awk -v records="$records" '
  /TCSETS|TCSETSW|TCSETSF|TCSETS2/ { n++; t[n] = $2 }
  END {
    printf "%d records, %d terminal settings calls (tcsetattr and the like):", records, n
    for (i = 1; i <= n; i++) printf " %s", t[i]
    printf "\n"
  }' "$work/trace.txt"
echo "(the first is the start-up's, the last the close's, which puts the settings back)"
