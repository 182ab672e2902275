// The measurement read-out (F9): the fundamental, its level in the reference unit, THD, THD+N,
// SINAD, SNR and ENOB in the right column's free band between the ripple and the time. Off at
// start; off, the screen is as it would be without it.
#pragma once
#include <cstdint>

#include "dsp/measurement.h"
#include "dsp/spectrum.h"

// The measurement of what is on the screen. While a figure is wanted (below) it comes from the
// sine fit of the records, averaged as the display averages; otherwise, and when the fit found
// nothing, from spectrum_level with the selected window and span, where those figures hold
// (SpectrumFiguresHold), else the status MEASURE_NOT_VALID.
int16_t MeasureShownSpectrum(const Spectrum& spectrum, Measurement* out);

// Who wants the figures: the sine fit runs per record only while one of them does.
enum : unsigned {
    FIT_WANTED_READOUT = 1u << 0,
    FIT_WANTED_REPORT = 1u << 1, // a script's report events, --measure
    FIT_WANTED_SERVER = 1u << 2,
    FIT_WANTED_STREAM = 1u << 3,
};
void SetFitWanted(unsigned who, bool wanted);
bool FitWanted();

// After a record's ProcessRecord (with the same length and mode): while a figure is wanted,
// fits the record's samples (signed 8-bit counts) into the average. Otherwise the average
// starts afresh when it is wanted again.
void FitShownRecord(const Spectrum& spectrum, const uint8_t* record, int16_t len, uint8_t mode,
                    uint8_t auto_avg, float gain = 1.0f);

// The text of a measurement's status for the report and the CSV: "ok", "no tone" ...
const char* MeasureStatusText(int16_t status);
// "sine fit" or "spectrum".
const char* MeasureMethodText(int16_t method);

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
