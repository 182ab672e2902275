// Noise as a density and power in a band, from a level spectrum. Numbers in, a record out.
#pragma once
#include <cstdint>
#include <span>

enum : int {
    NOISE_OK = 0,
    NOISE_NO_DATA = 1,         // too few lines outside the DC lobe and the tones
    NOISE_COMPLEX_AVERAGE = 2, // a complex average cancels noise by how the records align: unknown
};

struct NoiseSetup {
    uint8_t window_type;       // 0..7, as BuildWindow takes it
    double full_scale_hz;      // line k stands for k * full_scale_hz / lines
    int16_t level_average = 1; // length of the level (log) average in force, 1 = none
    bool complex_average = false;
};

struct NoiseDensity {
    int status;
    // The rms noise in 1 Hz relative to the rms of the 0 dB reference sine, in dB: the level a
    // tone of that rms would read. DbInReferenceUnit turns it into V/sqrt(Hz) (the volt units),
    // dBuV/sqrt(Hz) or dBm/Hz. NaN unless NOISE_OK.
    double db_in_1hz;
    int lines_used; // the noise lines the median was taken over
};

// The mean noise line over the span, the DC lobe and every tone's lobe (lines standing 10 dB
// above the median, with the window's lobe around them) left out, taken back to the power a
// line holds under a log average, and divided by the window's noise bandwidth.
// Levels in tenths of a dB, 1000 the 0 dB reference, as the level correction of the window
// (WindowCorrection) made them.
int MeasureNoiseDensity(std::span<const int16_t> levels, const NoiseSetup& setup,
                        NoiseDensity* out);

// The power of lines first..last (in either order, clamped to the spectrum) in dB relative to
// the 0 dB reference, as the level of the one tone holding it all: a tone whose lobe lies
// between the two reads its own level; noise reads its rms in that band.
double BandPowerDb(std::span<const int16_t> levels, uint8_t window_type, int first, int last);

// The equivalent noise bandwidth of window type 0..7 in lines.
double WindowNoiseBandwidth(uint8_t window_type);
