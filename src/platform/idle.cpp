// Idle(): the one place where a waiting program gives the machine back. It sleeps in ppoll() on
// an eventfd that every event source writes (the serial I/O thread, signals), on the window
// system's connection, on the network server's sockets and, on a serial line faster than its
// speed, on the line itself, until
// the next deadline the caller can be waiting for: a tick it awaits (a pause, a tick counter,
// the script's next event), the minute the clock read-out changes, a present held back by the
// display's rate, the audio device's close. It returns at once when the pass has work left: new
// input, or input taken since the last Idle() (a press or key whose command completes in the
// next pass).
#include "platform/idle.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/network.h"
#include "platform/pointer.h"
#include "platform/script_runner.h"
#include "platform/serial_device.h"
#include "platform/speaker.h"
#include "platform/ticks.h"
#include "platform/wake.h"

namespace {

using Clock = std::chrono::steady_clock;

struct IdleState {
    IdleHook hook;
    void* context;
    Clock::time_point last_present;
    long long input_stamp; // InputStamp() when the last Idle() returned
    bool input_taken;      // input was taken since: the next Idle() outside a pause returns
    bool pausing;          // inside IdleUntilTick
};

IdleState idle = {nullptr, nullptr, {}, 0, false, false};

// The longest sleep: every source wakes Idle() or names its deadline, so this only bounds the
// harm of one that would not.
constexpr int LONGEST_WAIT_MS = 60000;
// A window system whose connection cannot be watched is asked for events this often.
constexpr int UNWATCHED_PUMP_MS = 8;
// With a test's idle hook installed, progress may come from the hook itself.
constexpr int HOOK_WAIT_MS = 1;

// A number that changes when input reaches the program (a key queued, the pointer moved, a
// button pressed or released) or the program takes it (a key read, the input flushed after a
// command, a press or release counted).
long long InputStamp() {
    long long a = pointer.x * 7919LL + pointer.y;
    a = a * 31 + pointer.presses[0] + pointer.presses[1] * 3 + pointer.releases[0] * 5 +
        pointer.releases[1] * 11 + pointer.down[0] * 13 + pointer.down[1] * 17;
    a = (a * 31 + KeyReadCount()) * 31 + KeyFlushCount();
    return a * 31 + (KeyInBuffer() ? 1 : 0);
}

// True when the window had events (or placed the system's pointer).
bool TakeEvents() {
    bool took = DisplayPump();
    if (NetworkService()) took = true;
    HostScriptStep();
    if (idle.hook) idle.hook(idle.context);
    return took;
}

int MillisecondsUntil(Clock::time_point t, Clock::time_point now) {
    if (t <= now) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
    return ms > LONGEST_WAIT_MS ? LONGEST_WAIT_MS : int(ms);
}

// Sleeps until an event source writes the eventfd, the window has events, a waiting caller has
// something from the serial line to look at, or timeout_ns (-1: the longest sleep) has passed.
// On a line faster than its speed the wait reads the line itself (one thread hop fewer than
// through the serial I/O thread), and a read with nothing a caller looks at (the middle of a
// block) goes on sleeping.
void Wait(long long timeout_ns) {
    if (timeout_ns < 0 || timeout_ns > LONGEST_WAIT_MS * 1000000LL)
        timeout_ns = LONGEST_WAIT_MS * 1000000LL;
    const auto until = Clock::now() + std::chrono::nanoseconds(timeout_ns);
    for (;;) {
        // A descriptor of -1 is left out by ppoll().
        pollfd p[3 + NET_MAX_CLIENTS + 1] = {{IdleWakeFd(), POLLIN, 0},
                                             {DisplayEventFd(), POLLIN, 0},
                                             {SerialDeviceWaitFd(), POLLIN, 0}};
        const int count = 3 + NetworkPollFds(p + 3, NET_MAX_CLIENTS + 1);
        timespec t{time_t(timeout_ns / 1000000000LL), long(timeout_ns % 1000000000LL)};
        if (ppoll(p, nfds_t(count), &t, nullptr) <= 0) return;
        if (p[0].revents & POLLIN) {
            uint64_t count;
            if (read(IdleWakeFd(), &count, sizeof count) < 0) {
                // Another reader took it; nothing is lost, the caller looks at everything anyway.
            }
            return;
        }
        if (p[1].revents || (p[2].revents && SerialDeviceReadNow())) return;
        bool network = false;
        for (int i = 3; i < count; i++)
            network |= p[i].revents != 0;
        // Bytes a client sent, or a client come or gone, are the program's to see; a reply
        // written on goes on sleeping.
        if (network && NetworkService()) return;
        timeout_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
        if (timeout_ns <= 0) return;
    }
}

// The earlier of two time-outs in nanoseconds, where -1 is none.
long long Earlier(long long a, long long b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

void NoteInputAtReturn() {
    idle.input_stamp = InputStamp();
}

} // namespace

void Idle() {
    if (TickIsManual() && TickIdleFires()) TickFire();
    auto now = Clock::now();
    int present_ms = DisplayPresentIntervalMs();
    auto interval = std::chrono::milliseconds(present_ms);
    const bool present = DisplayNeedsPresent() && now - idle.last_present >= interval;
    if (present) {
        DisplayPresent();
        idle.last_present = now;
    }
    long long before = InputStamp();
    if (before != idle.input_stamp) idle.input_taken = true;
    const bool took = TakeEvents();
    SpeakerIdle();
    // Taken now, so that an Idle() that returns early leaves nothing behind for a later one.
    long long timeout = Earlier(TickTakeAwaitedNs(), ClockChangeDueNs());
    if (TickIsManual()) return NoteInputAtReturn();
    // New input (or anything else the window sent, or the present just made) is the caller's
    // to see at once; so is the rest of the work of input taken before (a press's command runs
    // in the pass after the one that took it, and the pass after a command acts on what it
    // changed), but not inside a pause, which lasts its time.
    if (present || took || InputStamp() != before) return NoteInputAtReturn();
    if (idle.input_taken && !idle.pausing) {
        idle.input_taken = false;
        return NoteInputAtReturn();
    }

    if (DisplayNeedsPresent()) {
        int t = MillisecondsUntil(idle.last_present + interval, now);
        timeout = Earlier(timeout, t * 1000000LL);
    }
    for (int ms : {SpeakerNextDeadlineMs(), DisplayNextDeadlineMs()})
        if (ms >= 0) timeout = Earlier(timeout, ms * 1000000LL);
    if (DisplayIsOpen() && DisplaySelected() == DISPLAY_WINDOW && DisplayEventFd() < 0)
        timeout = Earlier(timeout, UNWATCHED_PUMP_MS * 1000000LL);
    if (idle.hook) timeout = Earlier(timeout, HOOK_WAIT_MS * 1000000LL);
    Wait(timeout);
    TickAfterWait();
    TakeEvents();
    NoteInputAtReturn();
}

void IdleUntilTick(uint32_t tick) {
    TickAwait(tick);
    const bool outer = idle.pausing;
    idle.pausing = true;
    Idle();
    idle.pausing = outer;
}

void SetIdleHook(IdleHook hook, void* context) {
    idle.hook = hook;
    idle.context = context;
}
