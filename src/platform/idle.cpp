// Idle(): the one place where a waiting program gives the machine back.
#include "platform/idle.h"

#include <chrono>
#include <thread>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/ticks.h"

namespace {

struct IdleState {
    IdleHook hook = nullptr;
    void* context = nullptr;
    std::chrono::steady_clock::time_point last_present{};
};

IdleState idle;

constexpr auto PRESENT_INTERVAL = std::chrono::milliseconds(16);

} // namespace

void Idle() {
    if (TickIsManual() && TickIdleFires()) TickFire();
    DisplayPump();
    HostScriptStep();
    if (DisplayNeedsPresent()) {
        auto now = std::chrono::steady_clock::now();
        if (now - idle.last_present >= PRESENT_INTERVAL) {
            DisplayPresent();
            idle.last_present = now;
        }
    }
    if (idle.hook) idle.hook(idle.context);
    if (!TickIsManual()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SetIdleHook(IdleHook hook, void* context) {
    idle.hook = hook;
    idle.context = context;
}
