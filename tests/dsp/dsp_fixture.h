// Shared set-up for the spectrum engine tests: the engine's buffers, a known window, a span.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "state/instrument.h"
#include "state/settings.h"

class SpectrumTest : public ::testing::Test {
  protected:
    Spectrum spectrum{};

    void SetUp() override {
        ASSERT_EQ(SpectrumInit(&spectrum), 0);
        // Tests that build no window of their own run with Hanning, and the 67 that fft_test.cpp
        // expects of a zero record is minus this window's correction.
        BuildWindow(&spectrum, WINDOW_HANNING);
        for (int k = 0; k < SPECTRUM_BINS; k++)
            spectrum.spectrum_level[k] = 0;
        for (int k = 0; k < SPECTRUM_BINS; k++)
            spectrum.avg_re[k] = spectrum.avg_im[k] = 0.0f;
    }
    void TearDown() override { SpectrumFree(&spectrum); }

    void LoadZeros() {
        for (int j = 0; j < FFT_POINTS; j++)
            spectrum.fft_work[j] = 0.0f;
    }
    // Writes the global settings and scope_driver, not the fixture's spectrum. TearDown does not
    // restore them, so a span set here outlives the test.
    static void SetSpan(float full_scale, char multiplier) {
        settings.span_index = 0;
        scope_driver.spans[0].full_scale = full_scale;
        scope_driver.spans[0].multiplier = multiplier;
    }
};
