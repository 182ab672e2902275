// A sine fit of the samples themselves: the tone's frequency, amplitude and phase by least
// squares, with a DC term and the harmonics below the span's top, and what the fit leaves over.
// It needs no window, so it holds where a windowed spectrum does not: next to the DC lobe, in
// the span's last line and between lines with any window. Samples and settings in, a plain
// record out.
//
// The fit: a three-parameter fit (DC, cosine, sine at a known frequency) over a grid of
// frequencies around the spectrum's guess, the best of them refined by the four-parameter
// iteration (the frequency's correction from the derivative column), then one linear fit of
// the fundamental and its harmonics at that frequency.
#pragma once
#include <cstdint>
#include <span>

constexpr int FIT_POINTS = 1024; // samples of a record
constexpr int FIT_LAST_HARMONIC = 10;
constexpr int FIT_HARMONICS = FIT_LAST_HARMONIC - 1; // harmonics 2..10
// The full-scale range of the figures: the 0 dB reference, 200 counts peak to peak.
constexpr double FIT_FULL_SCALE = 200.0;
// Counts at the record's limits: a sample there may have been cut off.
constexpr int FIT_SAMPLE_MIN = -128, FIT_SAMPLE_MAX = 127;

enum : int16_t {
    FIT_OK = 0,
    FIT_NO_DATA = 1,   // not a whole record, or no frequency to start from
    FIT_NO_SETTLE = 2, // the frequency iteration ran off or did not settle
    FIT_NO_TONE = 3,   // the fitted tone does not stand clear of the noise
    FIT_TWO_TONES = 4, // another tone, no harmonic, within FIT_TWO_TONES_DB of the fundamental
    FIT_TOO_NOISY = 5, // noise and distortion exceed the full-scale range's ideal (ENOB < 0)
};

// A tone counts when its power stands this many dB above what the noise puts into one line.
constexpr double FIT_TONE_MARGIN_DB = 13.0;
// A harmonic counts when it stands this many dB above the noise's share at its frequency.
constexpr double FIT_HARMONIC_MARGIN_DB = 13.0;
// A second tone this close to the fundamental makes it ambiguous which one is measured.
constexpr double FIT_TWO_TONES_DB = 6.0;

struct SineFitSetup {
    double seed_line; // the spectrum's guess at the tone, in lines (cycles in the record)
    double top_line;  // the span's top in lines (512): harmonics below it are fitted
};

// One record's fit, or an average of them. Powers are mean squares in counts^2.
struct SineFit {
    int16_t status;                 // FIT_OK, FIT_NO_DATA or FIT_NO_SETTLE
    double line;                    // the fitted frequency, in lines
    double dc;                      // counts
    double fundamental;             // A^2/2 of the fundamental alone (the four-parameter fit)
    int16_t harmonic_count;         // harmonics 2.. fitted (those below the top)
    double harmonic[FIT_HARMONICS]; // each A^2/2 as fitted, noise included
    double noise_line;              // what white noise puts into one line: 2 sigma^2 / N
    double nad;                     // mean square of the samples less DC and fundamental
    double noise;                   // what all components leave, noise's share in them too
    double spur;                    // A^2/2 of the largest other component left over
    double spur_line;
    int16_t clipped; // samples at FIT_SAMPLE_MIN or FIT_SAMPLE_MAX
};

// Fits one record (FIT_POINTS samples in counts). Returns the status, also in out->status.
int16_t SineFitRecord(std::span<const float> samples, const SineFitSetup& setup, SineFit* out);

// The figures of a fit (or an average of fits); NaN where a figure cannot be known.
struct SineFigures {
    int16_t status;           // FIT_OK or the first of FIT_NO_* that applies
    double line;              // frequency, lines
    double fundamental_db;    // amplitude relative to 100 counts peak (the 0 dB reference)
    double thd_percent;       // NaN when no harmonic stands clear of the noise
    double thd_upper_percent; // then: the THD the noise leaves room for at most
    int16_t harmonics_clear;  // harmonics that stand clear
    double harmonic_dbc[FIT_HARMONICS]; // each net of noise, NaN when not clear
    double thd_n_percent;
    double sinad_db;
    double snr_db;
    double sfdr_db;          // fundamental over the largest other component
    double enob_bits;        // log2(FSR / (NAD sqrt 12)), FSR the full-scale range
    double enob_signal_bits; // (SINAD - 1.76 dB) / 6.02 dB
    bool clipped;
};
void SineFitFigures(const SineFit& fit, SineFigures* out);

// The fits averaged as the display averages its spectrum: complex averaging averages the
// records (the transform is linear, so this is the complex spectrum's average in time), power
// averaging the fits' powers; the length and the mode as ProcessRecord takes them.
struct SineFitAverage {
    double record[FIT_POINTS]; // the records' average, counts
    SineFit fit;               // the fits' average (or the last fit)
    bool started;              // false until a record is in it
};
// Takes one record into the average and fits it. len 1 starts afresh.
void SineFitFeed(SineFitAverage* avg, std::span<const float> samples, int16_t len, uint8_t mode,
                 uint8_t auto_avg, const SineFitSetup& setup);
