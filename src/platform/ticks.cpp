// The timer tick, read from the monotonic clock: tick n begins n periods after the start. No
// thread keeps it and nothing wakes for a tick that nobody waits for: a pause or the script names
// the tick it waits for before each Idle(), and a tick counter that a wait looked at above zero
// is watched until it reaches zero, so that Idle() sleeps until the earliest of them.
#include "platform/ticks.h"

#include <cstdlib>
#include <ctime>

namespace {

// A tick counter someone waits on: the counters' tick on which it reaches zero. The counter is
// only named by its address, never read through it.
struct Watch {
    const TickCounter* counter;
    uint32_t end;
};

constexpr int WATCHES = 8;

struct TickState {
    uint32_t base = 0;      // the count at the start (or the whole count while stopped)
    long long epoch_ns = 0; // monotonic time of the start
    long long period_ns = 54925000;
    bool running = false;
    bool manual = false;
    bool idle_fires = false;
    bool awaiting = false; // a caller waits for `awaited` before its next Idle()
    uint32_t awaited = 0;
    bool counters_run = false;
    uint32_t counters_lag = 0;  // ticks the counters stood still: their tick is the count minus it
    uint32_t counters_stop = 0; // the counters' tick while they stand still
    // Counters read above zero since the last Idle(): watched from that Idle() on, unless set
    // before it (a look that no wait followed, such as a receive loop's between two bytes).
    Watch looked[WATCHES];
    int looked_count = 0;
    Watch watched[WATCHES];
    int watched_count = 0;
    // A watched counter reached zero: the next Idle() returns at once too, so that a loop around
    // the wait that saw it (the main loop around a command's wait) sees it as well.
    bool reached = false;
};

TickState ticks;

long long NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The counters' own tick: the count, less the ticks they stood still.
uint32_t CountersNow() {
    return ticks.counters_run ? TickCount() - ticks.counters_lag : ticks.counters_stop;
}

int Find(const Watch* list, int count, const TickCounter* counter) {
    for (int i = 0; i < count; i++)
        if (list[i].counter == counter) return i;
    return -1;
}

void Remove(Watch* list, int* count, int i) {
    list[i] = list[--*count];
}

// Adds or moves a counter's entry. A full list gives up its latest entry for an earlier one.
void Put(Watch* list, int* count, const TickCounter* counter, uint32_t end) {
    int i = Find(list, *count, counter);
    if (i < 0 && *count < WATCHES) i = (*count)++;
    if (i < 0) {
        const uint32_t now = CountersNow();
        i = 0;
        for (int k = 1; k < WATCHES; k++)
            if (list[k].end - now > list[i].end - now) i = k;
        if (end - now > list[i].end - now) return;
    }
    list[i] = Watch{counter, end};
}

// Takes the watched counters that have reached zero off the list; true when there were any.
bool TakeReached() {
    if (!ticks.counters_run) return false;
    const uint32_t now = CountersNow();
    bool any = false;
    for (int i = ticks.watched_count - 1; i >= 0; i--) {
        if (ticks.watched[i].end - now > 0xFFFF || ticks.watched[i].end == now) {
            Remove(ticks.watched, &ticks.watched_count, i);
            any = true;
        }
    }
    if (any) ticks.reached = true;
    return any;
}

} // namespace

void TickSetPeriod(uint32_t microseconds) {
    if (microseconds == 0) return;
    if (ticks.running) { // the count goes on from where it is at the new period
        ticks.base = TickCount();
        ticks.epoch_ns = NowNs();
    }
    ticks.period_ns = microseconds * 1000LL;
}

void TickStart() {
    if (ticks.manual || ticks.running) return;
    if (const char* env = std::getenv("ORVANTE_TICK_US")) {
        char* end = nullptr;
        unsigned long v = std::strtoul(env, &end, 10);
        if (end != env && *end == 0 && v > 0 && v <= 10000000) TickSetPeriod(uint32_t(v));
    }
    ticks.epoch_ns = NowNs();
    ticks.running = true;
}

void TickStop() {
    if (!ticks.running) return;
    ticks.base = TickCount();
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
    ticks.base++;
}

uint32_t TickCount() {
    if (!ticks.running) return ticks.base;
    return ticks.base + uint32_t((NowNs() - ticks.epoch_ns) / ticks.period_ns);
}

void TickAwait(uint32_t tick) {
    const uint32_t now = TickCount();
    // How far ahead a tick lies; one that has passed already counts as now.
    auto ahead = [now](uint32_t t) {
        uint32_t d = t - now;
        return d > 0x7FFFFFFF ? 0u : d;
    };
    if (!ticks.awaiting || ahead(tick) < ahead(ticks.awaited)) ticks.awaited = now + ahead(tick);
    ticks.awaiting = true;
}

long long TickTakeAwaitedNs() {
    const bool awaiting = ticks.awaiting;
    ticks.awaiting = false;
    const bool reached_before = ticks.reached;
    ticks.reached = false;
    for (int i = 0; i < ticks.looked_count; i++)
        Put(ticks.watched, &ticks.watched_count, ticks.looked[i].counter, ticks.looked[i].end);
    ticks.looked_count = 0;
    if (!ticks.running) return -1;
    if (TakeReached() || reached_before) return 0;
    const uint32_t now = TickCount();
    bool any = awaiting;
    uint32_t ahead = awaiting ? ticks.awaited - now : 0;
    if (ahead > 0x7FFFFFFF) ahead = 0; // passed already
    if (ticks.counters_run) {
        const uint32_t counters_now = CountersNow();
        for (int i = 0; i < ticks.watched_count; i++) {
            const uint32_t left = ticks.watched[i].end - counters_now;
            if (!any || left < ahead) ahead = left;
            any = true;
        }
    }
    if (!any) return -1;
    const long long at = ticks.epoch_ns + (long long)(now + ahead - ticks.base) * ticks.period_ns;
    const long long ns = NowNs();
    return at > ns ? at - ns : 0;
}

void TickAfterWait() {
    TakeReached();
}

void TickCountersRun(bool run) {
    if (run == ticks.counters_run) return;
    if (run)
        ticks.counters_lag = TickCount() - ticks.counters_stop;
    else
        ticks.counters_stop = CountersNow();
    ticks.counters_run = run;
}

uint16_t TickCounter::load() const {
    const uint32_t at = end.load(std::memory_order_relaxed);
    const uint32_t left = at - CountersNow();
    if (left == 0 || left > 0xFFFF) { // it reads zero: nothing left to wait for
        int i = Find(ticks.watched, ticks.watched_count, this);
        if (i >= 0) Remove(ticks.watched, &ticks.watched_count, i);
        i = Find(ticks.looked, ticks.looked_count, this);
        if (i >= 0) Remove(ticks.looked, &ticks.looked_count, i);
        return 0;
    }
    if (!ticks.counters_run) return uint16_t(left); // it stands still: nothing to wait for
    Watch* list = ticks.looked;
    int* count = &ticks.looked_count;
    if (Find(ticks.watched, ticks.watched_count, this) >= 0) {
        list = ticks.watched;
        count = &ticks.watched_count;
    }
    Put(list, count, this, at);
    return uint16_t(left);
}

void TickCounter::store(uint16_t value) {
    const uint32_t at = CountersNow() + value;
    end.store(at, std::memory_order_relaxed);
    int i = Find(ticks.looked, ticks.looked_count, this);
    if (i >= 0) Remove(ticks.looked, &ticks.looked_count, i);
    // A watched counter stays watched with its new end: its waiter looks again on its next pass.
    i = Find(ticks.watched, ticks.watched_count, this);
    if (i >= 0) ticks.watched[i].end = at;
}
