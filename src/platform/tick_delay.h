// Pauses counted in timer ticks, for the toolkit's tones and clicks and the serial driver.
#pragma once
#include <cstdint>

// The ticks of a pause of ms milliseconds: one per whole 55 ms, at least one.
uint16_t DelayTicks(uint16_t ms);
// Waits through Idle() until DelayTicks(ms) ticks have passed.
void TickDelay(uint16_t ms);
