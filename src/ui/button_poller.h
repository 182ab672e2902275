// The button poller: one call per pass of a modal loop turns presses, releases and keys into
// the event codes of a button set, drawing the pressed button and giving the click tones.
#pragma once
#include <cstdint>

#include "ui/button.h"
#include "ui/event_code.h"

enum : int8_t { POLL_DRAW = 0, POLL_CHECK = -1 };

// Poller state, shared by every button set.
extern EventCode last_event_code;
extern uint16_t event_pending;

// POLL_DRAW draws the set and discards a pending press; POLL_CHECK gives the code of a completed
// event (a button released over itself, or a key), else EVENT_NONE.
EventCode PollButtons(int16_t origin_x, int16_t origin_y, int8_t mode, int16_t count,
                      Button* buttons);

// Discards pending presses and keys.
void FlushInput();
