#!/usr/bin/python3
"""The SCPI server's cost: the analyser's CPU use without a client and with silent clients
connected, stopped and live, side by side; then the round trip of queries while live.

    bench/server_rest.py [-t SECONDS] [-n QUERIES] [RUN_DIR...]
        (default: 10 s a window, 200 queries of each kind, build/run)

Each side (a run directory with orvante and its assets, for example the build before a change
and after it) runs orvante --headless --sim --server 0 (paced at 19200 baud, as an instrument);
the start-up is over when "INIT:REC 1;*OPC?" answers. CPU use is the process's user and system
time over the wall time of the window (all threads, /proc/PID/stat). Latency is measured with a
plain socket (no client library in the figure): a query sent, its whole reply read.
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ


class Client:
    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""

    def query(self, text):
        self.s.sendall(text.encode() + b"\n")
        while b"\n" not in self.buf:
            chunk = self.s.recv(65536)
            if not chunk:
                raise RuntimeError("connection closed")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line

    def block(self, text):
        """A query whose reply is a definite-length block and its LF."""
        self.s.sendall(text.encode() + b"\n")
        while len(self.buf) < 2 or len(self.buf) < 2 + int(self.buf[1:2]):
            self.buf += self.s.recv(65536)
        digits = int(self.buf[1:2])
        need = 2 + digits + int(self.buf[2:2 + digits]) + 1
        while len(self.buf) < need:
            self.buf += self.s.recv(65536)
        reply, self.buf = self.buf[:need], self.buf[need:]
        return reply

    def close(self):
        self.s.close()


class Analyser:
    def __init__(self, run_dir):
        self.work = tempfile.mkdtemp(prefix="orvante-bench-")
        self.proc = subprocess.Popen(
            [os.path.join(run_dir, "orvante"), "--headless", "--sim", "--server", "0", "--dir",
             self.work], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        self.port = None
        for line in self.proc.stdout:
            if line.startswith(b"SCPI server on 127.0.0.1:"):
                self.port = int(line.split(b":")[1].split()[0])
                break
        if not self.port:
            raise RuntimeError("no server line")
        # The console keeps being read, so the pipe never fills.
        self.drain = subprocess.Popen(["cat"], stdin=self.proc.stdout, stdout=subprocess.DEVNULL)
        c = Client(self.port)
        c.query("INIT:REC 1;*OPC?")
        c.close()

    def cpu_percent(self, seconds):
        c0, w0 = cpu_seconds(self.proc.pid), time.monotonic()
        time.sleep(seconds)
        c1, w1 = cpu_seconds(self.proc.pid), time.monotonic()
        return 100.0 * (c1 - c0) / (w1 - w0)

    def end(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        self.drain.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def latencies(client, query, count, block=False):
    out = []
    for _ in range(count):
        t = time.perf_counter()
        (client.block if block else client.query)(query)
        out.append((time.perf_counter() - t) * 1000.0)
    out.sort()
    return out


def side(run_dir, seconds, count):
    a = Analyser(run_dir)
    rows = {}
    try:
        for state in ("live", "stopped"):
            control = Client(a.port)
            control.query("INIT:CONT " + ("ON" if state == "live" else "OFF") + ";*OPC?")
            control.close()
            rows[f"{state}, no client"] = a.cpu_percent(seconds)
            silent = [Client(a.port)]
            rows[f"{state}, 1 silent client"] = a.cpu_percent(seconds)
            silent += [Client(a.port) for _ in range(3)]
            rows[f"{state}, 4 silent clients"] = a.cpu_percent(seconds)
            for s in silent:
                s.close()
        c = Client(a.port)
        c.query("INIT:CONT ON;*OPC?")
        lat = {
            "*IDN?": latencies(c, "*IDN?", count),
            "FETC:MEAS?": latencies(c, "FETC:MEAS?", count),
            "TRAC:DATA? (ASCII)": latencies(c, "TRAC:DATA?", count),
        }
        c.query("FORM REAL,32;*OPC?")
        lat["TRAC:DATA? (block)"] = latencies(c, "TRAC:DATA?", count, block=True)
        c.close()
    finally:
        a.end()
    return rows, lat


def main():
    p = argparse.ArgumentParser()
    p.add_argument("-t", type=float, default=10.0)
    p.add_argument("-n", type=int, default=200)
    p.add_argument("runs", nargs="*")
    args = p.parse_args()
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sides = args.runs or [os.path.join(top, "build", "run")]
    results = [side(r, args.t, args.n) for r in sides]
    width = 28
    names = "".join(f"{os.path.basename(os.path.dirname(s)) or s:>16}" for s in sides)
    print(f"{'CPU, % of one core':<{width}}" + names)
    for key in results[0][0]:
        print(f"{key:<{width}}" + "".join(f"{r[0][key]:>15.3f}%" for r in results))
    heads = "".join(f"{'median / p95 / max':>24}" for _ in sides)
    print(f"{'query round trip, live, ms':<{width}}" + heads)
    for key in results[0][1]:
        cells = ""
        for r in results:
            v = r[1][key]
            cells += f"{statistics.median(v):>10.3f} {v[int(len(v) * 0.95) - 1]:>6.3f} {v[-1]:>6.2f}"
        print(f"{key:<{width}}{cells}")


if __name__ == "__main__":
    sys.exit(main())
