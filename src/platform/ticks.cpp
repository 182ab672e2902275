// The timer tick: a thread standing for the timer interrupt, or manual ticks for tests.
//
// Everything the thread touches is plain data (atomics, file descriptors, a pthread handle) with
// no destructor, so a program that ends through exit() while the thread still runs destroys
// nothing under it.
#include "platform/ticks.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/wake.h"

namespace {

struct TickState {
    std::atomic<TickHandler> handler{nullptr};
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> period_us{54925};
    bool manual = false;
    bool idle_fires = false;
    bool running = false; // main thread only
    pthread_t thread{};
    int stop_fd = -1; // readable once the thread is asked to stop
};

TickState ticks;

void Fire() {
    ticks.count.fetch_add(1, std::memory_order_relaxed);
    TickHandler h = ticks.handler.load(std::memory_order_acquire);
    if (h) h();
}

timespec Add(timespec t, long ns) {
    t.tv_nsec += ns % 1000000000L;
    t.tv_sec += ns / 1000000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        t.tv_sec++;
    }
    return t;
}

long Until(const timespec& later, const timespec& now) {
    return (later.tv_sec - now.tv_sec) * 1000000000L + (later.tv_nsec - now.tv_nsec);
}

void* TickThread(void*) {
    pthread_setname_np(pthread_self(), "orvante-tick");
    long period = long(ticks.period_us.load()) * 1000L;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    next = Add(next, period);
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long wait = Until(next, now);
        if (wait > 0) {
            timespec t{wait / 1000000000L, wait % 1000000000L};
            pollfd p{ticks.stop_fd, POLLIN, 0};
            int r = ppoll(&p, 1, &t, nullptr);
            if (r > 0) break; // asked to stop
            if (r < 0 && errno == EINTR) continue;
            if (r != 0) break;
        }
        Fire();
        // The counters the program waits on may have reached zero: let a waiting Idle() look.
        IdleWake();
        next = Add(next, period);
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (Until(next, now) < 0) next = Add(now, period); // fell far behind: no burst
    }
    return nullptr;
}

} // namespace

void TickInstall(TickHandler handler) {
    ticks.handler.store(handler, std::memory_order_release);
}

void TickSetPeriod(uint32_t microseconds) {
    if (microseconds > 0) ticks.period_us.store(microseconds);
}

void TickStart() {
    if (ticks.manual || ticks.running) return;
    if (const char* env = std::getenv("ORVANTE_TICK_US")) {
        char* end = nullptr;
        unsigned long v = std::strtoul(env, &end, 10);
        if (end != env && *end == 0 && v > 0 && v <= 10000000) TickSetPeriod(uint32_t(v));
    }
    if (ticks.stop_fd < 0) ticks.stop_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ticks.stop_fd < 0) return;
    if (pthread_create(&ticks.thread, nullptr, TickThread, nullptr) != 0) return;
    ticks.running = true;
}

void TickStop() {
    if (!ticks.running) return;
    uint64_t one = 1;
    if (write(ticks.stop_fd, &one, sizeof one) < 0) {
        // An eventfd write only fails on overflow, which one write cannot cause.
    }
    pthread_join(ticks.thread, nullptr);
    uint64_t n;
    if (read(ticks.stop_fd, &n, sizeof n) < 0) {
        // Nothing was left to read.
    }
    ticks.running = false;
}

void TickSetManual(bool manual, bool idle_fires) {
    if (manual) TickStop();
    ticks.manual = manual;
    ticks.idle_fires = manual && idle_fires;
}

bool TickIsManual() {
    return ticks.manual;
}
bool TickIdleFires() {
    return ticks.idle_fires;
}
void TickFire() {
    Fire();
}
uint32_t TickCount() {
    return ticks.count.load(std::memory_order_relaxed);
}
