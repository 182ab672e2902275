// The simulator's line: a pseudo-terminal master or a serial device, served by one thread that
// reads command lines, hands them to the instrument and sends its replies, paced like the
// real 19200-baud line unless told otherwise.
#include "sim_instrument.h"
#include "tekscope_sim.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <string>
#include <sys/timerfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxLine = 4096; // the instrument's input buffer
// Paced bytes go out in bursts of about 77 (40 ms keeps the simulator's own wake-ups few),
// except that the last burst of a reply leaves when its last byte is due.
constexpr double kPacedBurstSeconds = 0.040;
// A 16550 UART interrupts at its receive FIFO's trigger level, and for what is left in the FIFO
// when no byte has come for 4 character times.
constexpr size_t kUartTriggerBytes = 14;
constexpr double kUartTimeoutBytes = 4.0;
// A USB serial adapter sends what it holds when its latency timer runs out (SimOptions'
// usb_latency_ms), at most 62 bytes (a 64-byte packet less its two status bytes).
constexpr size_t kUsbPacketBytes = 62;
// Never sleep for less: what is due a few microseconds from now is due now.
constexpr double kMinSleepSeconds = 1e-4;

struct Pending {
    std::string bytes;
    size_t sent;
    double not_before; // seconds
};

// A received command line, taken by the instrument when its last byte has come over the line.
struct InputLine {
    std::string text;
    double due; // seconds
};

struct SimPort {
    std::mutex mutex; // guards instrument, log and counters against the API readers
    SimInstrument instrument;
    // The last SIM_LOG_KEPT commands; an unpaced run sends tens of kB of them a second, so the
    // whole history goes to the log file only.
    std::deque<std::string> log;
    long log_dropped = 0; // commands that fell off the front of log
    FILE* log_file = nullptr;
    FILE* records_file = nullptr; // the records sent, when asked for
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    int fd = -1;       // the instrument's end of the line
    int slave_fd = -1; // held open so the line survives the analyser closing it
    int wake[2] = {-1, -1};
    // The thread's waits end on a timer: a poll's own time-out ends up to 0.1 % of it late
    // (the kernel's slack), half a millisecond on a wait for a reply's end.
    int timer = -1;
    // Owned by the thread:
    std::string line;
    bool line_overflow = false;
    std::deque<InputLine> in;
    double in_time = 0.0; // when the last received byte has come over the line
    std::deque<Pending> out;
    double line_time = 0.0; // when the last paced byte has left
    bool line_idle = true;
    long usb_tick = -1;      // the last latency-timer tick that delivered bytes
    double busy_until = 0.0; // SIM_FAULT_BUSY: nothing is carried out before
    std::chrono::steady_clock::time_point epoch;
};

SimPort sim;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - sim.epoch).count();
}

double ByteSeconds() {
    return 10.0 / sim.instrument.options.baud;
}

void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// The record just sent, its points from data start to stop, as a line of counts.
void WriteRecord() {
    const SimInstrument& inst = sim.instrument;
    const int first = std::clamp(std::min(inst.data_start, inst.data_stop), 1, SIM_RECORD_POINTS);
    const int last = std::clamp(std::max(inst.data_start, inst.data_stop), 1, SIM_RECORD_POINTS);
    for (int k = first; k <= last; k++)
        std::fprintf(sim.records_file, k == first ? "%d" : " %d", inst.record[k - 1]);
    std::fputc('\n', sim.records_file);
    std::fflush(sim.records_file);
}

void HandleLine(const std::string& line, double now) {
    bool blank = line.find_first_not_of(" \t") == std::string::npos;
    if (blank) return;
    SimReply reply;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.log.push_back(line);
        if (sim.log.size() > static_cast<size_t>(SIM_LOG_KEPT)) {
            sim.log.pop_front();
            sim.log_dropped++;
        }
        if (sim.log_file) {
            std::fputs(line.c_str(), sim.log_file);
            std::fputc('\n', sim.log_file);
            std::fflush(sim.log_file);
        }
        int errors = sim.instrument.error_count;
        const int records = sim.instrument.records_sent;
        InstrumentLine(&sim.instrument, line.data(), line.size(), now, &reply);
        if (sim.records_file && sim.instrument.records_sent != records) WriteRecord();
        // What the instrument refused or changed goes into the log beside the command.
        if (sim.log_file && sim.instrument.error_count != errors) {
            std::fprintf(sim.log_file, "! %s\n", sim.instrument.last_error.c_str());
            std::fflush(sim.log_file);
        }
    }
    if (!reply.bytes.empty())
        sim.out.push_back(Pending{std::move(reply.bytes), 0, now + reply.delay_ms / 1000.0});
}

// Takes the lines whose last byte has come; returns the seconds until the next one's has
// (negative when none is waiting).
double HandleInput(double now) {
    while (!sim.in.empty() && sim.in.front().due <= now) {
        InputLine l = std::move(sim.in.front());
        sim.in.pop_front();
        HandleLine(l.text, l.due);
    }
    return sim.in.empty() ? -1.0 : sim.in.front().due - now;
}

void Break(double now) {
    sim.line.clear();
    sim.line_overflow = false;
    sim.in.clear();
    sim.out.clear();
    std::string eol;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        eol = InstrumentEolText(&sim.instrument);
    }
    sim.out.push_back(Pending{"DCL" + eol, 0, now});
}

// Reads what the line holds. Paced, each byte takes its time on the line after the one before
// (the first one starting now), and a line counts from its terminator's arrival. The instrument
// takes LF, CR, CR LF and LF CR as the end of a command: either byte ends it, and the second
// of a pair is an empty command. Returns false when the line reports an error instead of data.
bool ReadInput(double now) {
    char buf[4096];
    const bool paced = !sim.instrument.options.unpaced;
    for (;;) {
        ssize_t n = read(sim.fd, buf, sizeof buf);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return false;
        for (ssize_t i = 0; i < n; i++) {
            char c = buf[i];
            if (paced) sim.in_time = std::max(sim.in_time, now) + ByteSeconds();
            if (c == 0) {
                // A break reads as a NUL byte: the interface flushes its input and output and
                // answers DCL (as a GPIB device clear).
                Break(paced ? sim.in_time : now);
            } else if (c == '\n' || c == '\r') {
                // A busy instrument carries out what it heard once it is free again.
                double due = std::max(paced ? sim.in_time : now, sim.busy_until);
                if (!sim.line_overflow && !sim.line.empty())
                    sim.in.push_back(InputLine{sim.line, due});
                sim.line.clear();
                sim.line_overflow = false;
            } else if (sim.line.size() < kMaxLine) {
                sim.line += c;
            } else {
                sim.line_overflow = true; // the rest of an over-long line is lost
            }
        }
    }
}

// How many of the reply's bytes the reader's port hands over now, in the delivery pattern of
// the options: `due` have come over the line and not been handed over, `left` are not handed
// over yet. When none, *next is the seconds until the port may hand over more.
size_t Deliverable(size_t due, size_t left, double now, double* next) {
    const SimOptions& o = sim.instrument.options;
    const double byte = ByteSeconds();
    switch (o.delivery) {
    case SIM_DELIVERY_16550: {
        if (o.unpaced || due >= kUartTriggerBytes) return std::min(left, kUartTriggerBytes);
        if (left < kUartTriggerBytes) {
            double timeout = sim.line_time + (static_cast<double>(left) + kUartTimeoutBytes) * byte;
            if (due == left && now >= timeout) return left;
            *next = timeout - now;
        } else {
            *next = sim.line_time + static_cast<double>(kUartTriggerBytes) * byte - now;
        }
        return 0;
    }
    case SIM_DELIVERY_USB: {
        if (o.unpaced) return std::min(left, kUsbPacketBytes);
        const double latency = o.usb_latency_ms / 1000.0;
        long tick = static_cast<long>(std::floor(now / latency));
        if (tick > sim.usb_tick && due > 0) {
            sim.usb_tick = tick;
            return std::min(due, kUsbPacketBytes);
        }
        *next = static_cast<double>(tick + 1) * latency - now;
        return 0;
    }
    case SIM_DELIVERY_WHOLE:
        if (due == left) return left;
        *next = sim.line_time + static_cast<double>(left) * byte - now;
        return 0;
    default:
        if (due > 0) return due;
        *next = sim.line_time + byte - now;
        return 0;
    }
}

// Sends what is due; returns the seconds until something more is due (negative: wait for the
// line to take bytes, or for input only when nothing is pending).
double WriteOutput(double now, bool* want_pollout) {
    *want_pollout = false;
    const SimOptions& o = sim.instrument.options;
    const double byte = ByteSeconds();
    while (!sim.out.empty()) {
        Pending& p = sim.out.front();
        if (now < p.not_before) {
            sim.line_idle = true;
            return p.not_before - now;
        }
        size_t left = p.bytes.size() - p.sent;
        size_t due = left;
        if (!o.unpaced) {
            if (sim.line_idle) {
                // The line was quiet: the next byte starts now.
                sim.line_time = std::max(sim.line_time, now - byte);
                sim.line_idle = false;
            }
            double d = std::floor((now - sim.line_time) / byte);
            due = std::min(left, d > 0.0 ? static_cast<size_t>(d) : size_t{0});
        }
        double next = 0.0;
        size_t allowed = Deliverable(due, left, now, &next);
        if (allowed == 0) return std::max(next, kMinSleepSeconds);
        ssize_t w = write(sim.fd, p.bytes.data() + p.sent, allowed);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                *want_pollout = true;
                sim.line_time = now;
                return -1.0;
            }
            sim.out.clear(); // the line is gone
            return -1.0;
        }
        p.sent += static_cast<size_t>(w);
        if (!o.unpaced) sim.line_time += static_cast<double>(w) * byte;
        if (static_cast<size_t>(w) < allowed) {
            *want_pollout = true;
            sim.line_time = now;
            return -1.0;
        }
        if (p.sent == p.bytes.size()) sim.out.pop_front();
    }
    sim.line_idle = true;
    return -1.0;
}

// How long the thread may sleep before it must write again: until the next byte is due, or
// for paced output in bursts at least a burst's time, but never past the moment the reply's
// last byte is due, so that the reply ends on time.
double SleepSeconds(double wait, double now) {
    const SimOptions& o = sim.instrument.options;
    if (wait < 0.0 || o.unpaced || o.delivery != SIM_DELIVERY_BURSTS || sim.out.empty())
        return wait;
    const Pending& p = sim.out.front();
    if (p.not_before > now) return wait;
    double end = sim.line_time + static_cast<double>(p.bytes.size() - p.sent) * ByteSeconds();
    double burst = std::min(kPacedBurstSeconds, end - now);
    return std::max(wait, burst);
}

// The sooner of two waits, either of which may be none (negative).
double Sooner(double a, double b) {
    if (a < 0.0) return b;
    if (b < 0.0) return a;
    return std::min(a, b);
}

void Run() {
    pthread_setname_np(pthread_self(), "tekscope-line");
    while (!sim.stop.load()) {
        double now = Now();
        double input_wait = HandleInput(now);
        bool want_pollout = false;
        double wait = Sooner(SleepSeconds(WriteOutput(now, &want_pollout), now), input_wait);
        itimerspec t{}; // all zero: disarmed
        if (wait >= 0.0) {
            t.it_value.tv_sec = static_cast<time_t>(wait);
            t.it_value.tv_nsec =
                static_cast<long>((wait - static_cast<double>(t.it_value.tv_sec)) * 1e9);
            if (t.it_value.tv_sec == 0 && t.it_value.tv_nsec == 0) t.it_value.tv_nsec = 1;
        }
        timerfd_settime(sim.timer, 0, &t, nullptr);
        pollfd fds[3] = {{sim.fd, static_cast<short>(POLLIN | (want_pollout ? POLLOUT : 0)), 0},
                         {sim.wake[0], POLLIN, 0},
                         {sim.timer, POLLIN, 0}};
        int r = poll(fds, 3, -1);
        if (r < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (fds[2].revents & POLLIN) {
            uint64_t expirations;
            ssize_t ignored = read(sim.timer, &expirations, sizeof expirations);
            (void)ignored;
        }
        bool line_ok = true;
        if (fds[0].revents & POLLIN) line_ok = ReadInput(Now());
        if (!line_ok || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // A device whose other end went away: look again shortly instead of spinning.
            poll(&fds[1], 1, 20);
            if (fds[1].revents) break;
        }
    }
}

void SetRaw(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

int Begin(const SimOptions* options) {
    if (sim.running.load()) return SIM_ERR_RUNNING;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        InstrumentReset(&sim.instrument, options);
        sim.log.clear();
        sim.log_dropped = 0;
    }
    sim.line.clear();
    sim.line_overflow = false;
    sim.in.clear();
    sim.in_time = 0.0;
    sim.out.clear();
    sim.line_time = 0.0;
    sim.line_idle = true;
    sim.usb_tick = -1;
    sim.epoch = std::chrono::steady_clock::now();
    sim.busy_until = options->fault == SIM_FAULT_BUSY ? options->busy_ms / 1000.0 : 0.0;
    if (options->fault == SIM_FAULT_TALKING) {
        // What a previous client asked for before it went away: the whole record, with the
        // headers of the power-on state, already on its way.
        std::string reply = ":CURVE #42500" + std::string(SIM_RECORD_POINTS, '\x10') + "\n";
        sim.out.push_back(Pending{std::move(reply), 0, 0.0});
    }
    return SIM_OK;
}

void StopAtExit() {
    SimStop();
}

int Launch(const SimOptions* options) {
    // A program may end through exit() with the instrument running; its thread must be joined
    // before the statics it uses go away (an exit handler registered now runs before that).
    static bool exit_handler = false;
    if (!exit_handler) exit_handler = std::atexit(StopAtExit) == 0;
    if (options->log_path[0]) {
        sim.log_file = std::fopen(options->log_path, "w");
        if (!sim.log_file) return SIM_ERR_LOG;
    }
    if (options->records_path[0]) {
        sim.records_file = std::fopen(options->records_path, "w");
        if (!sim.records_file) return SIM_ERR_RECORDS;
    }
    if (pipe2(sim.wake, O_CLOEXEC | O_NONBLOCK) != 0) return SIM_ERR_THREAD;
    sim.timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (sim.timer < 0) return SIM_ERR_THREAD;
    int flags = fcntl(sim.fd, F_GETFL);
    fcntl(sim.fd, F_SETFL, flags | O_NONBLOCK);
    sim.stop.store(false);
    sim.running.store(true);
    sim.thread = std::thread(Run);
    return SIM_OK;
}

void Abandon() {
    CloseFd(&sim.fd);
    CloseFd(&sim.slave_fd);
    CloseFd(&sim.wake[0]);
    CloseFd(&sim.wake[1]);
    CloseFd(&sim.timer);
    if (sim.log_file) std::fclose(sim.log_file);
    sim.log_file = nullptr;
    if (sim.records_file) std::fclose(sim.records_file);
    sim.records_file = nullptr;
    sim.running.store(false);
}

} // namespace

int SimStartPty(const SimOptions* options, char* slave_path, size_t n) {
    int status = Begin(options);
    if (status != SIM_OK) return status;
    char name[256];
    if (openpty(&sim.fd, &sim.slave_fd, name, nullptr, nullptr) != 0) return SIM_ERR_PTY;
    fcntl(sim.fd, F_SETFD, FD_CLOEXEC);
    fcntl(sim.slave_fd, F_SETFD, FD_CLOEXEC);
    SetRaw(sim.slave_fd);
    if (slave_path && n) std::snprintf(slave_path, n, "%s", name);
    status = Launch(options);
    if (status != SIM_OK) Abandon();
    return status;
}

int SimStartOnDevice(const SimOptions* options, const char* path) {
    int status = Begin(options);
    if (status != SIM_OK) return status;
    sim.fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (sim.fd < 0) return SIM_ERR_DEVICE;
    SetRaw(sim.fd);
    status = Launch(options);
    if (status != SIM_OK) {
        int e = errno;
        Abandon();
        errno = e;
    }
    return status;
}

void SimStop() {
    if (!sim.running.load()) return;
    sim.stop.store(true);
    char c = 1;
    ssize_t ignored = write(sim.wake[1], &c, 1);
    (void)ignored;
    if (sim.thread.joinable()) sim.thread.join();
    Abandon();
}

bool SimRunning() {
    return sim.running.load();
}

int SimCommandCount() {
    std::lock_guard<std::mutex> lock(sim.mutex);
    return static_cast<int>(sim.log_dropped + static_cast<long>(sim.log.size()));
}

bool SimCommandAt(int i, char* out, size_t n) {
    std::lock_guard<std::mutex> lock(sim.mutex);
    long k = static_cast<long>(i) - sim.log_dropped;
    if (k < 0 || static_cast<size_t>(k) >= sim.log.size() || !out || n == 0) return false;
    std::snprintf(out, n, "%s", sim.log[static_cast<size_t>(k)].c_str());
    return true;
}

void SimClearLog() {
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.log.clear();
    sim.log_dropped = 0;
}

int SimErrorCount() {
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.instrument.error_count;
}

bool SimLastError(char* out, size_t n) {
    std::lock_guard<std::mutex> lock(sim.mutex);
    if (!out || n == 0 || sim.instrument.error_count == 0) return false;
    std::snprintf(out, n, "%s", sim.instrument.last_error.c_str());
    return true;
}

int SimRecordCount() {
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.instrument.records_sent;
}

bool SimGetSettings(SimSettings* out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(sim.mutex);
    const SimInstrument& s = sim.instrument;
    out->horizontal_scale = s.horizontal_scale;
    out->vertical_scale = s.channel_scale[0];
    out->trigger_level = s.trigger_level;
    out->trigger_coupling = s.trigger_coupling;
    out->header_on = s.header_on;
    out->verbose_on = s.verbose_on;
    out->data_source = s.data_source;
    out->data_encoding = s.encoding;
    out->data_width = s.width;
    out->data_start = s.data_start;
    out->data_stop = s.data_stop;
    out->locked = s.locked;
    out->records_sent = s.records_sent;
    out->ch1_displayed = s.channel_displayed[0];
    out->single_sequence = s.single_sequence;
    out->acquiring = s.acquire_running;
    out->probe = s.channel_probe[0];
    out->trigger_normal = s.trigger_normal_mode;
    out->trigger_type = s.trigger_type;
    out->trigger_source = s.trigger_source;
    out->ch1_coupling = s.channel_coupling[0];
    out->ch1_position = s.channel_position[0];
    out->eol = s.eol;
    out->bandwidth_limit = s.channel_bandwidth[0];
    out->horizontal_view = s.horizontal_view;
    out->powered_off = s.power_on_at > 0.0;
    return true;
}
