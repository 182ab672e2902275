// The two documents for other tools: the spectrum as CSV data and the screen as a PNG picture.
//
// Results: both writers return an int16_t DATA_ code, 0 for success, as the design's writers do
// (DATA_WRITE_FAILED is negative, as theirs is).
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"

// Results of both writers.
enum : int16_t {
    DATA_OK = 0,
    DATA_CANNOT_CREATE = 1,
    DATA_WRITE_FAILED = -1, // the file is deleted: half a table or picture is no document
};

// The frequency of a spectrum line of the selected span in Hz.
double LineFrequencyHz(int bin);

// The level of a spectrum line in the unit of the 0 dB reference (settings.ref_unit, with the
// reference row settings.ref_level_index): volts peak to peak or effective, or dBµ, or dBm.
double LevelInReferenceUnit(int16_t level);
// The column name of that level ("level_Vpp", "level_Veff", "level_dBuV", "level_dBm_600ohm")
// into name (at least 24 bytes).
void ReferenceUnitColumn(char* name);

// FFT_nnnn.CSV: comment lines (model, span, window, averaging, reference, date and time), a
// header row and one row per spectrum line (frequency in Hz, level in dB relative to the 0 dB
// reference, level in the reference unit), then, after an empty line, the detected peaks: the
// spectrum's levels and peak table. Returns a DATA_ code.
int16_t WriteSpectrumData(const Spectrum& spectrum, const char* path);

// FFT_nnnn.PNG: the whole screen as it is, 640 x 480 in the 16 colours, without the pointer.
// Returns a DATA_ code.
int16_t WriteScreenPng(const char* path);
