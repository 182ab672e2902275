// Reference levels and units, the overload caution and the terminator reminders.
#pragma once
#include <cstdint>

#include "dsp/ref_units.h"

constexpr int REF_LEVEL_COUNT = 13;
constexpr int REF_TEXT_SIZE = 22; // 21 characters and the terminator

struct RefLevel {
    float volts_pp;         // the 0 dB reference: eight divisions, volts peak to peak
    const char* vert_scale; // volts per division, as sent to the instrument
};

extern const RefLevel ref_level_table[REF_LEVEL_COUNT];
extern char ref_level_text[REF_LEVEL_COUNT][REF_TEXT_SIZE];

// The terminator reminders (first lines; %i is ref_unit) and their common second line.
extern const char* const TERMINATOR_STARTUP_TEXT; // start-up, 81-byte buffer
extern const char* const TERMINATOR_MENU_TEXT;    // Y-axis menu, 88-byte buffer
extern const char* const PRESS_ESC_TEXT;          // "Press Esc to continue."

// The caution box texts.
extern const char* const CAUTION_TEXT;       // "CAUTION! Signals above %.1fdB @ max frequency"
extern const char* const CAUTION_LINE2_TEXT; // "may damage the oscilloscope!!! ..."

// Writes the reference v (volts peak to peak) in the unit settings.ref_unit into text
// (REF_TEXT_SIZE bytes).
void FormatReference(char* text, float v);
// Rebuilds the 13 ref_level_text entries in the current unit.
void BuildReferenceTexts();

// The overload test for the selected span and reference row: returns true when the caution is
// due, with the margin c in dB (<= 0 then) in *margin_db (may be null).
bool OverloadDue(float* margin_db);
// Shows the caution box (waits for Esc) when OverloadDue says so.
void CheckOverload();

// Where the terminator reminder is shown: at start-up or after a unit change in the Y-axis menu.
enum : uint8_t { TERMINATOR_AT_STARTUP = 0, TERMINATOR_IN_MENU = 1 };

// When ref_unit is a dBm unit (> 2), shows the reminder box (the start-up or the menu text, with
// "Press Esc to continue.") and waits for Esc. Returns true if shown.
bool RemindTerminator(uint8_t where);
