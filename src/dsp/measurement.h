// Tone measurements on a level spectrum: the fundamental's frequency and level, the harmonics,
// THD, THD+N, SINAD, SNR and ENOB. Numbers in, a result record out; nothing is drawn.
#pragma once
#include <cstdint>
#include <span>

constexpr int MEASURE_LAST_HARMONIC = 10; // harmonics 2..10
constexpr int MEASURE_HARMONICS = MEASURE_LAST_HARMONIC - 1;

// A tone counts when its top line stands this many dB above the median line.
constexpr double MEASURE_TONE_MARGIN_DB = 10.0;

enum : int16_t {
    MEASURE_OK = 0,
    MEASURE_NO_TONE = 1, // no line stands clear of the noise: no figures
    MEASURE_NO_DATA = 2, // too few lines, or no line outside the DC lobe
};

// What the spectrum is: its window, its span and how its levels were averaged.
struct MeasureSetup {
    uint8_t window_type;       // 0..7, as BuildWindow takes it
    double full_scale_hz;      // frequency of line count (line k stands for k * full_scale / count)
    int16_t level_average = 1; // length of the level (power) average in force, 1 = none
};

struct MeasureHarmonic {
    int16_t n;    // order, 2..10
    int16_t line; // the line nearest to n times the fundamental
    double hz;    // n times the refined fundamental
    double dbc;   // power relative to the fundamental, dB; NaN when none stands above the noise
};

struct Measurement {
    int16_t status;
    int16_t peak_line;        // the fundamental's top line
    double fundamental_line;  // refined between lines
    double fundamental_hz;    // refined
    double fundamental_db;    // amplitude, dB relative to the 0 dB reference
    double fundamental_power; // these three on one linear scale (a tone's power on a line)
    double harmonic_power;    // sum of the harmonics counted
    double noise_power;       // every other line, the excluded ones at the median density
    double thd_percent;       // sqrt(harmonics / fundamental)
    double thd_n_percent;     // sqrt((harmonics + noise) / fundamental)
    double sinad_db;          // fundamental / (harmonics + noise)
    double snr_db;            // fundamental / noise
    double enob_bits;         // (SINAD - 1.76 dB) / 6.02 dB
    // The SINAD a pure tone would read here: the window's leakage beyond the lobe, in dB below
    // the fundamental. Figures close to it are the window's, not the signal's.
    double window_limit_db;
    int16_t harmonic_count; // entries of harmonics, those below the span's top
    MeasureHarmonic harmonics[MEASURE_HARMONICS];
};

// Measures a spectrum of levels in tenths of a dB (the spectrum_level scale: 200 log10 of the
// magnitude minus the level correction). Returns the status, also left in out->status; the
// figures are NaN unless it is MEASURE_OK.
int16_t MeasureLevels(std::span<const int16_t> levels, const MeasureSetup& setup, Measurement* out);

// The same on linear powers (any common scale; power_db is the level in dB of power 1.0 on the
// spectrum_level scale, used only for the fundamental's level).
int16_t MeasurePowers(std::span<const double> powers, double power_db, const MeasureSetup& setup,
                      Measurement* out);

// The window's main-lobe half-width in lines, as the measurement sums a tone over it.
int MeasureLobeLines(uint8_t window_type);
