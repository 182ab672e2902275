// Ticks (thread and manual), Idle() and the speaker's tone log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/idle.h"
#include "platform/speaker.h"
#include "platform/ticks.h"

namespace {

std::atomic<int> handled{0};
void CountTick() {
    handled++;
}

class TicksTest : public ::testing::Test {
  protected:
    void SetUp() override { handled = 0; }
    void TearDown() override {
        TickStop();
        TickInstall(nullptr);
        TickSetManual(false, false);
        TickSetPeriod(54925);
        SetIdleHook(nullptr, nullptr);
        unsetenv("ORVANTE_TICK_US");
    }
};

TEST_F(TicksTest, ManualTicksFireOnlyWhenAsked) {
    TickSetManual(true, false);
    TickInstall(CountTick);
    TickStart(); // no thread in manual mode
    uint32_t start = TickCount();
    Idle();
    EXPECT_EQ(handled, 0);
    TickFire();
    TickFire();
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(TickCount() - start, 2u);

    TickSetManual(true, true); // now every Idle() is one tick
    EXPECT_TRUE(TickIdleFires());
    for (int i = 0; i < 5; i++)
        Idle();
    EXPECT_EQ(handled, 7);
    TickInstall(nullptr);
    Idle();
    EXPECT_EQ(handled, 7);
    EXPECT_EQ(TickCount() - start, 8u);
}

TEST_F(TicksTest, ThreadCallsTheHandlerAtThePeriodFromTheEnvironment) {
    setenv("ORVANTE_TICK_US", "1000", 1);
    TickInstall(CountTick);
    TickStart();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handled < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TickStop();
    EXPECT_GE(handled, 20);
    int after = handled;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handled, after); // stopped means stopped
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
