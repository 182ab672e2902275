// The wall clock, as DOS gives date and time.
#pragma once

struct ClockTime {
    int hour, minute, second;
    int day, month, year;
};

ClockTime ClockNow();
