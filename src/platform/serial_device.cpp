// The serial device over termios, with its I/O thread, and the in-memory loopback.
#include "platform/serial_device.h"

#include "platform/idle.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// The kernel's termios2, for speeds without a B constant (7200, 3600 and about 2000 baud).
// glibc's termios.h does not declare it, and the kernel header cannot be included beside it.
struct termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
#ifndef BOTHER
#define BOTHER 0010000
#endif

namespace {

struct DeviceState {
    bool loopback_selected = false;
    bool is_open = false;
    bool loopback = false; // the open one is the loopback
    int fd = -1;
    int wake_fd = -1;
    bool have_termios = false;
    termios saved{};
    bool modem_lines = false;
    SerialDeviceHooks hooks{};
    std::thread io_thread;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> received_total{0};
    std::mutex lock;             // guards pending
    std::deque<uint8_t> pending; // bytes handed to the transmitter, not yet written
    bool cts = true;             // loopback CTS, or the last CTS seen by the I/O thread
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

bool ReadCts(bool* cts) {
    int lines = 0;
    if (ioctl(dev.fd, TIOCMGET, &lines) != 0) return false;
    *cts = (lines & TIOCM_CTS) != 0;
    return true;
}

void IoThread() {
    uint8_t buf[4096];
    bool hung_up = false;
    while (!dev.stop.load(std::memory_order_acquire)) {
        bool want_out;
        {
            std::lock_guard<std::mutex> g(dev.lock);
            want_out = !dev.pending.empty();
        }
        pollfd p[2] = {{dev.fd, short(POLLIN | (want_out ? POLLOUT : 0)), 0},
                       {dev.wake_fd, POLLIN, 0}};
        // Without an event CTS is polled every few milliseconds; a hung-up line (the other end
        // of a pseudo-terminal closed) is only looked at again now and then.
        int timeout = dev.modem_lines ? 5 : 100;
        if (hung_up) {
            poll(&p[1], 1, 10);
            p[0].revents = 0;
            hung_up = false;
            pollfd q = {dev.fd, POLLIN, 0};
            if (poll(&q, 1, 0) > 0) p[0].revents = q.revents;
        } else {
            poll(p, 2, timeout);
        }
        if (p[1].revents & POLLIN) {
            uint64_t n;
            if (read(dev.wake_fd, &n, sizeof n) < 0) {
                // Spurious wake; the loop looks at everything anyway.
            }
        }
        if (p[0].revents & POLLIN) {
            ssize_t n = read(dev.fd, buf, sizeof buf);
            if (n > 0) {
                for (ssize_t i = 0; i < n; i++)
                    dev.hooks.receive(buf[i]);
                dev.received_total.fetch_add(uint32_t(n), std::memory_order_release);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                hung_up = true;
            }
        } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hung_up = true;
        }
        bool cts = true;
        if (dev.modem_lines && ReadCts(&cts) && cts != dev.cts) {
            dev.cts = cts;
            int b = dev.hooks.modem_status(cts);
            if (b >= 0) {
                std::lock_guard<std::mutex> g(dev.lock);
                dev.pending.push_back(uint8_t(b));
            }
        }
        cts = dev.cts;
        // Send what the transmitter holds, asking the driver for each next byte.
        for (;;) {
            uint8_t b;
            {
                std::lock_guard<std::mutex> g(dev.lock);
                if (dev.pending.empty()) break;
                b = dev.pending.front();
            }
            ssize_t w = write(dev.fd, &b, 1);
            if (w != 1) {
                if (w < 0 && errno != EAGAIN && errno != EINTR) hung_up = true;
                break;
            }
            int next = dev.hooks.transmit(cts);
            std::lock_guard<std::mutex> g(dev.lock);
            dev.pending.pop_front();
            if (next >= 0) dev.pending.push_back(uint8_t(next));
        }
    }
}

} // namespace

const char* SerialDevicePathFor(int com) {
    char name[16];
    snprintf(name, sizeof name, "ORVANTE_COM%d", com);
    const char* env = getenv(name);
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
        return -1;
    }
    dev.error[0] = 0;
    // A name cut to fit would open some other device.
    if (strlen(path) >= sizeof dev.path) {
        snprintf(dev.error, sizeof dev.error,
                 "%.40s...: the device name is longer than %zu characters", path,
                 sizeof dev.path - 1);
        return -1;
    }
    snprintf(dev.path, sizeof dev.path, "%s", path);
    dev.received_total.store(0);
    dev.pending.clear();
    dev.cts = true;
    if (dev.loopback_selected) {
        dev.loopback = true;
        dev.is_open = true;
        dev.hooks = {};
        return 0;
    }
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetErrno(path, errno);
        return -1;
    }
    if (!isatty(fd)) {
        SetError(path, "not a terminal", "");
        close(fd);
        return -1;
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
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    dev.have_termios = tcgetattr(fd, &dev.saved) == 0;
    dev.fd = fd;
    dev.loopback = false;
    dev.is_open = true;
    return 0;
}

int SerialDeviceStart(uint32_t baud, uint8_t data_bits, uint8_t parity_code, uint8_t stop_bits,
                      const SerialDeviceHooks* hooks) {
    if (!dev.is_open) return -1;
    dev.hooks = *hooks;
    if (dev.loopback) return 0;

    termios t;
    if (tcgetattr(dev.fd, &t) != 0) {
        SetErrno(dev.path, errno);
        return -1;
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
        return -1;
    }
    if (!sp) {
        termios2 t2;
        if (ioctl(dev.fd, TCGETS2, &t2) == 0) {
            t2.c_cflag &= ~CBAUD;
            t2.c_cflag |= BOTHER;
            t2.c_ispeed = t2.c_ospeed = baud;
            if (ioctl(dev.fd, TCSETS2, &t2) != 0) {
                SetErrno(dev.path, errno);
                return -1;
            }
        }
    }
    tcflush(dev.fd, TCIOFLUSH);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(dev.fd, TIOCMBIS, &lines); // fails harmlessly on a pseudo-terminal
    bool cts = true;
    dev.modem_lines = ReadCts(&cts);
    dev.cts = dev.modem_lines ? cts : true;

    dev.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (dev.wake_fd < 0) {
        SetErrno(dev.path, errno);
        return -1;
    }
    dev.stop.store(false);
    dev.io_thread = std::thread(IoThread);
    return 0;
}

void SerialDeviceWrite(uint8_t byte) {
    if (!dev.is_open) return;
    {
        std::lock_guard<std::mutex> g(dev.lock);
        dev.pending.push_back(byte);
    }
    if (!dev.loopback) Wake();
}

void SerialDeviceClose() {
    if (!dev.is_open) return;
    if (!dev.loopback) {
        if (dev.io_thread.joinable()) {
            // Let the transmitter empty, but never wait for ever on a line held off.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            for (;;) {
                bool empty;
                {
                    std::lock_guard<std::mutex> g(dev.lock);
                    empty = dev.pending.empty();
                }
                int queued = 0;
                if (empty && (ioctl(dev.fd, TIOCOUTQ, &queued) != 0 || queued == 0)) break;
                if (std::chrono::steady_clock::now() >= until) break;
                Idle();
            }
            dev.stop.store(true, std::memory_order_release);
            Wake();
            dev.io_thread.join();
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
        ioctl(dev.fd, TIOCNXCL);
        flock(dev.fd, LOCK_UN);
        close(dev.fd);
        dev.fd = -1;
        if (dev.wake_fd >= 0) close(dev.wake_fd);
        dev.wake_fd = -1;
    }
    dev.pending.clear();
    dev.hooks = {};
    dev.is_open = false;
    dev.loopback = false;
}

const char* SerialDeviceError() {
    return dev.error;
}

uint32_t SerialDeviceReceivedTotal() {
    return dev.received_total.load(std::memory_order_acquire);
}

void SerialDeviceSetLoopback(bool on) {
    dev.loopback_selected = on;
}

void SerialLoopbackPush(const void* bytes, int count) {
    if (!dev.is_open || !dev.loopback || !dev.hooks.receive) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; i++)
        dev.hooks.receive(p[i]);
    dev.received_total.fetch_add(uint32_t(count > 0 ? count : 0));
}

int SerialLoopbackPull(void* buffer, int max) {
    if (!dev.is_open || !dev.loopback || !dev.hooks.transmit) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int n = 0;
    while (n < max && !dev.pending.empty()) {
        out[n++] = dev.pending.front();
        dev.pending.pop_front();
        int next = dev.hooks.transmit(dev.cts);
        if (next >= 0) dev.pending.push_back(uint8_t(next));
    }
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
    if (b >= 0) dev.pending.push_back(uint8_t(b));
}
