// Idle(): the one place where a waiting program gives the machine back.
#include "platform/idle.h"

#include <chrono>
#include <thread>

#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/serial_device.h"
#include "platform/speaker.h"
#include "platform/ticks.h"

namespace {

struct IdleState {
    IdleHook hook = nullptr;
    void* context = nullptr;
    std::chrono::steady_clock::time_point last_present{};
    std::chrono::steady_clock::time_point last_pump{};
    std::chrono::steady_clock::time_point last_activity{};
    long long seen; // what the program's input and output looked like at the last call
};

IdleState idle;

constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(16);
// Window events are fetched at most every few milliseconds: quick enough for any hand, and a
// poll loop does not ask the window system a thousand times a second.
constexpr auto PUMP_INTERVAL = std::chrono::milliseconds(8);
// The pause of each call: a millisecond while something happens, a few once nothing has
// happened for a while (no input, no drawing, no serial bytes), so that a program waiting for
// its user wakes up a few hundred times a second instead of a thousand. Tick waits are 55 ms
// steps and the serial line brings a byte every half millisecond into a ring, so neither notices.
constexpr auto BUSY_SLEEP = std::chrono::milliseconds(1);
constexpr auto QUIET_SLEEP = std::chrono::milliseconds(4);
constexpr auto QUIET_AFTER = std::chrono::milliseconds(250);

// A number that changes whenever input arrives, the picture changes or serial bytes come in.
long long Activity() {
    long long a = SerialDeviceReceivedTotal();
    a = a * 31 + pointer.x * 7919 + pointer.y;
    a = a * 31 + pointer.presses[0] + pointer.presses[1] * 3 + pointer.releases[0] * 5 +
        pointer.releases[1] * 11 + pointer.down[0] * 13 + pointer.down[1] * 17;
    a = a * 31 + (KeyWaiting() ? 1 : 0) + (framebuffer.dirty ? 2 : 0) + PointerVisible() * 4;
    return a;
}

} // namespace

void Idle() {
    if (TickIsManual() && TickIdleFires()) TickFire();
    auto now = std::chrono::steady_clock::now();
    if (now - idle.last_pump >= PUMP_INTERVAL) {
        DisplayPump();
        idle.last_pump = now;
    }
    HostScriptStep();
    if (DisplayNeedsPresent()) {
        if (now - idle.last_present >= PRESENT_INTERVAL) {
            DisplayPresent();
            idle.last_present = now;
        }
    }
    if (idle.hook) idle.hook(idle.context);
    SpeakerIdle();
    if (TickIsManual()) return;
    long long seen = Activity();
    if (seen != idle.seen || framebuffer.dirty || KeyWaiting()) {
        idle.seen = seen;
        idle.last_activity = now;
    }
    std::this_thread::sleep_for(now - idle.last_activity < QUIET_AFTER ? BUSY_SLEEP : QUIET_SLEEP);
}

void SetIdleHook(IdleHook hook, void* context) {
    idle.hook = hook;
    idle.context = context;
}
