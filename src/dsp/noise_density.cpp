// Noise density and band power.
//
// A line's level L (tenths of a dB) holds the power m^2 with 20 log10(m) = (L + c) / 10, c the
// window's level correction. A tone of amplitude A counts puts A^2 N sum(w^2) on its lines in
// all (one-sided); white noise of density S counts^2/Hz puts 2 S N sum(w^2) df on every line of
// width df. So the tone's level and the noise's density both come from m^2 over N sum(w^2).
#include "dsp/noise_density.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/measurement.h"
#include "dsp/window.h"

namespace {

constexpr int POINTS = 1024;
constexpr int MAX_LINES = 1024;
constexpr double TONE_MARGIN_DB = 10.0;

struct WindowSums {
    bool ready;
    double tone_db; // 10 log10(N sum(w^2))
    double enbw;    // N sum(w^2) / (sum w)^2
};

struct NoiseState {
    WindowSums sums[WINDOW_COUNT];
    double power[MAX_LINES];
    double scratch[MAX_LINES];
    bool skip[MAX_LINES];
};

NoiseState noise_state;

const WindowSums& Sums(uint8_t type) {
    if (type >= WINDOW_COUNT) type = WINDOW_RECTANGLE;
    WindowSums& s = noise_state.sums[type];
    if (s.ready) return s;
    double sum = 0.0, sum2 = 0.0;
    for (int j = 0; j < POINTS; j++) {
        const double w = WindowCoefficient(type, j);
        sum += w;
        sum2 += w * w;
    }
    s.tone_db = 10.0 * std::log10(POINTS * sum2);
    s.enbw = POINTS * sum2 / (sum * sum);
    s.ready = true;
    return s;
}

// A level's power m^2 in dB, from the middle of its tenth (levels are truncated toward zero).
double LevelPowerDb(int16_t level, int16_t correction) {
    const double middle = level + (level >= 0 ? 0.5 : -0.5);
    return (middle + correction) / 10.0;
}

double Median(double* v, int n) {
    std::nth_element(v, v + n / 2, v + n);
    return v[n / 2];
}

} // namespace

double WindowNoiseBandwidth(uint8_t window_type) {
    return Sums(window_type).enbw;
}

int MeasureNoiseDensity(std::span<const int16_t> levels, const NoiseSetup& setup,
                        NoiseDensity* out) {
    out->db_in_1hz = std::numeric_limits<double>::quiet_NaN();
    out->lines_used = 0;
    if (setup.complex_average) return out->status = NOISE_COMPLEX_AVERAGE;
    const int lines = (int)std::min<size_t>(levels.size(), MAX_LINES);
    const uint8_t type =
        setup.window_type < WINDOW_COUNT ? setup.window_type : (uint8_t)WINDOW_RECTANGLE;
    const int lobe = MeasureLobeLines(type);
    const int first = lobe + 1;
    if (lines < first + 16 || !(setup.full_scale_hz > 0.0)) return out->status = NOISE_NO_DATA;
    const int16_t correction = WindowCorrection(type);

    double* p = noise_state.power;
    double* scratch = noise_state.scratch;
    bool* skip = noise_state.skip;
    int n = 0;
    for (int k = 0; k < lines; k++) {
        p[k] = std::pow(10.0, LevelPowerDb(levels[k], correction) / 10.0);
        skip[k] = k < first;
        if (!skip[k]) scratch[n++] = p[k];
    }
    // The tones: lines standing clear of the first median, with their lobes.
    const double tone_line = Median(scratch, n) * std::pow(10.0, TONE_MARGIN_DB / 10.0);
    for (int k = first; k < lines; k++) {
        if (!(p[k] > tone_line)) continue;
        for (int m = std::max(first, k - lobe); m <= std::min(lines - 1, k + lobe); m++)
            skip[m] = true;
    }
    // The mean of the lines left, not their median: it uses every line's power, so a single
    // record reads its own noise closely, and a log average's mean lies below the power by the
    // average's known bias.
    n = 0;
    double sum = 0.0;
    for (int k = first; k < lines; k++)
        if (!skip[k]) sum += p[k], n++;
    if (n < 16) return out->status = NOISE_NO_DATA;
    const double mean_line = sum / n / LogAverageBias(setup.level_average);
    const double line_hz = setup.full_scale_hz / lines;
    const WindowSums& sums = Sums(type);
    // The 0 dB reference sine (100 counts) has a mean square of 5000 counts^2; a density S
    // puts S in 1 Hz, and a line holds 2 S N sum(w^2) df.
    out->db_in_1hz = 10.0 * std::log10(mean_line) - sums.tone_db - 10.0 * std::log10(line_hz) -
                     10.0 * std::log10(2.0 * 5000.0);
    out->lines_used = n;
    return out->status = NOISE_OK;
}

double BandPowerDb(std::span<const int16_t> levels, uint8_t window_type, int first, int last) {
    const int lines = (int)levels.size();
    if (lines == 0) return std::numeric_limits<double>::quiet_NaN();
    if (first > last) std::swap(first, last);
    first = std::clamp(first, 0, lines - 1);
    last = std::clamp(last, 0, lines - 1);
    const uint8_t type = window_type < WINDOW_COUNT ? window_type : (uint8_t)WINDOW_RECTANGLE;
    const int16_t correction = WindowCorrection(type);
    double sum = 0.0;
    for (int k = first; k <= last; k++)
        sum += std::pow(10.0, LevelPowerDb(levels[k], correction) / 10.0);
    // A tone of A counts: sum = A^2 N sum(w^2); the 0 dB reference is 100 counts (40 dB).
    return 10.0 * std::log10(sum) - Sums(type).tone_db - 40.0;
}
