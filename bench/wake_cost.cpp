// What a wake-up costs on this machine: a bare tick thread sleeps in ppoll() for one timer tick
// (54.925 ms) at a time and writes an eventfd that wakes a second thread waiting in poll(), as a
// tick thread wakes a program's main loop. Prints the wake-ups a second and the processor time
// of each wake-up of both threads (kernel time included), and the share of a core of the two.
//   usage: wake_cost [seconds]   (default 10)
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr long TICK_NS = 54925000;

struct WakeState {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::atomic<long> ticks{0};
    std::atomic<long> woken{0};
};

WakeState wake;

long long Now(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void* Tick(void*) {
    while (!wake.stop.load()) {
        timespec t{0, TICK_NS};
        ppoll(nullptr, 0, &t, nullptr);
        uint64_t one = 1;
        if (write(wake.fd, &one, sizeof one) != sizeof one) break;
        wake.ticks++;
    }
    return nullptr;
}

void* Woken(void*) {
    pollfd p{wake.fd, POLLIN, 0};
    while (!wake.stop.load()) {
        if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        uint64_t n;
        if (read(wake.fd, &n, sizeof n) == sizeof n) wake.woken++;
    }
    return nullptr;
}

long long ThreadCpuNs(pthread_t thread) {
    clockid_t clock;
    return pthread_getcpuclockid(thread, &clock) == 0 ? Now(clock) : 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (seconds <= 0) seconds = 10.0;
    wake.fd = eventfd(0, EFD_CLOEXEC);
    if (wake.fd < 0) return 1;
    pthread_t tick, woken;
    if (pthread_create(&woken, nullptr, Woken, nullptr) != 0) return 1;
    if (pthread_create(&tick, nullptr, Tick, nullptr) != 0) return 1;
    usleep(200000); // both threads at their loops
    const long ticks0 = wake.ticks, woken0 = wake.woken;
    const long long t0 = Now(CLOCK_MONOTONIC);
    const long long tick0 = ThreadCpuNs(tick), woken_cpu0 = ThreadCpuNs(woken);
    usleep(useconds_t(seconds * 1e6));
    const long long wall = Now(CLOCK_MONOTONIC) - t0;
    const long long tick_cpu = ThreadCpuNs(tick) - tick0;
    const long long woken_cpu = ThreadCpuNs(woken) - woken_cpu0;
    const long ticks = wake.ticks - ticks0, wakes = wake.woken - woken0;
    wake.stop = true;
    pthread_join(tick, nullptr);
    uint64_t one = 1;
    if (write(wake.fd, &one, sizeof one) != sizeof one) return 1;
    pthread_join(woken, nullptr);
    std::printf("wakes_per_s=%.1f tick_us=%.1f woken_us=%.1f pair_cpu=%.3f\n",
                ticks * 1e9 / double(wall), ticks ? tick_cpu / 1e3 / double(ticks) : 0.0,
                wakes ? woken_cpu / 1e3 / double(wakes) : 0.0,
                100.0 * double(tick_cpu + woken_cpu) / double(wall));
    return 0;
}
