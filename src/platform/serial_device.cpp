// The serial device over termios, with its I/O thread, and the in-memory loopback.
//
// The I/O thread sleeps in poll() until the line has what the program waits for. Received
// bytes reach the driver's receive step as soon as they are read, a read's worth at a time, and
// the thread wakes the program's Idle() only when a waiting pass can make progress: at the end
// of a definite-length block ("#41024" and its 1024 bytes and line end, the waveform reply) or
// for any byte outside one (a text reply, a byte a receive loop waits for). Inside a block on a
// slow line it rests until just before the block's end is due, since the terminal wakes a
// poller for every delivery (a UART's FIFO trigger, a USB adapter's latency timer, a burst).
// On a line faster than its speed (a pseudo-terminal at full speed) the program's own wait reads
// the line instead (SerialDeviceWaitFd), one thread hop fewer per reply; for a while after each
// block's end the I/O thread leaves the line to it, and takes it back when the program stays busy.
// The terminal is set up once at the start; no termios call follows. Each request goes out in
// one write. Flow control is the kernel's RTS/CTS; the thread never polls the modem lines.
#include "platform/serial_device.h"

#include "platform/com_ports.h"
#include "platform/idle.h"
#include "platform/wake.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// The kernel's termios2, for speeds without a B constant (7200, 3600 and about 2000 baud).
// glibc's termios.h does not declare it, and the kernel header cannot be included beside it.
struct termios2 { // NOLINT(readability-identifier-naming): the kernel's name
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
#ifndef BOTHER
#define BOTHER 0010000
#endif

namespace {

// Where the received stream stands with respect to a definite-length block ('#', a digit n,
// n length digits, the body, then one line-end byte that belongs to the reply).
struct BlockScan {
    enum State { TEXT, HASH, DIGITS, BODY } state = TEXT;
    int digits = 0;
    uint32_t left = 0;  // the length read so far, then the bytes of the block still to come
    uint32_t total = 0; // the whole block's bytes, header and line end included, once known
};

// A length beyond any reply this program asks for is taken for text.
constexpr uint32_t LONGEST_BLOCK = 65535;

// Plain data only: the I/O thread may still run while a program ends through exit(), and
// nothing here has a destructor that could pull its state away under it.
struct DeviceState {
    bool loopback_selected = false;
    bool is_open = false;
    bool loopback = false; // the open one is the loopback
    int loopback_breaks = 0;
    int fd = -1;
    int wake_fd = -1;
    bool have_termios = false;
    termios saved{};
    termios live{}; // as set by the start
    // A USB adapter's latency timer was set short at the start, and goes back at the close.
    bool low_latency_set = false;
    serial_struct saved_serial{};
    uint32_t baud = 19200;
    SerialDeviceHooks hooks{};
    pthread_t io_thread{};
    bool io_running = false;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> received_total{0};
    // The line runs faster than its speed: a program's wait reads it itself.
    std::atomic<bool> fast{false};
    // Until then (the steady clock's nanoseconds) the I/O thread leaves the line to that wait.
    std::atomic<int64_t> handed_until{0};
    std::atomic<int> tx_register{-1}; // a byte handed to the I/O thread to send, or -1
    std::atomic<int> tx_unsent{0};    // non-zero while the I/O thread owns the transmit buffer
    uint8_t out[4096];                // the transmit buffer: one request, written at once
    int out_len = 0, out_off = 0;
    bool cts = true; // loopback CTS
    char path[256] = {};
    char error[400] = {};
};

DeviceState dev;
char path_buffer[256];

void SetError(const char* path, const char* reason, const char* hint) {
    snprintf(dev.error, sizeof dev.error, "%s: %s%s", path, reason, hint);
}

void SetErrno(const char* path, int err) {
    const char* hint = "";
    if (err == EACCES || err == EPERM)
        hint = " (is the user in the dialout group?)";
    else if (err == EBUSY)
        hint = " (in use by another program)";
    SetError(path, strerror(err), hint);
}

speed_t SpeedConstant(uint32_t baud) {
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return 0;
    }
}

void Wake() {
    uint64_t one = 1;
    if (dev.wake_fd >= 0 && write(dev.wake_fd, &one, sizeof one) < 0) {
        // The counter only overflows after 2^64 wakes; nothing to do.
    }
}

// Feeds one received byte; true when it is one a waiting program should look at now.
bool ScanByte(BlockScan& s, uint8_t b) {
    switch (s.state) {
    case BlockScan::TEXT:
        if (b != '#') return true;
        s.state = BlockScan::HASH;
        return false;
    case BlockScan::HASH:
        if (b < '1' || b > '9') break;
        s.digits = b - '0';
        s.left = 0;
        s.total = 2 + uint32_t(s.digits);
        s.state = BlockScan::DIGITS;
        return false;
    case BlockScan::DIGITS:
        if (b < '0' || b > '9') break;
        s.left = s.left * 10 + uint32_t(b - '0');
        if (s.left > LONGEST_BLOCK) break;
        if (--s.digits == 0) {
            s.left += 1; // the line end after the body
            s.total += s.left;
            s.state = BlockScan::BODY;
        }
        return false;
    case BlockScan::BODY:
        if (--s.left != 0) return false;
        s.state = BlockScan::TEXT;
        return true;
    }
    s.state = BlockScan::TEXT;
    return true;
}

// Feeds what one read brought; true when a byte of it is one a waiting program should look at.
// The body of a block is passed over in one step. *ended is the length of the last block that
// ended in it, or 0; *begun_before tells whether that block was under way before it.
bool Scan(BlockScan& s, const uint8_t* bytes, int count, uint32_t* ended, bool* begun_before) {
    bool wake = false;
    bool under_way = s.state != BlockScan::TEXT;
    *ended = 0;
    *begun_before = false;
    for (int i = 0; i < count; i++) {
        if (s.state == BlockScan::BODY && s.left > 1) {
            uint32_t skip = s.left - 1; // all but the block's last byte
            if (skip > uint32_t(count - i)) skip = uint32_t(count - i);
            s.left -= skip;
            i += int(skip) - 1;
            continue;
        }
        const bool body = s.state == BlockScan::BODY;
        wake |= ScanByte(s, bytes[i]);
        if (body && s.state == BlockScan::TEXT) {
            *ended = s.total;
            *begun_before = under_way;
            under_way = false;
        }
    }
    return wake;
}

// Fills the transmit buffer with first and what follows it in the driver's queue: the request
// goes out in one write.
void Gather(int first) {
    int n = 0;
    dev.out[n++] = uint8_t(first);
    while (n < int(sizeof dev.out)) {
        int next = dev.hooks.transmit(true); // the kernel holds the line while CTS is off
        if (next < 0) break;
        dev.out[n++] = uint8_t(next);
    }
    dev.out_off = 0;
    dev.out_len = n;
}

// Writes what the transmit buffer holds; true when it is all gone (or the line with it).
bool WriteOut() {
    ssize_t w = write(dev.fd, dev.out + dev.out_off, size_t(dev.out_len - dev.out_off));
    if (w > 0) dev.out_off += int(w);
    if (w < 0 && errno != EAGAIN && errno != EINTR) dev.out_off = dev.out_len; // the line is gone
    return dev.out_off == dev.out_len;
}

// The pace of the line inside a block: when it began and how many of its bytes, header
// included, came after the read that began it (below PACE_BYTES the pace is not yet known), and the
// earliest moment its last byte can be expected: at every read, the time the bytes still to come
// need at the line's own speed (10 bits a byte, the fewest a character takes), counted from the
// read. The read that handed its bytes over soonest after they came gives the closest bound.
struct Pace {
    std::chrono::steady_clock::time_point start, end;
    uint32_t bytes = 0;
};

// Below this many bytes since the block began the pace is not yet known.
constexpr uint32_t PACE_BYTES = 4;

// Inside a block whose pace is known.
bool PaceKnown(const BlockScan& s, const Pace& pace) {
    return s.state == BlockScan::BODY && pace.bytes >= PACE_BYTES;
}
// A rest shorter than this saves no wake-up: the line's next delivery or two come sooner.
constexpr double SHORTEST_REST_S = 0.020;
// A rest ends this long before the block's end is expected, so that the end is read when it
// comes and not after: a millisecond, and one more for the rest's wait, which is counted in
// whole milliseconds and rounded up.
constexpr double REST_MARGIN_S = 0.002;
// The kernel may end a poll's wait up to this share of it late (its slack, 0.1 %).
constexpr double POLL_SLACK = 0.001;
// A rest never lets more than this pile up unread: half the terminal's input buffer, so that a
// line without working RTS/CTS loses nothing.
constexpr uint32_t REST_BYTES = 2048;

double ByteSeconds() {
    return 10.0 / (dev.baud ? dev.baud : 19200);
}

// Notes a read inside a block (or the one that began it) for the block's expected end.
void NoteBlockRead(const BlockScan& s, Pace& pace, std::chrono::steady_clock::time_point now) {
    auto end = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(s.left * ByteSeconds()));
    if (end < pace.end) pace.end = end;
}

// How long the thread may rest before it looks at the line again: on a slow line (a real
// 19200-baud one sends a block in about half a second, in deliveries of 14 to a hundred bytes)
// until just before the block's end is expected, so that it reads a block in a few steps
// instead of waking for every delivery; on a fast one (a pseudo-terminal at full speed), whose
// pace so far is quicker than the rest of the block at the line's speed, not at all.
int RestMs(const BlockScan& s, const Pace& pace, std::chrono::steady_clock::time_point now) {
    if (!PaceKnown(s, pace)) return 0;
    double elapsed = std::chrono::duration<double>(now - pace.start).count();
    if (elapsed <= 0.0) return 0;
    double bytes = s.left < REST_BYTES ? s.left : REST_BYTES;
    double at_pace = bytes * elapsed / pace.bytes;
    double to_end = std::chrono::duration<double>(pace.end - now).count();
    double at_speed = bytes * ByteSeconds();
    if (to_end > at_speed) to_end = at_speed;
    double rest_s = (at_pace < to_end ? at_pace : to_end) * (1.0 - POLL_SLACK) - REST_MARGIN_S;
    if (rest_s < SHORTEST_REST_S) return 0;
    return int(rest_s * 1000.0);
}

// A terminal may hold this many received bytes before it hands them on (a UART's FIFO, a USB
// adapter's packet): they may have crossed the line before a read found it empty.
constexpr uint32_t HELD_BYTES = 256;
// How long after a block's end the I/O thread leaves the line to a program's wait: much more
// than a pass's work, so that the program reads the next reply itself; a program busy for longer
// has its replies read by the I/O thread again.
constexpr auto HANDOVER = std::chrono::milliseconds(20);

// Whether a block that has just ended came faster than the line's speed allows. All of it came
// after a read found the line empty (at since), so all but what a terminal holds crossed the
// line after that, which takes its time at the line's speed; a block in less than half of it
// came from a pseudo-terminal at full speed.
bool CameFast(uint32_t length, std::chrono::steady_clock::time_point since,
              std::chrono::steady_clock::time_point now) {
    if (length <= HELD_BYTES || since == std::chrono::steady_clock::time_point{}) return false;
    double took = std::chrono::duration<double>(now - since).count();
    return took < 0.5 * (length - HELD_BYTES) * ByteSeconds();
}

int64_t Nanoseconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// What the line has brought so far, for whichever thread reads it next: the I/O thread or a
// program's wait that reads the line itself. One reads at a time, under the lock, so that the
// bytes reach the driver in the line's order and the scan and the pace follow them.
struct LineReader {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    uint8_t in[4096];
    BlockScan scan;
    Pace pace;
    // A rest the last read found, for the I/O thread to take.
    std::chrono::steady_clock::time_point rest_until{};
    // When a read last found the line empty, and when one did before the current block began.
    std::chrono::steady_clock::time_point drained{}, block_drained{};
};

LineReader reader;

// The I/O thread's own state between its steps.
struct IoState {
    bool hung_up = false;
    std::chrono::steady_clock::time_point rest_until{};
};

void DrainWake() {
    uint64_t n;
    if (read(dev.wake_fd, &n, sizeof n) < 0) {
        // Spurious wake; the loop looks at everything anyway.
    }
}

// The transmitter: a byte handed over while this thread still wrote, or the rest of a write the
// program began that the line did not take at once. True when the buffer has just emptied (more
// may have been handed over meanwhile); *sending tells whether bytes wait for the line.
bool TransmitStep(const IoState& io, bool* sending) {
    if (dev.tx_unsent.load(std::memory_order_acquire) == 0) {
        int b = dev.tx_register.exchange(-1);
        if (b >= 0) {
            dev.tx_unsent.store(1, std::memory_order_relaxed);
            Gather(b);
            dev.tx_unsent.store(dev.out_len, std::memory_order_release);
        }
    }
    *sending = dev.tx_unsent.load(std::memory_order_acquire) > 0;
    if (*sending && !io.hung_up && WriteOut()) {
        dev.tx_unsent.store(0, std::memory_order_release);
        IdleWake(); // the transmitter is free again: a send or its wait goes on
        return true;
    }
    return false;
}

// A rest inside a slow block: only the program (a request to send, the stop) ends it early.
// True when the program did.
bool RestStep(IoState& io) {
    auto now = std::chrono::steady_clock::now();
    if (now >= io.rest_until) return false;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(io.rest_until - now);
    pollfd w = {dev.wake_fd, POLLIN, 0};
    if (poll(&w, 1, int(ms.count()) + 1) <= 0) return false;
    DrainWake();
    return true;
}

// Takes the rest the last read found, on whichever thread it read.
void TakeRest(IoState& io) {
    pthread_mutex_lock(&reader.lock);
    if (reader.rest_until != std::chrono::steady_clock::time_point{}) {
        io.rest_until = reader.rest_until;
        reader.rest_until = {};
    }
    pthread_mutex_unlock(&reader.lock);
}

bool InBlock() {
    pthread_mutex_lock(&reader.lock);
    const bool body = reader.scan.state == BlockScan::BODY;
    pthread_mutex_unlock(&reader.lock);
    return body;
}

// Reads everything the line holds and hands it to the driver, on the calling thread; true when
// a byte of it is one a waiting program should look at now. *hung_up tells that the line is
// gone. With quiet set (the I/O thread's wait inside a block timed out), a block that has
// received nothing since the count *quiet was cut short.
bool ReadStep(bool* hung_up, const uint32_t* quiet) {
    using Clock = std::chrono::steady_clock;
    LineReader& r = reader;
    pthread_mutex_lock(&r.lock);
    const auto now = Clock::now();
    bool wake = false;
    *hung_up = false;
    for (;;) {
        ssize_t n = read(dev.fd, r.in, sizeof r.in);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) r.drained = now;
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) *hung_up = true;
            break;
        }
        dev.hooks.receive(r.in, int(n));
        const bool in_block = r.scan.state != BlockScan::TEXT;
        uint32_t ended = 0;
        bool begun_before = false;
        bool look = Scan(r.scan, r.in, int(n), &ended, &begun_before);
        wake |= look;
        if (ended) {
            const auto since = begun_before ? r.block_drained : r.drained;
            const bool fast = CameFast(ended, since, now);
            dev.fast.store(fast, std::memory_order_relaxed);
            if (fast) dev.handed_until.store(Nanoseconds(now + HANDOVER));
        }
        // A block begins in this read when its '#' came in it. The pace counts from there, so
        // that a line handing over a few bytes a read (a USB adapter with a short latency
        // timer) knows it by the header's end instead of waking for several more reads.
        const bool begins = r.scan.state != BlockScan::TEXT && (!in_block || look);
        if (begins) {
            r.block_drained = r.drained;
            r.pace = Pace{now, now + std::chrono::hours(1), 0};
            if (r.scan.state == BlockScan::BODY) NoteBlockRead(r.scan, r.pace, now);
        } else if (in_block && r.scan.state != BlockScan::TEXT) {
            r.pace.bytes += uint32_t(n);
            if (r.scan.state == BlockScan::BODY) NoteBlockRead(r.scan, r.pace, now);
        }
        dev.received_total.fetch_add(uint32_t(n), std::memory_order_release);
        if (size_t(n) < sizeof r.in) {
            r.drained = now;
            break;
        }
    }
    if (quiet && dev.received_total.load(std::memory_order_relaxed) == *quiet) {
        // The line fell quiet inside a block: it was cut short. What came is the program's to
        // look at, and what comes next is read afresh.
        r.scan = BlockScan{};
        wake = true;
    }
    if (int ms = RestMs(r.scan, r.pace, now)) {
        // A slow block: the I/O thread rests and reads it, and a program's wait leaves it.
        r.rest_until = now + std::chrono::milliseconds(ms);
        dev.fast.store(false, std::memory_order_relaxed);
    }
    if (*hung_up) dev.fast.store(false, std::memory_order_relaxed);
    pthread_mutex_unlock(&r.lock);
    return wake;
}

// How long the I/O thread still leaves the line to a program's wait, in milliseconds (0: not).
int HandedOverMs() {
    if (!dev.fast.load(std::memory_order_relaxed)) return 0;
    int64_t left = dev.handed_until.load() - Nanoseconds(std::chrono::steady_clock::now());
    return left > 0 ? int(left / 1000000) + 1 : 0;
}

// The terminal's input threshold stays at one byte (set once at the start): a wait for more
// would take a termios call per block, each a round trip to a USB adapter's driver. Waking per
// block instead of per delivery comes from the rests.
void* IoThread(void*) {
    pthread_setname_np(pthread_self(), "orvante-serial");
    IoState io;
    while (!dev.stop.load(std::memory_order_acquire)) {
        bool sending = false;
        if (TransmitStep(io, &sending)) continue;
        TakeRest(io);
        if (!sending && !io.hung_up && RestStep(io)) continue;
        io.rest_until = {};
        pollfd p[2] = {{dev.fd, short(POLLIN | (sending ? POLLOUT : 0)), 0},
                       {dev.wake_fd, POLLIN, 0}};
        if (int ms = io.hung_up ? 0 : HandedOverMs()) {
            // The program's wait reads the line: only a send, the program or the handover's end
            // wakes this thread.
            p[0].events = POLLOUT;
            if (poll(sending ? p : &p[1], sending ? 2 : 1, ms) <= 0) continue;
            if (p[1].revents & POLLIN) DrainWake();
            if (sending && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) io.hung_up = true;
            continue;
        }
        // Inside a block the wait is bounded by twice a byte's line time and a tenth of a
        // second, so a block cut short does not hold the next reply back; otherwise the thread
        // waits for the line, the program or its stop. A hung-up line (the other end of a
        // pseudo-terminal closed) is only looked at again now and then.
        const bool in_block = InBlock();
        int timeout = in_block ? int(2000.0 * ByteSeconds()) + 100 : -1;
        const uint32_t before = dev.received_total.load(std::memory_order_acquire);
        int r;
        if (io.hung_up) {
            r = poll(&p[1], 1, 100);
            p[0].revents = POLLIN;
            io.hung_up = false;
        } else {
            r = poll(p, 2, timeout);
        }
        if (r < 0) continue;
        if (p[1].revents & POLLIN) DrainWake();
        bool timed_out = r == 0 && !io.hung_up && in_block;
        if (!(p[0].revents & POLLIN) && !timed_out) {
            if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) io.hung_up = true;
            continue;
        }
        if (ReadStep(&io.hung_up, timed_out ? &before : nullptr)) IdleWake();
    }
    return nullptr;
}

} // namespace

namespace {

// The devices the user named for the COM ports (PORTS.TXT, --port), "" for none.
char remembered[COM_PORT_COUNT][256];

} // namespace

void SerialDeviceRemember(int com, const char* path) {
    if (com < 1 || com > COM_PORT_COUNT) return;
    snprintf(remembered[com - 1], sizeof remembered[0], "%s", path ? path : "");
}

const char* SerialDeviceRemembered(int com) {
    return com >= 1 && com <= COM_PORT_COUNT ? remembered[com - 1] : "";
}

const char* SerialDevicePathFor(int com) {
    const char* name = ComPortVariable(com);
    const char* env = name ? getenv(name) : nullptr;
    if (!(env && env[0]) && com >= 1 && com <= COM_PORT_COUNT && remembered[com - 1][0])
        env = remembered[com - 1];
    if (env && env[0] && strlen(env) >= sizeof path_buffer)
        return env; // too long for the device name: the open reports it instead of cutting it
    if (env && env[0])
        snprintf(path_buffer, sizeof path_buffer, "%s", env);
    else
        snprintf(path_buffer, sizeof path_buffer, "/dev/ttyS%d", com - 1);
    return path_buffer;
}

int SerialDeviceOpen(const char* path) {
    if (dev.is_open) {
        SetError(path, "the port is already open", "");
        return SERIAL_DEVICE_FAILED;
    }
    dev.error[0] = 0;
    // A name cut to fit would open some other device.
    if (strlen(path) >= sizeof dev.path) {
        snprintf(dev.error, sizeof dev.error,
                 "%.40s...: the device name is longer than %zu characters", path,
                 sizeof dev.path - 1);
        return SERIAL_DEVICE_FAILED;
    }
    snprintf(dev.path, sizeof dev.path, "%s", path);
    dev.received_total.store(0);
    dev.tx_register.store(-1);
    dev.tx_unsent.store(0);
    dev.cts = true;
    dev.loopback_breaks = 0;
    if (dev.loopback_selected) {
        dev.loopback = true;
        dev.is_open = true;
        dev.hooks = {};
        return SERIAL_DEVICE_OK;
    }
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetErrno(path, errno);
        return SERIAL_DEVICE_FAILED;
    }
    if (!isatty(fd)) {
        SetError(path, "not a terminal", "");
        close(fd);
        return SERIAL_DEVICE_FAILED;
    }
    // The lock keeps out every other program, also one running as root, which TIOCEXCL
    // does not stop.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EWOULDBLOCK)
            SetError(path, "in use by another program", "");
        else
            SetErrno(path, err);
        close(fd);
        return SERIAL_DEVICE_FAILED;
    }
    ioctl(fd, TIOCEXCL);
    dev.have_termios = tcgetattr(fd, &dev.saved) == 0;
    dev.fd = fd;
    dev.loopback = false;
    dev.is_open = true;
    return SERIAL_DEVICE_OK;
}

namespace {

// A USB serial adapter (an FTDI one among them) holds what it has received until its latency
// timer runs out, 16 ms by default: the end of every block, and so the next request, waits
// for it, which costs up to 3 % of the records a second. Asked for low latency, the driver
// sets the timer to 1 ms. Other ports refuse or ignore the request.
void AskLowLatency() {
    dev.low_latency_set = false;
    serial_struct ss{};
    if (ioctl(dev.fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY)) return;
    dev.saved_serial = ss;
    ss.flags |= ASYNC_LOW_LATENCY;
    dev.low_latency_set = ioctl(dev.fd, TIOCSSERIAL, &ss) == 0;
}

} // namespace

int SerialDeviceStart(uint32_t baud, uint8_t data_bits, uint8_t parity_code, uint8_t stop_bits,
                      const SerialDeviceHooks* hooks) {
    if (!dev.is_open) return SERIAL_DEVICE_FAILED;
    dev.hooks = *hooks;
    if (dev.loopback) return SERIAL_DEVICE_OK;

    termios t;
    if (tcgetattr(dev.fd, &t) != 0) {
        SetErrno(dev.path, errno);
        return SERIAL_DEVICE_FAILED;
    }
    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | HUPCL);
    t.c_cflag |= CREAD | CLOCAL | CRTSCTS;
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[(data_bits - 5) & 3];
    if (stop_bits == 2) t.c_cflag |= CSTOPB;
    // Parity code: bit 0 enables parity, bit 1 selects even, bit 2 makes it a fixed (mark
    // or space) bit.
    if (parity_code & 1) {
        t.c_cflag |= PARENB;
        if (parity_code & 4) {
            t.c_cflag |= CMSPAR;
            if (!(parity_code & 2)) t.c_cflag |= PARODD; // mark
        } else if (!(parity_code & 2)) {
            t.c_cflag |= PARODD;
        }
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t sp = SpeedConstant(baud);
    if (sp) {
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
    }
    if (tcsetattr(dev.fd, TCSANOW, &t) != 0) {
        SetErrno(dev.path, errno);
        return SERIAL_DEVICE_FAILED;
    }
    if (!sp) {
        termios2 t2;
        if (ioctl(dev.fd, TCGETS2, &t2) == 0) {
            t2.c_cflag &= ~CBAUD;
            t2.c_cflag |= BOTHER;
            t2.c_ispeed = t2.c_ospeed = baud;
            if (ioctl(dev.fd, TCSETS2, &t2) != 0) {
                SetErrno(dev.path, errno);
                return SERIAL_DEVICE_FAILED;
            }
        }
    }
    tcflush(dev.fd, TCIOFLUSH);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(dev.fd, TIOCMBIS, &lines); // fails harmlessly on a pseudo-terminal
    if (tcgetattr(dev.fd, &dev.live) != 0) dev.live = t;
    dev.baud = baud;
    AskLowLatency();

    dev.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (dev.wake_fd < 0) {
        SetErrno(dev.path, errno);
        return SERIAL_DEVICE_FAILED;
    }
    dev.stop.store(false);
    dev.tx_register.store(-1);
    dev.tx_unsent.store(0);
    dev.fast.store(false);
    dev.handed_until.store(0);
    reader.scan = BlockScan{};
    reader.pace = Pace{};
    reader.rest_until = reader.drained = reader.block_drained = {};
    if (pthread_create(&dev.io_thread, nullptr, IoThread, nullptr) != 0) {
        SetErrno(dev.path, EAGAIN);
        return SERIAL_DEVICE_FAILED;
    }
    dev.io_running = true;
    return SERIAL_DEVICE_OK;
}

void SerialDeviceWrite(uint8_t byte) {
    if (!dev.is_open) return;
    // With the I/O thread idle on the transmit side, the caller sends the whole request itself
    // (no second thread to wake for it); what the line does not take at once, and every byte
    // that comes while the I/O thread still sends, goes through that thread.
    if (!dev.loopback && dev.tx_unsent.load(std::memory_order_acquire) == 0 &&
        dev.tx_register.load() < 0) {
        Gather(byte);
        if (WriteOut()) {
            // A pseudo-terminal passes what was written to its other end through a kernel
            // worker, often woken on this processor; it goes first, so the request does not
            // wait behind the processing that follows it.
            sched_yield();
            return;
        }
        dev.tx_unsent.store(dev.out_len - dev.out_off, std::memory_order_release);
        Wake();
        return;
    }
    dev.tx_register.store(byte, std::memory_order_release);
    if (!dev.loopback) Wake();
}

void SerialDeviceClose() {
    if (!dev.is_open) return;
    if (!dev.loopback) {
        if (dev.io_running) {
            // Let the transmitter empty, but never wait for ever on a line held off.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            for (;;) {
                bool empty = dev.tx_register.load() < 0 && dev.tx_unsent.load() == 0;
                int queued = 0;
                if (empty && (ioctl(dev.fd, TIOCOUTQ, &queued) != 0 || queued == 0)) break;
                if (std::chrono::steady_clock::now() >= until) break;
                Idle();
            }
            dev.stop.store(true, std::memory_order_release);
            Wake();
            pthread_join(dev.io_thread, nullptr);
            dev.io_running = false;
            dev.fast.store(false);
            // Output the line still holds off is dropped, so the close does not wait for it;
            // what has left stays (on a pseudo-terminal a flush would take it back from the
            // other end before it is read).
            int queued = 0;
            if (ioctl(dev.fd, TIOCOUTQ, &queued) == 0 && queued > 0) tcflush(dev.fd, TCOFLUSH);
            tcflush(dev.fd, TCIFLUSH);
            int rts = TIOCM_RTS;
            ioctl(dev.fd, TIOCMBIC, &rts);
        }
        if (dev.have_termios) {
            // The settings go back as found, except the hang-up on close: DTR stays asserted
            // after the close, as the driver never drops it.
            termios restored = dev.saved;
            restored.c_cflag &= ~HUPCL;
            tcsetattr(dev.fd, TCSANOW, &restored);
        }
        if (dev.low_latency_set) ioctl(dev.fd, TIOCSSERIAL, &dev.saved_serial);
        dev.low_latency_set = false;
        ioctl(dev.fd, TIOCNXCL);
        flock(dev.fd, LOCK_UN);
        close(dev.fd);
        dev.fd = -1;
        if (dev.wake_fd >= 0) close(dev.wake_fd);
        dev.wake_fd = -1;
    }
    dev.tx_register.store(-1);
    dev.tx_unsent.store(0);
    dev.hooks = {};
    dev.is_open = false;
    dev.loopback = false;
}

const char* SerialDeviceError() {
    return dev.error;
}

int SerialDeviceWaitFd() {
    return dev.io_running && dev.fast.load(std::memory_order_relaxed) ? dev.fd : -1;
}

bool SerialDeviceReadNow() {
    if (!dev.io_running) return false;
    bool hung_up = false;
    return ReadStep(&hung_up, nullptr);
}

uint32_t SerialDeviceReceivedTotal() {
    return dev.received_total.load(std::memory_order_acquire);
}

void SerialDeviceBreak() {
    if (!dev.is_open) return;
    if (dev.loopback) {
        dev.loopback_breaks++;
        IdleWake();
        return;
    }
    tcsendbreak(dev.fd, 0);
}

int SerialLoopbackBreaks() {
    return dev.is_open && dev.loopback ? dev.loopback_breaks : 0;
}

void SerialDeviceSetLoopback(bool on) {
    dev.loopback_selected = on;
}

void SerialLoopbackPush(const void* bytes, int count) {
    if (!dev.is_open || !dev.loopback || !dev.hooks.receive) return;
    if (count <= 0) return;
    dev.hooks.receive(static_cast<const uint8_t*>(bytes), count);
    dev.received_total.fetch_add(uint32_t(count));
    IdleWake();
}

int SerialLoopbackPull(void* buffer, int max) {
    if (!dev.is_open || !dev.loopback || !dev.hooks.transmit) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int n = 0;
    while (n < max) {
        int b = dev.tx_register.exchange(-1);
        if (b < 0) break;
        out[n++] = uint8_t(b);
        int next = dev.hooks.transmit(dev.cts);
        if (next >= 0) dev.tx_register.store(next);
    }
    if (n > 0) IdleWake();
    return n;
}

void SerialLoopbackSetCts(bool cts) {
    if (!dev.is_open || !dev.loopback || cts == dev.cts) {
        dev.cts = cts;
        return;
    }
    dev.cts = cts;
    if (!dev.hooks.modem_status) return;
    int b = dev.hooks.modem_status(cts);
    if (b >= 0) dev.tx_register.store(b);
}

namespace {

// The serial devices of one folder whose names begin with prefix (all with an empty prefix),
// in the order of their numbers (ttyS2 before ttyS10).
std::vector<std::string> DevicesIn(const std::string& folder, const char* prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) != 0) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    const size_t skip = std::strlen(prefix);
    std::sort(names.begin(), names.end(), [skip](const std::string& a, const std::string& b) {
        const bool da = a.size() > skip && std::isdigit(static_cast<unsigned char>(a[skip]));
        const bool db = b.size() > skip && std::isdigit(static_cast<unsigned char>(b[skip]));
        if (da && db && a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    std::vector<std::string> paths;
    for (const std::string& n : names)
        paths.push_back(folder + "/" + n);
    return paths;
}

} // namespace

int SerialListDevices(void (*each)(const char* path, const char* real, void* context),
                      void* context) {
    const char* root = getenv("ORVANTE_DEVICE_DIR");
    const std::string dev = root && root[0] == '/' ? root : "/dev";
    std::vector<std::string> all = DevicesIn(dev + "/serial/by-id", "");
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> more = DevicesIn(dev, prefix);
        all.insert(all.end(), more.begin(), more.end());
    }
    std::vector<std::string> seen; // a device under its stable name is not asked again
    int n = 0;
    for (const std::string& path : all) {
        char real[PATH_MAX];
        const std::string target = realpath(path.c_str(), real) ? real : path;
        if (std::find(seen.begin(), seen.end(), target) != seen.end()) continue;
        seen.push_back(target);
        each(path.c_str(), target.c_str(), context);
        n++;
    }
    return n;
}
