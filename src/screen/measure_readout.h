// The measurement read-out (F9): the fundamental, its level in the reference unit, THD, THD+N,
// SINAD, SNR and ENOB in the right column's free band between the ripple and the time. Off at
// start; off, the screen is as it would be without it.
#pragma once
#include <cstdint>

#include "dsp/measurement.h"
#include "dsp/spectrum.h"

// The measurement of the spectrum on the screen: its levels with the selected window and span,
// and the level average the records are taken with.
int16_t MeasureShownSpectrum(const Spectrum& spectrum, Measurement* out);

// The length of the level average in force (1 when levels are not averaged).
int16_t LevelAverageInForce();

// True while the read-out is on.
bool MeasureReadoutShown();

// F9: switches the read-out on (drawn at once from the spectrum shown) or off (its band erased).
void ToggleMeasureReadout(const Spectrum& spectrum);

// After each displayed record: the figures of the spectrum shown, each field redrawn only when
// its text changed. Nothing while the read-out is off.
void DrawMeasureReadout(const Spectrum& spectrum);

// Off, with nothing remembered as shown (as at program start).
void ResetMeasureReadout();
