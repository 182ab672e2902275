// The boxes the level checks open: the overload caution and the terminator reminders.
#pragma once
#include <cstdint>

// The terminator reminders (first lines; %i is ref_unit) and their common second line.
extern const char* const TERMINATOR_STARTUP_TEXT; // start-up, 81-byte buffer
extern const char* const TERMINATOR_MENU_TEXT;    // Y-axis menu, 88-byte buffer
extern const char* const PRESS_ESC_TEXT;          // "Press Esc to continue."

// The caution box texts.
extern const char* const CAUTION_TEXT;       // "CAUTION! Signals above %.1fdB @ max frequency"
extern const char* const CAUTION_LINE2_TEXT; // "may damage the oscilloscope!!! ..."

// Shows the caution box (waits for Esc) when the overload test says so for the selected span
// and reference row.
void CheckOverload();

// Where the terminator reminder is shown: at start-up or after a unit change in the Y-axis menu.
enum : uint8_t { TERMINATOR_AT_STARTUP = 0, TERMINATOR_IN_MENU = 1 };

// When settings.ref_unit is a dBm unit (> 2), shows the reminder box (the start-up or the menu
// text, with "Press Esc to continue.") and waits for Esc. Returns true if shown.
bool RemindTerminator(uint8_t where);
