// The wall clock, as DOS gives date and time.
#pragma once

struct ClockTime {
    int hour, minute, second;
    int day, month, year;
};

// Reading the clock tells Idle() that a caller may wait for its read-out to change: the next
// Idle() sleeps no later than the next minute.
ClockTime ClockNow();
// For Idle(): the nanoseconds until the minute after the last ClockNow() (0 when it has come),
// or -1 when the clock was not read since that minute came.
long long ClockChangeDueNs();
