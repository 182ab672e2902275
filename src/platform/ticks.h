// The timer tick: calls the installed handler about every 54.9 ms, like the PC's timer
// interrupt. The period is a setting so that tests can run time faster, and a manual mode lets
// tests fire ticks themselves.
#pragma once
#include <cstdint>

using TickHandler = void (*)();

// Installs the handler (nullptr removes it). The handler runs on the tick thread.
void TickInstall(TickHandler handler);
// The tick period in microseconds; 54925 by default. The environment variable
// ORVANTE_TICK_US, read at TickStart, overrides it.
void TickSetPeriod(uint32_t microseconds);
// Starts and stops the tick thread. Stopping waits for the thread to end.
void TickStart();
void TickStop();
// Manual mode: no thread; ticks happen only through TickFire, or one per Idle() call when
// idle_fires is true (so waits on tick counters finish without real time passing).
void TickSetManual(bool manual, bool idle_fires);
bool TickIsManual();
bool TickIdleFires();
// Fires one tick now (on the calling thread).
void TickFire();
// Ticks since start (for scripts and logs).
uint32_t TickCount();
