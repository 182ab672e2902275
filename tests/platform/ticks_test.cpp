// Ticks (from the clock and manual), tick counters, Idle()'s waits and the speaker's tone log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/ticks.h"

namespace {

// A tick period no test outlives: the real count stands at its start for the whole test.
constexpr uint32_t LONG_PERIOD_US = 1000000000;
constexpr long long LONG_PERIOD_NS = LONG_PERIOD_US * 1000LL;

class TicksTest : public ::testing::Test {
  protected:
    void TearDown() override {
        TickStop();
        TickCountersRun(false);
        TickTakeAwaitedNs();
        TickSetManual(false, false);
        TickSetPeriod(54925);
        SetIdleHook(nullptr, nullptr);
        KeyFlush();
        unsetenv("ORVANTE_TICK_US");
    }
};

// True when Idle()'s eventfd is still readable, that is, the last Idle() returned without
// waiting on it; reading it clears it.
bool WakeLeft() {
    pollfd p{IdleWakeFd(), POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return false;
    uint64_t n;
    EXPECT_EQ(read(IdleWakeFd(), &n, sizeof n), ssize_t(sizeof n));
    return true;
}

TEST_F(TicksTest, ManualTicksFireOnlyWhenAsked) {
    TickSetManual(true, false);
    TickStart(); // manual: the clock does not count
    uint32_t start = TickCount();
    Idle();
    EXPECT_EQ(TickCount(), start);
    TickFire();
    TickFire();
    EXPECT_EQ(TickCount() - start, 2u);

    TickSetManual(true, true); // now every Idle() is one tick
    EXPECT_TRUE(TickIdleFires());
    for (int i = 0; i < 5; i++)
        Idle();
    EXPECT_EQ(TickCount() - start, 7u);
}

TEST_F(TicksTest, RealTicksFollowTheClockAtThePeriodFromTheEnvironmentAndStandWhenStopped) {
    setenv("ORVANTE_TICK_US", "1000", 1);
    uint32_t start = TickCount();
    TickStart();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TickCount() - start < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TickStop();
    uint32_t stopped = TickCount();
    EXPECT_GE(stopped - start, 20u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TickCount(), stopped); // stopped means stopped
    TickSetManual(true, false);
    TickFire();
    EXPECT_EQ(TickCount(), stopped + 1); // and manual ticks go on from there
}

TEST_F(TicksTest, IdleIsToldTheEarliestAwaitedTickOnce) {
    TickSetPeriod(LONG_PERIOD_US);
    EXPECT_EQ(TickTakeAwaitedNs(), -1) << "nothing awaited";
    TickAwait(TickCount() + 1);
    EXPECT_EQ(TickTakeAwaitedNs(), -1) << "the count stands still: no tick to wait for";
    TickStart();
    const uint32_t now = TickCount();
    TickAwait(now + 3);
    TickAwait(now + 2);
    TickAwait(now + 5);
    long long ns = TickTakeAwaitedNs();
    EXPECT_GT(ns, LONG_PERIOD_NS);
    EXPECT_LE(ns, 2 * LONG_PERIOD_NS);
    EXPECT_EQ(TickTakeAwaitedNs(), -1) << "forgotten once taken";
    TickAwait(now + 4);
    TickAwait(now - 1); // passed already: no sleep at all
    TickAwait(now + 1);
    EXPECT_EQ(TickTakeAwaitedNs(), 0);
    TickAwait(now + 100000); // beyond any counter, as a long script wait
    EXPECT_GT(TickTakeAwaitedNs(), 99999 * LONG_PERIOD_NS);
}

TEST_F(TicksTest, ACounterAWaitReadAboveZeroIsWatchedUntilItReadsZero) {
    TickSetPeriod(LONG_PERIOD_US);
    TickStart();
    TickCounter counter;
    counter.store(3);
    EXPECT_EQ(counter.load(), 3);
    EXPECT_EQ(TickTakeAwaitedNs(), -1) << "counters stopped: nothing comes";
    TickCountersRun(true);

    counter.load();
    counter.store(3); // read and set again before any Idle(): a look no wait followed
    EXPECT_EQ(TickTakeAwaitedNs(), -1);

    EXPECT_EQ(counter.load(), 3); // read, then Idle(): a wait
    long long ns = TickTakeAwaitedNs();
    EXPECT_GT(ns, 2 * LONG_PERIOD_NS);
    EXPECT_LE(ns, 3 * LONG_PERIOD_NS);
    EXPECT_GT(TickTakeAwaitedNs(), 2 * LONG_PERIOD_NS) << "still watched at the next Idle()";
    counter = 1; // set again: watched with its new end
    EXPECT_LE(TickTakeAwaitedNs(), LONG_PERIOD_NS);

    counter = 0; // it reaches zero: this Idle() and the next return at once
    EXPECT_EQ(TickTakeAwaitedNs(), 0);
    EXPECT_EQ(TickTakeAwaitedNs(), 0);
    EXPECT_EQ(TickTakeAwaitedNs(), -1);

    counter = 2;
    counter.load();
    TickTakeAwaitedNs();
    EXPECT_EQ(counter, 0u + 2);
    counter = 0;
    EXPECT_EQ(counter, 0); // read as zero by its waiter: no longer watched
    EXPECT_EQ(TickTakeAwaitedNs(), -1);
}

TEST_F(TicksTest, IdleReturnsAtOnceOnceAfterInputWasTakenButAPauseLastsItsTime) {
    // The count stands still and nothing is awaited: an Idle() that waits ends only on the
    // wake-up written before it, which it then reads.
    TickSetManual(false, false);
    WakeLeft();
    KeyPush(KEY_F3);
    IdleWake();
    Idle();
    EXPECT_TRUE(WakeLeft()) << "a key is there";
    KeyRead();
    IdleWake();
    Idle();
    EXPECT_TRUE(WakeLeft()) << "the pass that took the key has the rest of its work to do";
    IdleWake();
    Idle();
    EXPECT_FALSE(WakeLeft()) << "nothing left: it waits";

    KeyPush(KEY_F3);
    IdleWake();
    Idle();
    WakeLeft();
    KeyRead();
    IdleWake();
    IdleUntilTick(TickCount() + 1);
    EXPECT_FALSE(WakeLeft()) << "a pause waits even right after a key was taken";
    IdleWake();
    Idle();
    EXPECT_TRUE(WakeLeft()) << "after the pause the pass still finishes at once";
}

TEST_F(TicksTest, ReadingTheClockMakesIdleWakeByTheNextMinute) {
    ClockNow();
    long long ns = ClockChangeDueNs();
    EXPECT_GT(ns, 0);
    EXPECT_LE(ns, 61000000000LL);
}

TEST_F(TicksTest, IdleRunsTheHook) {
    TickSetManual(true, false);
    int calls = 0;
    SetIdleHook([](void* c) { ++*static_cast<int*>(c); }, &calls);
    Idle();
    Idle();
    EXPECT_EQ(calls, 2);
}

TEST_F(TicksTest, ToneLogKeepsStartAndEndTicks) {
    TickSetManual(true, false);
    ToneLogClear();
    uint32_t t0 = TickCount();
    Sound(2000);
    TickFire();
    Sound(50); // a new tone ends the one before
    TickFire();
    TickFire();
    NoSound();
    NoSound(); // nothing sounding: no change
    Sound(0);  // zero is silence, not a tone
    ASSERT_EQ(ToneLogCount(), 2);
    EXPECT_EQ(ToneLogEntry(0).hz, 2000);
    EXPECT_EQ(ToneLogEntry(0).ticks, t0);
    EXPECT_EQ(ToneLogEntry(0).ended, t0 + 1);
    EXPECT_EQ(ToneLogEntry(1).hz, 50);
    EXPECT_EQ(ToneLogEntry(1).ended, t0 + 3);
    EXPECT_EQ(ToneLogEntry(5).hz, 0); // outside the log

    ToneLogClear();
    for (int i = 1; i <= TONE_LOG_SIZE + 10; i++)
        Sound(i);
    NoSound();
    ASSERT_EQ(ToneLogCount(), TONE_LOG_SIZE);
    EXPECT_EQ(ToneLogEntry(0).hz, 11); // the oldest went first
    EXPECT_EQ(ToneLogEntry(TONE_LOG_SIZE - 1).hz, TONE_LOG_SIZE + 10);
    ToneLogClear();
}

} // namespace
