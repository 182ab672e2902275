// The timer tick: a count of periods of about 54.9 ms, as the PC's timer interrupt gave them,
// read from the monotonic clock whenever it is read, so that nothing wakes to keep it. The
// period is a setting so that tests can run time faster, and a manual mode lets tests fire ticks
// themselves. The tick counters of the serial driver count on it.
#pragma once
#include <atomic>
#include <cstdint>

// The tick period in microseconds; 54925 by default. The environment variable
// ORVANTE_TICK_US, read at TickStart, overrides it.
void TickSetPeriod(uint32_t microseconds);
// Starts and stops the count: stopped, it stands still.
void TickStart();
void TickStop();
// Manual mode: the count moves only through TickFire, or one tick per Idle() call when
// idle_fires is true (so waits on ticks finish without real time passing).
void TickSetManual(bool manual, bool idle_fires);
bool TickIsManual();
bool TickIdleFires();
// Fires one tick now.
void TickFire();
// Ticks since start.
uint32_t TickCount();

// A caller about to wait in Idle() for the count to reach `tick` says so first; Idle() then
// sleeps no later than that tick. What was awaited is forgotten at the end of each Idle(), since
// a waiting caller says it again before its next one.
void TickAwait(uint32_t tick);
// For Idle(), before it sleeps: the nanoseconds until the earliest awaited tick or the tick on
// which a watched tick counter reaches zero (0 when that has come, or when one reached zero at
// the Idle() before), or -1 when there is none or the count stands still. Forgets the awaited
// ticks.
long long TickTakeAwaitedNs();
// For Idle(), after it slept: the watched counters that reached zero meanwhile are seen.
void TickAfterWait();

// The tick counters (the serial driver's delay, hold-off and time-outs) run only between
// TickCountersRun(true) and TickCountersRun(false), as the driver's tick handler ran only while
// the port was open; stopped, each keeps its value.
void TickCountersRun(bool run);

// A tick counter: set to n, it reads n and falls by one at each tick until it reads 0. It keeps
// the tick it reaches 0 on rather than a count, so nothing has to count it down. Read above zero
// by a wait (a read that Idle() follows before the counter is set again), it is watched until it
// reads zero: Idle() sleeps no later than that tick. Used by the main thread only.
struct TickCounter {
    std::atomic<uint32_t> end; // the counters' tick on which it reads 0

    constexpr TickCounter(uint16_t value = 0) : end(value) {}
    // Named as std::atomic's, so that a counter reads like the atomic fields beside it.
    uint16_t load() const;      // NOLINT(readability-identifier-naming)
    void store(uint16_t value); // NOLINT(readability-identifier-naming)
    TickCounter& operator=(uint16_t value) {
        store(value);
        return *this;
    }
    operator uint16_t() const { return load(); }
};
