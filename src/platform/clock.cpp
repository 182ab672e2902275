// The wall clock in local time.
#include "platform/clock.h"

#include <ctime>

ClockTime ClockNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return ClockTime{t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900};
}
