// The wake-up of Idle(): every source of an event the program polls for (the serial I/O thread,
// the window, signals) calls IdleWake, and Idle() sleeps on IdleWakeFd.
#pragma once

// Ends the current or the next wait of Idle() at once. Safe from any thread and from a signal
// handler.
void IdleWake();
// The descriptor that is readable after IdleWake (an eventfd; reading it clears it).
int IdleWakeFd();
