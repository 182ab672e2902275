// Tone measurements on a level spectrum: the fundamental's frequency and level, the harmonics,
// THD, THD+N, SINAD, SNR and ENOB. Numbers in, a result record out; nothing is drawn.
#pragma once
#include <cstdint>
#include <span>

#include "dsp/sine_fit.h"

constexpr int MEASURE_LAST_HARMONIC = 10; // harmonics 2..10
constexpr int MEASURE_HARMONICS = MEASURE_LAST_HARMONIC - 1;

// A tone counts when its top line stands this many dB above the median line.
constexpr double MEASURE_TONE_MARGIN_DB = 10.0;

enum : int16_t {
    MEASURE_OK = 0,
    MEASURE_NO_TONE = 1,       // no line stands clear of the noise: no figures
    MEASURE_NO_DATA = 2,       // too few lines, or no line outside the DC lobe
    MEASURE_SEVERAL_TONES = 3, // a second tone, no harmonic, within a few dB of the first
    MEASURE_TOO_NOISY = 4,     // noise and distortion beyond the full-scale range's ideal
    MEASURE_NOT_VALID = 5,     // the spectrum's figures cannot be trusted here, and no fit ran
};

// How the figures were made.
enum : int16_t {
    MEASURE_BY_SPECTRUM = 0,
    MEASURE_BY_FIT = 1,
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
    int16_t method;           // MEASURE_BY_SPECTRUM or MEASURE_BY_FIT
    bool clipped;             // samples at the record's limits (by fit only)
    int16_t peak_line;        // the fundamental's top line
    double fundamental_line;  // refined between lines
    double fundamental_hz;    // refined
    double fundamental_db;    // amplitude, dB relative to the 0 dB reference
    double fundamental_power; // these three on one linear scale (a tone's power on a line)
    double harmonic_power;    // sum of the harmonics counted
    double noise_power;       // every other line, the excluded ones at the median density
    double thd_percent;       // sqrt(harmonics / fundamental); NaN when none stands clear
    double thd_upper_percent; // then, when known: the THD the noise leaves room for at most
    double thd_n_percent;     // sqrt((harmonics + noise) / fundamental)
    double sinad_db;          // fundamental / (harmonics + noise)
    double snr_db;            // fundamental / noise
    double sfdr_db;           // fundamental over the largest other component (by fit only)
    double enob_bits;         // log2(FSR / (NAD sqrt 12)), FSR the 0 dB reference's 200 counts
    double enob_signal_bits;  // (SINAD - 1.76 dB) / 6.02 dB
    int16_t harmonic_count;   // entries of harmonics, those below the span's top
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

// The expected power of a line under an exponential average of log levels of that length, over
// the line's mean power (1 for no average, e^-gamma for a long one).
double LogAverageBias(int16_t length);

// The window's main-lobe half-width in lines, as the measurement sums a tone over it.
int MeasureLobeLines(uint8_t window_type);

// No figures, with that status (the figures NaN).
void ClearMeasurement(Measurement* out, int16_t status);

// Whether the spectrum's figures hold for the tone measured (status MEASURE_OK): its lobe clear
// of the DC lobe and of the span's top, and a window that neither leaks (Papoulis) nor loses a
// tone between lines (Rectangle and Hamming further than a tenth of a line from a line).
bool SpectrumFiguresHold(const Measurement& m, uint8_t window_type, int lines);

// The measurement from a sine fit (or an average of fits) of the records; hz_per_line the
// span's, norm_db the normalisation's correction at the fundamental's line (added to its level).
int16_t MeasureFromFit(const SineFit& fit, double hz_per_line, double norm_db, Measurement* out);
