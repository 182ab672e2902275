// Pauses counted in timer ticks.
#include "platform/tick_delay.h"

#include "platform/idle.h"
#include "platform/ticks.h"

uint16_t DelayTicks(uint16_t ms) {
    const uint16_t ticks = uint16_t(ms / 55);
    return ticks == 0 ? 1 : ticks;
}

void TickDelay(uint16_t ms) {
    const uint32_t start = TickCount();
    const uint32_t ticks = DelayTicks(ms);
    while (TickCount() - start < ticks)
        IdleUntilTick(start + ticks);
}
