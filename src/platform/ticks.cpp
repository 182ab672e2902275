// The timer tick: a thread standing for the timer interrupt, or manual ticks for tests.
#include "platform/ticks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct TickState {
    std::atomic<TickHandler> handler{nullptr};
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> period_us{54925};
    bool manual = false;
    bool idle_fires = false;
    bool running = false; // guarded by lock
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
};

TickState ticks;

void Fire() {
    ticks.count.fetch_add(1, std::memory_order_relaxed);
    TickHandler h = ticks.handler.load(std::memory_order_acquire);
    if (h) h();
}

void TickThread() {
    using clock = std::chrono::steady_clock;
    auto period = std::chrono::microseconds(ticks.period_us.load());
    auto next = clock::now() + period;
    std::unique_lock<std::mutex> hold(ticks.lock);
    while (ticks.running) {
        if (ticks.wake.wait_until(hold, next, [] { return !ticks.running; })) break;
        hold.unlock();
        Fire();
        hold.lock();
        next += period;
        auto now = clock::now();
        if (next < now) next = now + period; // fell far behind (a stopped process): no burst
    }
}

} // namespace

void TickInstall(TickHandler handler) {
    ticks.handler.store(handler, std::memory_order_release);
}

void TickSetPeriod(uint32_t microseconds) {
    if (microseconds > 0) ticks.period_us.store(microseconds);
}

void TickStart() {
    if (ticks.manual) return;
    if (const char* env = std::getenv("ORVANTE_TICK_US")) {
        char* end = nullptr;
        unsigned long v = std::strtoul(env, &end, 10);
        if (end != env && *end == 0 && v > 0 && v <= 10000000) TickSetPeriod(uint32_t(v));
    }
    std::lock_guard<std::mutex> hold(ticks.lock);
    if (ticks.running) return;
    ticks.running = true;
    ticks.thread = std::thread(TickThread);
}

void TickStop() {
    {
        std::lock_guard<std::mutex> hold(ticks.lock);
        if (!ticks.running) return;
        ticks.running = false;
    }
    ticks.wake.notify_all();
    if (ticks.thread.joinable()) ticks.thread.join();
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
