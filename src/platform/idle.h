// Idle(): called by every wait and every poll. Pumps window events (or hands over the next
// script event), presents the framebuffer when it changed (at most about 60 times a second)
// and gives the CPU back for about a millisecond.
#pragma once

void Idle();

// A hook called at every Idle(), for tests that feed input to a modal loop.
using IdleHook = void (*)(void* context);
void SetIdleHook(IdleHook hook, void* context);
