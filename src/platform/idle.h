// Idle(): called by every wait and every poll. Pumps window events (or hands over the next
// script event), presents the framebuffer when it changed (at most at the display's rate) and
// then sleeps until something a waiting caller looks at can have changed: a tick it awaits,
// received serial data, a window event, the clock's minute, a present or another deadline of
// the host layer. It returns at once when the pass has input to finish.
#pragma once

#include <cstdint>

#include "platform/wake.h"

void Idle();
// Idle() for a pause that ends on tick count `tick`: sleeps until then (or new input), even when
// input was taken just before it.
void IdleUntilTick(uint32_t tick);

// A hook called at every Idle(), for tests that feed input to a modal loop.
using IdleHook = void (*)(void* context);
void SetIdleHook(IdleHook hook, void* context);
