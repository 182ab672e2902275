// The spectrum engine's one record: its buffers and tables, the window in force with the level
// correction it makes, the levels of the last record, and the peaks and THD read from them.
// Every engine call takes the record it works on.
#pragma once
#include <cstdint>

constexpr int FFT_POINTS = 1024;   // samples per record
constexpr int SPECTRUM_BINS = 512; // bins of the level spectrum (and points of the complex FFT)

// Level scale: displayed dB = level / 10 - 100, so LEVEL_0DB is the 0 dB reference.
constexpr int16_t LEVEL_0DB = 1000;

constexpr int MAX_PEAKS = 60;

struct PeakEntry {
    int16_t level; // tenths of a dB, as spectrum_level
    int16_t bin;   // 0..511
};

constexpr int NORM_MAX_POINTS = 50;

// A frequency response: points as MHz and dB, in file order.
struct NormCurve {
    float mhz[NORM_MAX_POINTS];
    float db[NORM_MAX_POINTS];
    int points;
};

struct Spectrum {
    // The nine buffers, taken by SpectrumInit and kept for the whole run; null while not held.
    float* fft_work;           // [1024] the record in; overwritten by ProcessRecord
    float* window_coeffs;      // [1024] the weighting window
    float* twiddle_cos;        // [512] cos(2*pi*i/512)
    float* twiddle_msin;       // [512] -sin(2*pi*i/512)
    int16_t* bit_reverse;      // [512] 9-bit reversal of i
    float* avg_re;             // [512] real part of the (averaged) spectrum
    float* avg_im;             // [512] imaginary part of the (averaged) spectrum
    int16_t* level_correction; // [512] per-bin correction, tenths of a dB
    int16_t* spectrum_level;   // [512] the output levels, tenths of a dB

    // [1024] the raw bytes of the last record as the instrument sent them, for LoadSamples;
    // taken and released with the link (not by SpectrumInit), null while not held.
    uint8_t* sample_buffer;

    int16_t fft_stages;         // 9
    uint32_t records_processed; // since the start

    // The window in force: its correction in tenths of a dB, and the normalisation curve last
    // applied (at the span it was applied for; none until then), which every new window takes
    // up again.
    int16_t window_correction;
    NormCurve norm_curve;
    float norm_span_mhz;

    // The peak detector's table, highest first (or by bin), and the THD between two peaks.
    PeakEntry peak_table[MAX_PEAKS];
    uint8_t peak_count;
    float thd_percent;     // 0..100
    int16_t thd_harmonics; // harmonics that entered thd_percent

    // Made once by SpectrumInit: cos and sin of k*pi/512 for the split, and the group twiddles
    // in the order the stages take them (group g uses W = twiddle[bit_reverse[2g]]), all in
    // double as the passes use them; and the magnitudes of the record being processed.
    double split_cos[SPECTRUM_BINS];
    double split_sin[SPECTRUM_BINS];
    double group_wr[SPECTRUM_BINS / 2];
    double group_wi[SPECTRUM_BINS / 2];
    double magnitude[SPECTRUM_BINS];
};
