// A settings change sent to the instrument, with the record that completes it processed.
#pragma once
#include <cstddef>

#include "dsp/spectrum.h"

// Sends the item's commands (SCOPE_ codes of link/dialogue.h) and resynchronises; the fifth
// record is processed into spectrum, starting a new average, and the next record is requested.
// After a failed resynchronisation the link is left lost for the main loop to see. A vertical
// change the instrument took at another scale is said (SayScaleTaken).
void ApplyScopeSettings(Spectrum* spectrum, int item);

// The fifth record of a resynchronisation (in spectrum's sample_buffer) processed as the first
// of a new average, at the scale in force, and the next record requested.
void TakeSettingsRecord(Spectrum* spectrum);

// When the instrument took another scale than the reference row asked for (its probe setting
// clamps the range), says so once for that row and scale: a console line and a caution box
// that waits for Esc. The levels are corrected by the link's SampleGain.
void SayScaleTaken();

// A scale in volts per division as the instrument writes it: 2.0E-2.
void FormatVoltsPerDivision(double v, char* out, size_t n);
