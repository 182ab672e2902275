#!/usr/bin/env python3
"""Measuring helpers for bench/at_rest.sh (Linux /proc, X11 through ctypes).

  rest_probe.py watch PID SECONDS [LOG]
      CPU use of the process (all threads) over the window, wake-ups per second of each thread
      (voluntary and involuntary context switches), resident memory at the end and at its peak,
      and with LOG (a simulator command log) the records per second: the rate between the first
      and the last new data request seen in the window, the log polled every 2 ms.
  rest_probe.py keys DISPLAY TRIALS
      Key to screen: presses F1 through XTest on the analyser's window and times until the
      button strip on the X server's screen changes; prints the median in milliseconds.
  rest_probe.py menu DISPLAY TRIALS
      Key to command: presses F3 and times until the span menu is on the X server's screen,
      then closes it with Esc; prints the median and the longest in milliseconds.

Output is one line of key=value pairs for the shell script to pick up.
"""
import ctypes
import os
import statistics
import sys
import time

HZ = os.sysconf("SC_CLK_TCK")


def thread_table(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu = int(fields[11]) + int(fields[12])
            out[int(tid)] = (name, switches, cpu)
        except (FileNotFoundError, ProcessLookupError, IndexError):
            pass
    return out


def process_cpu_ns(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def memory(pid):
    rss = hwm = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
    return rss, hwm


def count_requests(path, state):
    """New complete 'CURVE?' lines since the last call (state keeps the offset and a partial)."""
    try:
        with open(path, "rb") as f:
            f.seek(state["offset"])
            data = f.read()
    except FileNotFoundError:
        return 0
    state["offset"] += len(data)
    text = state["rest"] + data
    lines = text.split(b"\n")
    state["rest"] = lines.pop()
    return sum(1 for line in lines if line.strip() == b"CURVE?")


def label_threads(pid, table):
    """Names for the threads: their own, or by order of creation where they have none."""
    names = {}
    order = sorted(table)
    for i, tid in enumerate(order):
        name = table[tid][0]
        if tid == pid:
            name = "main"
        elif name in ("orvante", "tekscope-sim"):
            name = f"thread{i}"
        names[tid] = name
    return names


def watch(pid, seconds, log):
    t0 = time.monotonic()
    c0 = process_cpu_ns(pid)
    th0 = thread_table(pid)
    state = {"offset": 0, "rest": b""}
    if log:
        count_requests(log, state)  # what is there already does not count
    seen = 0
    first = last = None
    n_first = n_last = 0
    end = t0 + seconds
    while True:
        now = time.monotonic()
        if now >= end:
            break
        if log:
            new = count_requests(log, state)
            if new:
                seen += new
                if first is None:
                    first, n_first = now, seen
                last, n_last = now, seen
            time.sleep(0.002)
        else:
            time.sleep(min(0.2, end - now))
    t1 = time.monotonic()
    c1 = process_cpu_ns(pid)
    th1 = thread_table(pid)
    rss, hwm = memory(pid)
    wall = t1 - t0
    fields = [f"cpu={100.0 * (c1 - c0) / 1e9 / wall:.3f}", f"rss_kb={rss}", f"hwm_kb={hwm}"]
    if log:
        rate = (n_last - n_first) / (last - first) if first is not None and last > first else 0.0
        fields.append(f"rate={rate:.4f}")
    names = label_threads(pid, th1)
    busy = []
    other_wakes = 0
    for tid in sorted(th1):
        name, sw, _ = th1[tid]
        before = th0.get(tid, (name, sw, 0))
        wakes = (sw - before[1]) / wall
        if names[tid].startswith(("llvmpipe", "thread")) and wakes < 1 and names[tid] != "main":
            other_wakes += wakes
            continue
        busy.append(f"{names[tid]}:{wakes:.0f}")
    fields.append("wakes=" + ",".join(busy))
    print(" ".join(fields))


def press_to_screen(display, trials, keysym, region, undo=None):
    """Median milliseconds from a key press (XTest) to a change of the region (x, y, w, h in
    screen pixels) on the X server's screen; with undo, that key is pressed after each trial and
    the screen left to settle."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]

    class XWindowAttributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("rest", ctypes.c_char * 256)]

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                         ctypes.POINTER(XWindowAttributes)]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return []
    root = x11.XDefaultRootWindow(dpy)
    # The analyser's window: the largest child of the root.
    r, p = ctypes.c_ulong(), ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    n = ctypes.c_uint()
    x11.XQueryTree(dpy, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children),
                   ctypes.byref(n))
    best = None
    for i in range(n.value):
        a = XWindowAttributes()
        x11.XGetWindowAttributes(dpy, children[i], ctypes.byref(a))
        if best is None or a.width * a.height > best[2] * best[3]:
            best = (a.x, a.y, a.width, a.height)
    if n.value:
        x11.XFree(children)
    if best is None:
        return []
    wx, wy, ww, wh = best
    scale = max(1, min(ww // 656, wh // 496))
    left = wx + (ww - 640 * scale) // 2
    top = wy + (wh - 480 * scale) // 2
    rx, ry, rw, rh = region
    sx, sy, sw, sh = left + rx * scale, top + ry * scale, rw * scale, rh * scale
    # The pointer away from the buttons and menus, over the window (the focus follows it).
    xtst.XTestFakeMotionEvent(dpy, -1, left + 600 * scale, top + 100 * scale, 0)
    x11.XSync(dpy, 0)
    code = x11.XKeysymToKeycode(dpy, keysym)
    undo_code = x11.XKeysymToKeycode(dpy, undo) if undo else None

    def grab():
        img = x11.XGetImage(dpy, root, sx, sy, sw, sh, 0xFFFFFFFF, 2)  # ZPixmap
        im = ctypes.cast(img, ctypes.POINTER(XImage)).contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        x11.XFree(ctypes.c_void_p(im.data))
        x11.XFree(ctypes.c_void_p(img))
        return data

    def settle(last, quiet=0.4, limit=5.0):
        t_end = time.monotonic() + limit
        stable_since = time.monotonic()
        while time.monotonic() < t_end:
            cur = grab()
            if cur != last:
                last, stable_since = cur, time.monotonic()
            elif time.monotonic() - stable_since >= quiet:
                break
            time.sleep(0.01)
        return last

    def press(c):
        xtst.XTestFakeKeyEvent(dpy, c, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, c, 0, 0)
        x11.XFlush(dpy)

    times = []
    base = settle(grab())
    for _ in range(trials):
        press(code)
        t0 = time.monotonic()
        changed = False
        while time.monotonic() - t0 < 2.0:
            if grab() != base:
                changed = True
                break
        if changed:
            times.append(1000.0 * (time.monotonic() - t0))
        if undo_code:
            settle(grab())
            press(undo_code)
        base = settle(grab())
    return times


def keys(display, trials):
    # F1 to its button's face in the strip along the bottom (the stop/start button is its first).
    times = press_to_screen(display, trials, 0xFFBE, (9, 440, 70, 39))
    print(f"key_ms={statistics.median(times):.1f}" if times else "key_ms=nan")


def menu(display, trials):
    # F3 to the frequency span menu open on the screen (its box is centred on (320, 253)), then
    # Esc to close it. Tone and delay are a tick each, so the command may come 55 to 110 ms
    # after the press; the maximum shows whether it ever waited for a further tick.
    times = press_to_screen(display, trials, 0xFFC0, (200, 135, 240, 30), undo=0xFF1B)
    if times:
        print(f"menu_ms={statistics.median(times):.1f} menu_max_ms={max(times):.1f}")
    else:
        print("menu_ms=nan menu_max_ms=nan")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "watch":
        watch(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else None)
    elif len(sys.argv) == 4 and sys.argv[1] == "keys":
        keys(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "menu":
        menu(sys.argv[2], int(sys.argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
