// Peak detection over spectrum_level and the total harmonic distortion between two peaks.
#pragma once
#include <cstdint>

constexpr int MAX_PEAKS = 60;

struct PeakEntry {
    int16_t level; // tenths of a dB, as spectrum_level
    int16_t bin;   // 0..511
};

extern PeakEntry peak_table[MAX_PEAKS];
extern uint8_t peak_count;
extern float thd_percent;     // 0..100
extern int16_t thd_harmonics; // harmonics that entered thd_percent

// Rewrites peak_table and peak_count from spectrum_level when enabled (the peak detector's
// setting) is set; otherwise leaves them as they are. by_frequency: 1 orders by ascending bin,
// 0 by level.
void DetectPeaks(uint8_t enabled, uint8_t by_frequency);

// THD with the peak at index fundamental as the fundamental and the peak at index last as the
// last harmonic counted. Sets thd_percent and thd_harmonics.
void MeasureThd(int16_t fundamental, int16_t last);
