// Idle(): the one place where a waiting program gives the machine back. It sleeps in poll() on
// an eventfd that every event source writes (the tick thread, the serial I/O thread, signals)
// and on the window system's connection, with a time-out to the next deadline of its own (a
// present held back by the display's rate, the audio device's close).
#include "platform/idle.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/script_runner.h"
#include "platform/speaker.h"
#include "platform/ticks.h"
#include "platform/wake.h"

namespace {

using Clock = std::chrono::steady_clock;

struct IdleState {
    IdleHook hook;
    void* context;
    Clock::time_point last_present;
};

IdleState idle = {nullptr, nullptr, {}};

// The longest sleep: every source wakes Idle() itself, and the tick thread does so 18 times a
// second while it runs, so this only bounds a wait of a program that runs without ticks.
constexpr int LONGEST_WAIT_MS = 250;
// A window system whose connection cannot be watched is asked for events this often.
constexpr int UNWATCHED_PUMP_MS = 8;
// With a test's idle hook installed, progress may come from the hook itself.
constexpr int HOOK_WAIT_MS = 1;

// A number that changes when input reaches the program: a key queued, the pointer moved or a
// button pressed or released.
long long InputStamp() {
    long long a = pointer.x * 7919LL + pointer.y;
    a = a * 31 + pointer.presses[0] + pointer.presses[1] * 3 + pointer.releases[0] * 5 +
        pointer.releases[1] * 11 + pointer.down[0] * 13 + pointer.down[1] * 17;
    return a * 31 + (KeyWaiting() ? 1 : 0);
}

void TakeEvents() {
    DisplayPump();
    HostScriptStep();
    if (idle.hook) idle.hook(idle.context);
}

int MillisecondsUntil(Clock::time_point t, Clock::time_point now) {
    if (t <= now) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
    return ms > LONGEST_WAIT_MS ? LONGEST_WAIT_MS : int(ms);
}

void Wait(int timeout_ms) {
    pollfd p[2] = {{IdleWakeFd(), POLLIN, 0}, {DisplayEventFd(), POLLIN, 0}};
    int n = p[1].fd >= 0 ? 2 : 1;
    if (poll(p, nfds_t(n), timeout_ms) > 0 && (p[0].revents & POLLIN)) {
        uint64_t count;
        if (read(IdleWakeFd(), &count, sizeof count) < 0) {
            // Another reader took it; nothing is lost, the caller looks at everything anyway.
        }
    }
}

} // namespace

void Idle() {
    if (TickIsManual() && TickIdleFires()) TickFire();
    auto now = Clock::now();
    int present_ms = DisplayPresentIntervalMs();
    auto interval = std::chrono::milliseconds(present_ms);
    if (DisplayNeedsPresent() && now - idle.last_present >= interval) {
        DisplayPresent();
        idle.last_present = now;
    }
    long long before = InputStamp();
    TakeEvents();
    SpeakerIdle();
    if (TickIsManual()) return;
    // New input is the caller's to see at once.
    if (InputStamp() != before) return;

    int timeout = LONGEST_WAIT_MS;
    if (DisplayNeedsPresent()) {
        int t = MillisecondsUntil(idle.last_present + interval, now);
        if (t < timeout) timeout = t;
    }
    int speaker_ms = SpeakerNextDeadlineMs();
    if (speaker_ms >= 0 && speaker_ms < timeout) timeout = speaker_ms;
    if (DisplayIsOpen() && DisplaySelected() == DISPLAY_WINDOW && DisplayEventFd() < 0 &&
        timeout > UNWATCHED_PUMP_MS)
        timeout = UNWATCHED_PUMP_MS;
    if (idle.hook && timeout > HOOK_WAIT_MS) timeout = HOOK_WAIT_MS;
    Wait(timeout);
    TakeEvents();
}

void SetIdleHook(IdleHook hook, void* context) {
    idle.hook = hook;
    idle.context = context;
}
