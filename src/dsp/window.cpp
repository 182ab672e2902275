// Weighting windows.
#include "dsp/window.h"

#include <cmath>
#include <cstdio>

#include "dsp/normalisation.h"

// Computes the weighting coefficients applied to a record and the level figures that go with them.
// BuildWindow drives the set-up: it stores the correction derived from this table, fills the
// coefficient and per-bin correction arrays, then has the normalisation curve put back. The ripple
// functions read the same table but leave the spectrum alone. Rows are indexed by window type, so
// their order must match the WINDOW_ codes.
const float window_gain_table[WINDOW_COUNT][2] = {
    {-6.0f, -7.9f},   // Bartlett
    {-7.6f, -8.7f},   // Blackman
    {-12.2f, -12.6f}, // Exponent
    {-17.0f, -17.2f}, // Gaussian
    {-5.4f, -7.1f},   // Hamming
    {-6.1f, -7.5f},   // Hanning
    {-13.8f, -17.4f}, // Papoulis
    {0.0f, -3.9f},    // Rectangle
};

// Coefficient j of the window, in double precision.
static double Coefficient(uint8_t type, int j, double pi) {
    // x reaches pi at j = 511, so Hanning runs from 0 at j = 0 through 1 at j = 511 back to 0 at j
    // = 1022.
    const double x = pi * j / 511.0;
    switch (type) {
    case WINDOW_BARTLETT:
        return j < 511 ? j / 511.0 : 2.0 - j / 511.0;
    case WINDOW_BLACKMAN:
        return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    case WINDOW_EXPONENT:
        return std::pow((1.0 - std::cos(x)) / 2.0, 5.0);
    case WINDOW_GAUSSIAN: {
        const double u = (512 - j) / 2.0;
        return std::exp(-0.0006 * u * u);
    }
    case WINDOW_HAMMING:
        return 0.54 - 0.46 * std::cos(x);
    case WINDOW_HANNING:
        return (1.0 - std::cos(x)) / 2.0;
    case WINDOW_PAPOULIS: {
        // Centred on j = 512; the first factor is 1 at the centre only.
        const int k = j - 512;
        const int ak = k < 0 ? -k : k;
        const int q = (511 - ak) / 511;
        return q * std::cos(pi * k / 511.0) + std::sin(pi * ak / 511.0) / pi;
    }
    default:
        return 1.0;
    }
}

// Needs no range check on type: an unknown one reaches the default case and gives 1.0, as
// Rectangle does.
double WindowCoefficient(uint8_t type, int j) {
    static const double pi = 4.0 * std::atan(1.0);
    return Coefficient(type, j, pi);
}

int16_t WindowCorrection(uint8_t type) {
    if (type >= WINDOW_COUNT) type = WINDOW_RECTANGLE;
    const double mean =
        ((double)window_gain_table[type][0] + (double)window_gain_table[type][1]) / 2.0;
    // Bartlett: the mean of -6.0 and -7.9 is -6.95 dB, stored as -69.
    return (int16_t)(mean * 10.0);
}

void BuildWindow(Spectrum* s, uint8_t type) {
    if (type >= WINDOW_COUNT) type = WINDOW_RECTANGLE;
    s->window_correction = WindowCorrection(type);
    if (s->window_coeffs != nullptr) {
        for (int j = 0; j < FFT_POINTS; j++)
            s->window_coeffs[j] = (float)WindowCoefficient(type, j);
    }
    if (s->level_correction != nullptr) {
        for (int k = 0; k < SPECTRUM_BINS; k++)
            s->level_correction[k] = s->window_correction;
    }
    // Must come last, since the loop above overwrites every bin and with it any curve added
    // earlier.
    ApplyNormalisationCurve(s, s->norm_curve, s->norm_span_mhz);
}

float WindowRipple(uint8_t type) {
    if (type >= WINDOW_COUNT) type = WINDOW_RECTANGLE;
    // Half the spread, because the correction sits midway between the two gains: Rectangle gives
    // 3.9 / 2 = 1.95 dB either way.
    return (window_gain_table[type][0] - window_gain_table[type][1]) / 2.0f;
}

void FormatRipple(char* text, uint8_t type) {
    std::snprintf(text, 16, "\xF1%3.1fdB", (double)WindowRipple(type));
}
