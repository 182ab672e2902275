// Idle(): called by every wait and every poll. Pumps window events (or hands over the next
// script event), presents the framebuffer when it changed (at most at the display's rate) and
// then sleeps until something a waiting caller looks at can have changed: a tick, received
// serial data, a window event, a present or another deadline of the host layer.
#pragma once

#include "platform/wake.h"

void Idle();

// A hook called at every Idle(), for tests that feed input to a modal loop.
using IdleHook = void (*)(void* context);
void SetIdleHook(IdleHook hook, void* context);
