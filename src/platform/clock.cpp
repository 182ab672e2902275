// The wall clock in local time.
#include "platform/clock.h"

#include <ctime>

namespace {

// The monotonic time of the minute after the last reading, or 0.
long long change_due_ns = 0;

long long MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

} // namespace

ClockTime ClockNow() {
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    std::tm t{};
    localtime_r(&wall.tv_sec, &t);
    // The read-out changes with the minute; a millisecond later it surely has.
    long long left = (60 - t.tm_sec) * 1000000000LL - wall.tv_nsec + 1000000;
    change_due_ns = MonotonicNs() + left;
    return ClockTime{t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900};
}

long long ClockChangeDueNs() {
    if (change_due_ns == 0) return -1;
    long long now = MonotonicNs();
    if (now < change_due_ns) return change_due_ns - now;
    change_due_ns = 0; // this wake-up was the one; a caller that looks again reads the clock
    return 0;
}
