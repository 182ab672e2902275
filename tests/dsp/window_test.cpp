#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "dsp_fixture.h"

namespace {

using WindowTest = SpectrumTest;

TEST_F(WindowTest, CorrectionPerWindowTruncatesTowardZero) {
    // Hanning's mean is -67.99999..., Hamming's exactly -62.5, Rectangle's -19.5000005.
    const int16_t expected[WINDOW_COUNT] = {-69, -81, -124, -171, -62, -67, -155, -19};
    for (uint8_t type = 0; type < WINDOW_COUNT; type++) {
        for (int k = 0; k < SPECTRUM_BINS; k++)
            spectrum.level_correction[k] = 1234;
        BuildWindow(&spectrum, type);
        EXPECT_EQ(spectrum.window_correction, expected[type]) << window_names[type];
        for (int k = 0; k < SPECTRUM_BINS; k++)
            ASSERT_EQ(spectrum.level_correction[k], expected[type])
                << window_names[type] << " bin " << k;
    }
}

TEST_F(WindowTest, ShapeDetails) {
    BuildWindow(&spectrum, WINDOW_RECTANGLE);
    for (int j = 0; j < FFT_POINTS; j++)
        ASSERT_EQ(spectrum.window_coeffs[j], 1.0f) << j;

    // The ends that fall just below zero are kept, not clipped.
    BuildWindow(&spectrum, WINDOW_BARTLETT);
    EXPECT_EQ(spectrum.window_coeffs[0], 0.0f);
    EXPECT_EQ(spectrum.window_coeffs[511], 1.0f);
    EXPECT_NEAR(spectrum.window_coeffs[1023], -1.0 / 511, 1e-7);
    EXPECT_LT(spectrum.window_coeffs[1023], 0.0f);

    BuildWindow(&spectrum, WINDOW_PAPOULIS);
    EXPECT_EQ(spectrum.window_coeffs[512], 1.0f);
    EXPECT_NEAR(spectrum.window_coeffs[511], 0.00196, 1e-5);
    EXPECT_NEAR(spectrum.window_coeffs[513], 0.00196, 1e-5);
    EXPECT_NEAR(spectrum.window_coeffs[0], -0.00196, 1e-5);
    EXPECT_LT(spectrum.window_coeffs[0], 0.0f);
    EXPECT_NEAR(spectrum.window_coeffs[256], 1.0 / std::numbers::pi, 1e-4); // top of the first hump

    // The cosine windows have the period 1022: they peak at 511 and j = 1023 is one step past.
    BuildWindow(&spectrum, WINDOW_HANNING);
    EXPECT_EQ(spectrum.window_coeffs[0], 0.0f);
    EXPECT_EQ(spectrum.window_coeffs[511], 1.0f);
    EXPECT_NEAR(spectrum.window_coeffs[1022], 0.0, 1e-12);
    EXPECT_NEAR(spectrum.window_coeffs[1023], 0.00001, 1e-6);
    BuildWindow(&spectrum, WINDOW_HAMMING);
    EXPECT_NEAR(spectrum.window_coeffs[1023], 0.08001, 1e-5);

    BuildWindow(&spectrum, WINDOW_GAUSSIAN);
    EXPECT_EQ(spectrum.window_coeffs[512], 1.0f);
    EXPECT_GT(spectrum.window_coeffs[511], spectrum.window_coeffs[0]);
}

// Gains of the coefficients themselves: the coherent gain and the response to a tone half a
// bin off centre, both relative to a full-length rectangle, agree with the constant table.
TEST_F(WindowTest, GainTableMatchesCoefficients) {
    for (uint8_t type = 0; type < WINDOW_COUNT; type++) {
        BuildWindow(&spectrum, type);
        double sum = 0.0, re = 0.0, im = 0.0;
        for (int j = 0; j < FFT_POINTS; j++) {
            const double w = spectrum.window_coeffs[j];
            const double phase = std::numbers::pi * j / FFT_POINTS;
            sum += w;
            re += w * std::cos(phase);
            im -= w * std::sin(phase);
        }
        const double centre = 20.0 * std::log10(std::fabs(sum) / FFT_POINTS);
        const double mid = 20.0 * std::log10(std::hypot(re, im) / FFT_POINTS);
        EXPECT_NEAR(centre, window_gain_table[type][0], 0.1) << window_names[type];
        EXPECT_NEAR(mid, window_gain_table[type][1], 0.1) << window_names[type];
    }
}

TEST(WindowRippleTest, ReadOutPerWindow) {
    const char* expected[WINDOW_COUNT] = {"1.0", "0.5", "0.2", "0.1", "0.8", "0.7", "1.8", "2.0"};
    for (uint8_t type = 0; type < WINDOW_COUNT; type++) {
        char text[16];
        FormatRipple(text, type);
        EXPECT_EQ(std::string(text), std::string("\xF1") + expected[type] + "dB")
            << window_names[type];
    }
}

} // namespace
