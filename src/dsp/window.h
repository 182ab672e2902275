// Weighting windows: the 1024 coefficients, the gain table and the level correction.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "state/settings.h" // WINDOW_COUNT and window_names: the types window_type chooses

enum : uint8_t {
    WINDOW_BARTLETT = 0,
    WINDOW_BLACKMAN = 1,
    WINDOW_EXPONENT = 2,
    WINDOW_GAUSSIAN = 3,
    WINDOW_HAMMING = 4,
    WINDOW_HANNING = 5,
    WINDOW_PAPOULIS = 6,
    WINDOW_RECTANGLE = 7,
};

// Per window type: the gain in dB for a tone on a bin centre [0] and midway between bins [1].
extern const float window_gain_table[WINDOW_COUNT][2];

// Coefficient j (0..1023) of window type 0..7 in double precision, as BuildWindow stores it
// rounded to float. Types above 7 are taken as Rectangle.
double WindowCoefficient(uint8_t type, int j);

// The window correction of type 0..7 in tenths of a dB: the mean of the window's two gains
// times ten, truncated toward zero, as BuildWindow sets it.
int16_t WindowCorrection(uint8_t type);

// Rewrites s->window_coeffs for window type 0..7, sets s->window_correction and every entry of
// s->level_correction to it, then adds the normalisation curve s keeps (ApplyNormalisation) at
// its span, so a new window never loses the curve. Types above 7 are taken as Rectangle.
void BuildWindow(Spectrum* s, uint8_t type);

// The window's level ripple between bins in dB: (bin-centre gain - mid-bin gain) / 2.
float WindowRipple(uint8_t type);

// Writes the ripple read-out, 0xF1 (the code-page-437 plus-minus) and "%3.1fdB", into text
// (at least 16 bytes).
void FormatRipple(char* text, uint8_t type);
