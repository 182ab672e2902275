// The wake-up of Idle(): one eventfd that every event source writes.
#include "platform/wake.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

} // namespace

void IdleWake() {
    uint64_t one = 1;
    int saved = errno; // a signal handler must leave errno as it found it
    if (write(wake_fd, &one, sizeof one) < 0) {
        // The counter is far from overflowing; a failed wake only delays to the next tick.
    }
    errno = saved;
}

int IdleWakeFd() {
    return wake_fd;
}
