// FFT, averaging and the level scale: one record of 1024 samples into 512 bin levels.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"

// Averaging modes (average_type): bit 0 averages levels, bit 1 the complex spectrum.
enum : uint8_t {
    AVERAGE_NONE = 0,
    AVERAGE_POWER = 1,
    AVERAGE_COMPLEX = 2,
    AVERAGE_BOTH = 3,
};

// Takes the buffers of s and fills its tables; the record passes unweighted and uncorrected
// until BuildWindow. 0 = ready, 1 = an allocation failed (whatever was taken is released
// again). Calling it again while ready returns 0 and keeps the buffers.
int16_t SpectrumInit(Spectrum* s);
// Releases the buffers of s; the pointers become null. Safe to call when nothing is held.
void SpectrumFree(Spectrum* s);

// The record's FFT_POINTS samples, signed 8-bit counts as the instrument sends them, as floats
// into s->fft_work.
// gain scales them (the counts of an instrument that took another scale than the one asked).
void LoadSamples(Spectrum* s, const uint8_t* record, float gain = 1.0f);

// Windows, transforms, averages and scales s->fft_work into s->spectrum_level. len: averaging
// length 1..256 (1 = this record replaces the averages); mode: average_type; auto_avg:
// auto_average. fft_work is destroyed. Nothing happens while the buffers are not held.
void ProcessRecord(Spectrum* s, int16_t len, uint8_t mode, uint8_t auto_avg);
