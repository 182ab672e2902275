// End signals: an atomic flag set by the handler, read by the main thread.
#include "platform/end_signals.h"

#include <atomic>
#include <csignal>

#include "platform/wake.h"

namespace {

std::atomic<bool> end_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free data");

void OnEndSignal(int) {
    end_requested.store(true);
    IdleWake();
}

} // namespace

void HostCatchEndSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal finds the default again, so a program stuck on its way to
    // the end can still be stopped.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

void HostRequestEnd() {
    end_requested.store(true);
    IdleWake();
}

bool HostEndRequested() {
    return end_requested.load();
}

void HostForgetEndRequest() {
    end_requested.store(false);
    HostCatchEndSignals();
}
