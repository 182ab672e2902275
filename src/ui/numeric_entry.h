// Numeric entry: the modal box with a title, a seven-segment display and a keypad of 16 buttons.
#pragma once
#include <cstdint>

// Draws the value v (units of 10^-d) in i + d + 1 seven-segment cells with their top-left corner
// at (x, y): cell 0 the sign, then i integer and d decimal digits. Mode 0 draws the red
// background and the dots first, -1 only the characters. -1 without drawing when i < 1, d < 0,
// i + d > 7 or |v| >= 10^(i + d); else 0.
int16_t DrawDigits(int16_t x, int16_t y, int8_t i, int8_t d, int32_t v, int8_t mode);

// Lets the user type a value of i integer and d decimal digits between lo and hi (units of
// 10^-d) in a 192 x 216 box at (x, y). Returns 13 (EVENT_ENTER) on Enter (*value is stored only
// when it passed the final check), 27 (EVENT_ESC) on Esc (*value unchanged), -1 without memory for
// the screen under the box, -2 when hi <= lo or value is null, -3 when *value does not fit the
// display (nothing is left drawn in every failure).
int16_t NumericEntry(int16_t x, int16_t y, int8_t i, int8_t d, int32_t lo, int32_t hi,
                     int32_t* value, const char* title);
