// Message boxes: a warning or error with an Esc button, or a question with two or three choice
// buttons.
#pragma once
#include <cstdint>

#include "ui/button.h"

enum : uint8_t { ICON_WARN = 0, ICON_ERROR = 1, ICON_SELECT = 2 };

// Where the program centres its message boxes: over the middle of the trace area.
constexpr int16_t BOX_CENTRE_X = 307;
constexpr int16_t BOX_CENTRE_Y = 240;

// Message box inputs for ICON_SELECT.
extern const Button* choice_buttons;
extern uint8_t choice_count;

// A modal message box centred near (centre_x, centre_y). Returns the value of the event that
// closed it (EVENT_ESC, or the chosen one of choice_buttons), or -1 without memory for the
// screen under it or without a valid choice row.
int16_t ShowMessage(int16_t centre_x, int16_t centre_y, uint8_t icon, const char* line1,
                    const char* line2);
