// Peak detection over spectrum_level and the total harmonic distortion between two peaks.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h" // PeakEntry, MAX_PEAKS and the record the peaks are kept in

// Rewrites s->peak_table and s->peak_count from s->spectrum_level when enabled (the peak
// detector's setting) is set; otherwise leaves them as they are. by_frequency: 1 orders by
// ascending bin, 0 by level.
void DetectPeaks(Spectrum* s, uint8_t enabled, uint8_t by_frequency);

// THD with the peak at index fundamental of s->peak_table as the fundamental and the peak at
// index last as the last harmonic counted. Sets s->thd_percent and s->thd_harmonics.
void MeasureThd(Spectrum* s, int16_t fundamental, int16_t last);
