// Noise density and band power against signals made here: the spectrum is this test's own DFT
// of the samples, on the analyser's level scale, and the truth is the samples' own variance.
#include "dsp/noise_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/window.h"

namespace {

constexpr int N = 1024;
constexpr int LINES = 512;
constexpr double FULL_SCALE_HZ = 5000.0; // 10 kHz sampling
constexpr double FS = 2.0 * FULL_SCALE_HZ;

// One record's levels as the analyser scales them: 200 log10(m) - correction, m twice the DFT
// magnitude of the windowed samples, truncated toward zero.
std::vector<int16_t> Levels(const std::vector<double>& x, uint8_t window) {
    std::vector<double> w(N);
    for (int j = 0; j < N; j++)
        w[j] = WindowCoefficient(window, j);
    const int16_t c = WindowCorrection(window);
    std::vector<int16_t> out(LINES);
    for (int k = 0; k < LINES; k++) {
        double re = 0, im = 0;
        for (int j = 0; j < N; j++) {
            const double a = -2.0 * std::numbers::pi * k * j / N;
            re += w[j] * x[j] * std::cos(a);
            im += w[j] * x[j] * std::sin(a);
        }
        const double m = 2.0 * std::hypot(re, im);
        out[k] = (int16_t)(m > 0.1 ? 200.0 * std::log10(m) - c : -c);
    }
    return out;
}

struct Record {
    std::vector<double> x;
    double noise_variance; // of the noise part alone, as played
};

Record Play(std::mt19937& rng, double noise_rms, double tone_counts, double tone_hz) {
    std::normal_distribution<double> gauss(0.0, noise_rms);
    Record r{std::vector<double>(N), 0.0};
    double sum = 0, sum2 = 0;
    for (int j = 0; j < N; j++) {
        const double n = gauss(rng);
        sum += n;
        sum2 += n * n;
        r.x[j] = n + tone_counts * std::sin(2.0 * std::numbers::pi * tone_hz * j / FS);
    }
    r.noise_variance = sum2 / N - (sum / N) * (sum / N);
    return r;
}

// The density of the noise played, in dB relative to the 0 dB reference (100 counts peak, 5000
// counts^2 mean square) in 1 Hz: its variance spread evenly over 0 .. FS / 2.
double TruthDb(double variance) {
    return 10.0 * std::log10(variance / (FS / 2.0) / 5000.0);
}

struct DensityCase {
    uint8_t window;
    int16_t level_average; // 1: none; else the length of the log average
    double tone_counts;    // a tone beside the noise, whose lobe must be left out
};

class NoiseDensityTest : public ::testing::TestWithParam<DensityCase> {};

TEST_P(NoiseDensityTest, ReadsThePlayedNoiseWithinHalfADecibel) {
    const DensityCase c = GetParam();
    std::mt19937 rng(1234 + c.window * 10 + c.level_average);
    const int records = c.level_average > 1 ? 4 * c.level_average : 1;
    std::vector<int16_t> shown;
    double variance = 0;
    for (int r = 0; r < records; r++) {
        const Record rec = Play(rng, 3.0, c.tone_counts, 1234.5);
        variance += rec.noise_variance / records;
        const std::vector<int16_t> l = Levels(rec.x, c.window);
        if (r == 0) {
            shown = l;
            continue;
        }
        const int32_t len = c.level_average;
        for (int k = 0; k < LINES; k++) // the analyser's level average
            shown[k] = (int16_t)(((len - 1) * shown[k] + l[k] + len / 2) / len);
    }
    NoiseSetup setup{c.window, FULL_SCALE_HZ, c.level_average, false};
    NoiseDensity d;
    ASSERT_EQ(MeasureNoiseDensity(shown, setup, &d), NOISE_OK);
    EXPECT_NEAR(d.db_in_1hz, TruthDb(variance), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsAndAverages, NoiseDensityTest,
    ::testing::Values(DensityCase{WINDOW_HANNING, 1, 0.0}, DensityCase{WINDOW_HANNING, 16, 0.0},
                      DensityCase{WINDOW_BLACKMAN, 1, 80.0}, DensityCase{WINDOW_BLACKMAN, 8, 80.0},
                      DensityCase{WINDOW_RECTANGLE, 1, 0.0}, DensityCase{WINDOW_RECTANGLE, 16, 0.0},
                      DensityCase{WINDOW_GAUSSIAN, 1, 50.0}, DensityCase{WINDOW_GAUSSIAN, 4, 50.0},
                      DensityCase{WINDOW_HAMMING, 2, 0.0}));

TEST(NoiseDensity, IsUnknownUnderAComplexAverageOrWithoutLines) {
    std::vector<int16_t> levels(LINES, 400);
    NoiseDensity d;
    EXPECT_EQ(MeasureNoiseDensity(levels, {WINDOW_HANNING, FULL_SCALE_HZ, 1, true}, &d),
              NOISE_COMPLEX_AVERAGE);
    EXPECT_TRUE(std::isnan(d.db_in_1hz));
    EXPECT_EQ(MeasureNoiseDensity(std::span<const int16_t>(levels.data(), 12),
                                  {WINDOW_HANNING, FULL_SCALE_HZ, 1, false}, &d),
              NOISE_NO_DATA);
    EXPECT_TRUE(std::isnan(d.db_in_1hz));
}

// A tone between the cursors reads its own level (20 log10 of its amplitude over 100 counts),
// on a line or between lines, with any window whose lobe the band holds.
TEST(BandPower, ATonesBandReadsItsLevel) {
    struct Case {
        uint8_t window;
        double hz;
        double counts;
    } cases[] = {{WINDOW_HANNING, 1000.0, 50.0},
                 {WINDOW_HANNING, 1004.9, 50.0},
                 {WINDOW_BLACKMAN, 2502.3, 20.0},
                 {WINDOW_RECTANGLE, 3003.0, 90.0},
                 {WINDOW_GAUSSIAN, 1501.7, 70.0}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        const Record rec = Play(rng, 0.0, c.counts, c.hz);
        const std::vector<int16_t> l = Levels(rec.x, c.window);
        const int line = (int)std::lround(c.hz / (FULL_SCALE_HZ / LINES));
        // Rectangle leaks far: its band must be wide to hold the tone's power.
        const int half = c.window == WINDOW_RECTANGLE ? 200 : 30;
        EXPECT_NEAR(BandPowerDb(l, c.window, line + half, line - half),
                    20.0 * std::log10(c.counts / 100.0), 0.1)
            << "window " << (int)c.window << " at " << c.hz << " Hz";
    }
}

} // namespace
