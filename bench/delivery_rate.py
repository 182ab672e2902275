#!/usr/bin/env python3
"""Live rate and processor time of the analyser under each delivery pattern of a real port.

The analyser runs headless (`ORVANTE_COM1=<pty> orvante /1`) against a tekscope-sim process of
its own, paced at 19200 baud, whose port hands the bytes over in bursts every 40 ms, as a 16550
UART does (a read per 14 bytes) or as a USB adapter does (a read per 16 ms, up to 62 bytes).
Two builds are measured side by side in the same run (the simulator of the second serves
both), each several times; the medians are printed.

Per run, after the start-up has settled, over a window of wall time:
- records a second: data requests (CURVE?) in the simulator's log, between the first and the
  last new one seen in the window (polled every 20 ms), against the line limit of
  (1031 + 7) bytes x 10 bits / 19200 baud = 0.5406 s a record (1.8497 records a second);
- the analyser's processor time (all its threads, /proc/PID/task/*/schedstat) over the window;
- the serial thread's wake-ups (its context switches) a second and per record.

usage: bench/delivery_rate.py OLD_RUN_DIR NEW_RUN_DIR [seconds] [runs]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LIMIT = 19200 / 10 / (1031 + 7)
PATTERNS = ["bursts", "16550", "usb"]
SETTLE_S = 8


def cpu_ns(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def serial_switches(pid):
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if f.read().strip() != "orvante-serial":
                    continue
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                text = f.read()
            return sum(int(v) for v in re.findall(r"ctxt_switches:\s+(\d+)", text))
        except OSError:
            pass
    return 0


def requests(log):
    try:
        with open(log, errors="replace") as f:
            return sum(1 for line in f if line.rstrip("\n") == "CURVE?")
    except OSError:
        return 0


def one_run(run_dir, sim, pattern, seconds):
    work = tempfile.mkdtemp(prefix="orvante_delivery_")
    try:
        shutil.copytree(run_dir, work, dirs_exist_ok=True)
        for name in ("ORVANTE.CFG",):
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        log = os.path.join(work, "sim.log")
        s = subprocess.Popen([sim, "--delivery", pattern, "--log", log], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        pty = None
        for line in s.stdout:
            m = re.search(r"(/dev/pts/\d+)", line)
            if m:
                pty = m.group(1)
                break
        env = dict(os.environ, ORVANTE_COM1=pty)
        a = subprocess.Popen(["./orvante", "--headless", "/1"], cwd=work, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            time.sleep(SETTLE_S)
            c0, w0, s0 = cpu_ns(a.pid), time.monotonic(), serial_switches(a.pid)
            end = w0 + seconds
            prev = requests(log)
            first = last = None
            while time.monotonic() < end:
                n = requests(log)
                if n != prev:
                    t = time.monotonic()
                    if first is None:
                        first = (n, t)
                    last = (n, t)
                    prev = n
                time.sleep(0.02)
            c1, w1, s1 = cpu_ns(a.pid), time.monotonic(), serial_switches(a.pid)
        finally:
            a.terminate()
            a.wait()
            s.terminate()
            s.wait()
        records = last[0] - first[0] if first and last else 0
        span = last[1] - first[1] if first and last else 0
        rate = records / span if span > 0 else 0.0
        wall = w1 - w0
        return {
            "rate": rate,
            "cpu": 100.0 * (c1 - c0) / 1e9 / wall,
            "wakes": (s1 - s0) / wall,
            "per_record": (s1 - s0) / wall / rate if rate else 0.0,
        }
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    builds = {"old": sys.argv[1], "new": sys.argv[2]}
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    sim = os.path.join(builds["new"], "tekscope-sim")
    results = {}
    for r in range(runs):
        for pattern in PATTERNS:
            for name, run_dir in builds.items():
                results.setdefault((pattern, name), []).append(
                    one_run(run_dir, sim, pattern, seconds))
    print(f"line limit: {LIMIT:.4f} records/s; medians of {runs} runs of {seconds:.0f} s")
    print(f"{'delivery':8} {'build':5} {'records/s':>9} {'% limit':>8} {'cpu %':>7} "
          f"{'serial wakes/s':>15} {'per record':>10}")
    for pattern in PATTERNS:
        for name in builds:
            rs = results[(pattern, name)]
            med = {k: statistics.median(x[k] for x in rs) for k in rs[0]}
            print(f"{pattern:8} {name:5} {med['rate']:9.4f} {100 * med['rate'] / LIMIT:8.2f} "
                  f"{med['cpu']:7.3f} {med['wakes']:15.1f} {med['per_record']:10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
