#!/usr/bin/python3
"""The analyser's SCPI server driven by PyVISA (pyvisa-py) and by raw sockets.

Runs the analyser of the run directory against its simulated instrument with --server 0 and
learns the port from its console. Loopback only; nothing here waits for a time to pass: every
wait is for an answer or an end, bounded by the client's time-out and ctest's as hang limits.

    scpi_server_test.py RUN_DIR [unittest arguments]
"""

import csv
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

import pyvisa

RUN_DIR = None
HANG_LIMIT_MS = 60000  # a reply that does not come within this is a hang, not slowness
TONE_HZ = 1500.0


class Analyser:
    """One analyser with its own working directory, in a window under Xvfb or headless."""

    def __init__(self, window=False):
        self.dir = tempfile.TemporaryDirectory(prefix="orvante-scpi-")
        self.xvfb = None
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        args = [os.path.join(RUN_DIR, "orvante"), "--sim", "--sim-tone", str(TONE_HZ),
                "--sim-unpaced", "--server", "0", "--dir", self.dir.name]
        if window:
            # Xvfb names its display on the descriptor it is given, once it is ready.
            read_end, write_end = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as f:
                env["DISPLAY"] = ":" + f.readline().strip()
            # The X libraries SDL loads keep allocations a leak check cannot name (as in the
            # other window tests); the headless runs keep their leak check.
            env["ASAN_OPTIONS"] = "detect_leaks=0"
        else:
            args.insert(1, "--headless")
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.console = []
        self.port = None
        for line in self.proc.stdout:
            line = line.decode("utf-8", "replace")
            self.console.append(line)
            m = re.match(r"SCPI server on 127\.0\.0\.1:(\d+) \(this computer only\)", line)
            if m:
                self.port = int(m.group(1))
                break
        if self.port is None:
            raise AssertionError("no server line:\n" + "".join(self.console))
        self.rm = pyvisa.ResourceManager("@py")

    def client(self):
        inst = self.rm.open_resource(f"TCPIP::127.0.0.1::{self.port}::SOCKET",
                                     read_termination="\n", write_termination="\n",
                                     timeout=HANG_LIMIT_MS)
        return inst

    def raw(self):
        s = socket.create_connection(("127.0.0.1", self.port))
        s.settimeout(HANG_LIMIT_MS / 1000)
        return s

    def end(self):
        """Ends the run as a user's end signal does; the exit code and the rest of the console."""
        self.proc.send_signal(signal.SIGTERM)
        rest = self.proc.stdout.read().decode("utf-8", "replace")
        code = self.proc.wait()
        self.console.append(rest)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        return code

    def cleanup(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.kill()
            self.xvfb.wait()
        self.rm.close()
        self.dir.cleanup()


def f32(values):
    """The values as 32-bit floats read back: ASCII's shortest text and a block then agree."""
    return [struct.unpack("<f", struct.pack("<f", v))[0] for v in values]


def records_of(inst):
    return json.loads(inst.query("FETC:MEAS?"))["records"]


def spans_from_driver(run_dir):
    """The TDS 210's full scales in Hz, as its driver file gives them (label, format, s/div)."""
    spans = []
    with open(os.path.join(run_dir, "TDS210.DRV"), encoding="latin-1") as f:
        for line in f:
            m = re.match(r"menu_x\[\d+\]\s*=\s*\{[^,]*,[^,]*,([^}]*)\}", line)
            if m:
                spans.append(125.0 / float(m.group(1)))
    return spans


class ServerCommands:
    """The commands a bench script uses, in a run of its own; the subclasses choose the run."""

    window = False

    def setUp(self):
        self.a = Analyser(window=self.window)
        self.addCleanup(self.a.cleanup)
        self.inst = self.a.client()
        self.addCleanup(self.inst.close)

    def test_a_bench_script_runs_through(self):
        inst = self.inst
        # Identity and the error queue.
        idn = inst.query("*IDN?").split(",")
        self.assertEqual(idn[0], "ORVANTE")
        self.assertEqual(idn[1], "TDS210")
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')
        inst.write("FREQ:NOPE 3")
        inst.write("FREQ:SPAN 4321")
        inst.write("WIND SQUARE")
        self.assertEqual(inst.query("SYST:ERR?"), '-113,"Undefined header;FREQ:NOPE"')
        self.assertEqual(inst.query("SYST:ERR?"), '-222,"Data out of range;FREQ:SPAN"')
        self.assertEqual(inst.query("SYST:ERR?"), '-224,"Illegal parameter value;WIND"')
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')

        # A span of the model's, set and read back; the lines' frequencies follow it.
        spans = spans_from_driver(RUN_DIR)
        span = min(s for s in spans if s >= 4 * TONE_HZ)
        inst.write(f"FREQ:SPAN {span / 1000:g} kHz")
        self.assertAlmostEqual(float(inst.query("FREQ:SPAN?")), span, delta=span * 1e-6)
        freqs = inst.query_ascii_values("TRAC:FREQ?")
        self.assertEqual(len(freqs), 512)
        for i in (0, 1, 256, 511):
            self.assertAlmostEqual(freqs[i], i * span / 512, delta=span * 1e-6)
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')

        # Stop and start; a wait for records only while running.
        inst.write("INIT:CONT OFF")
        self.assertEqual(inst.query("INIT:CONT?"), "0")
        inst.write("INIT:REC 1")
        self.assertEqual(inst.query("SYST:ERR?"), '-221,"Settings conflict;INIT:REC"')
        inst.write("INIT:CONT ON")
        before = records_of(inst)
        self.assertEqual(inst.query("INIT:REC 6;*OPC?"), "1")
        self.assertGreaterEqual(records_of(inst), before + 6)

        # The report: the tone the simulator plays, within a line of the span.
        report = json.loads(inst.query("FETC:MEAS?"))
        self.assertEqual(report["model"], "TDS210")
        self.assertAlmostEqual(report["fundamental_hz"], TONE_HZ, delta=span / 512)

        # The live trace, stopped so both formats read the same record: ASCII and the block
        # agree, and its highest line outside the DC lobe is the tone's.
        inst.write("INIT:CONT OFF")
        ascii = inst.query_ascii_values("TRAC:DATA? LIVE")
        inst.write("FORM REAL,32")
        self.assertEqual(inst.query("FORM?"), "REAL,32")
        block = inst.query_binary_values("TRAC:DATA? LIVE", datatype="f", is_big_endian=False)
        self.assertEqual(len(ascii), 512)
        self.assertEqual(f32(ascii), list(block))
        top = max(range(8, 512), key=lambda i: ascii[i])
        self.assertLessEqual(abs(top - TONE_HZ / span * 512), 1.5)
        # The block's bytes as the standard lays them out: #, digits, length, floats.
        inst.write("TRAC:DATA? LIVE")
        raw = inst.read_raw()
        self.assertEqual(raw[:6], b"#42048")
        self.assertEqual(len(raw), 6 + 2048 + 1)
        self.assertEqual(list(struct.unpack("<512f", raw[6:6 + 2048])), f32(ascii))
        inst.write("FORM ASC")

        # A document stored as the menu numbers it, holding the trace read above.
        inst.write("MMEM:STOR:CSV")
        name = inst.query("MMEM:STOR:LAST?").strip('"')
        self.assertEqual(name, "DOC/FFT_0000.CSV")
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')
        with open(os.path.join(self.a.dir.name, name), newline="", encoding="utf-8") as f:
            rows = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
        self.assertEqual(rows[0][:2], ["frequency_hz", "level_db"])
        self.assertEqual([float(r[1]) for r in rows[1:]], [round(v, 1) for v in ascii])

        # The span chosen is in ORVANTE.CFG after the end: its index counts from the driver
        # file's last span.
        self.assertEqual(self.a.end(), 0, "".join(self.a.console))
        with open(os.path.join(self.a.dir.name, "ORVANTE.CFG"), "rb") as f:
            cfg = f.read()
        self.assertEqual(cfg[2], len(spans) - 1 - spans.index(span))


class HeadlessCommands(ServerCommands, unittest.TestCase):
    window = False


class WindowCommands(ServerCommands, unittest.TestCase):
    window = True


class HostileClients(unittest.TestCase):
    """Each hostile client beside a well-behaved one, which keeps its answers."""

    def setUp(self):
        self.a = Analyser()
        self.addCleanup(self.a.cleanup)
        self.good = self.a.client()
        self.addCleanup(self.good.close)
        self.idn = self.good.query("*IDN?")

    def assertGoodClientServed(self):
        self.assertEqual(self.good.query("*IDN?"), self.idn)
        self.assertEqual(self.good.query("INIT:REC 2;*OPC?"), "1")
        self.assertEqual(self.good.query("SYST:ERR?"), '0,"No error"')

    def test_a_line_over_64_kb_is_dropped_with_an_error(self):
        bad = self.a.raw()
        bad.sendall(b"A" * (200 * 1024))
        self.assertGoodClientServed()
        bad.sendall(b";*IDN?\nSYST:ERR?\n")
        reply = bad.makefile("rb").readline()
        self.assertEqual(reply, b'-363,"Input buffer overrun;line over 64 KB"\n')
        bad.close()

    def test_binary_bytes_give_errors(self):
        bad = self.a.raw()
        bad.sendall(bytes(range(256)) * 64 + b"\n\x00\xff\xfe*IDN?\n")
        self.assertGoodClientServed()
        bad.sendall(b"SYST:ERR?\n")
        reply = bad.makefile("rb").readline()
        self.assertRegex(reply, rb'^-1(01|02|11),"')
        bad.close()

    def test_a_client_that_never_reads_is_closed(self):
        bad = self.a.raw()
        bad.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        query = b"TRAC:DATA?;TRAC:FREQ?\n" * 64
        with self.assertRaises((BrokenPipeError, ConnectionResetError)):
            for _ in range(100000):
                bad.sendall(query)
        bad.close()
        self.assertGoodClientServed()

    def test_a_fifth_client_is_refused_and_a_freed_slot_taken(self):
        others = [self.a.raw() for _ in range(3)]
        fifth = self.a.raw()
        self.assertEqual(fifth.recv(1), b"")  # closed at once
        fifth.close()
        self.assertGoodClientServed()
        # A client that ends its side is let go by the server, which then closes its own: once
        # that end is seen here, the slot is free.
        leaving = others.pop()
        leaving.shutdown(socket.SHUT_WR)
        self.assertEqual(leaving.recv(1), b"")
        leaving.close()
        again = self.a.raw()
        again.sendall(b"*IDN?\n")
        self.assertEqual(again.makefile("rb").readline().decode().strip(), self.idn)
        for s in others + [again]:
            s.close()

    def test_half_open_and_silent_clients_hold_nothing(self):
        # One stops in the middle of a line and says nothing more; one closes its sending side
        # after a query and still gets the answer, then the end.
        silent = self.a.raw()
        silent.sendall(b"*ID")
        half = self.a.raw()
        half.sendall(b"INIT:REC 2;*OPC?;*IDN?")
        half.shutdown(socket.SHUT_WR)
        self.assertGoodClientServed()
        reply = half.makefile("rb").read()
        self.assertEqual(reply.decode(), "1;" + self.idn + "\n")
        half.close()
        silent.close()
        self.assertGoodClientServed()


def main():
    global RUN_DIR
    RUN_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
