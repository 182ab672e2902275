// The measurement read-out: drawn in the right column's free band with F9, its figures those of
// the spectrum shown, and erased again to the very pixels that were there before.
#include "screen/measure_readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/screen_probe.h"
#include "common/tone_record.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/window.h"
#include "platform/font.h"
#include "screen/analyser_display.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"

namespace {

constexpr int X0 = grid_x0;
constexpr int Y0 = grid_y0;

// The text of n character cells from (x, y_bottom) in black on the background, each cell read
// as the glyph it matches ('?' for none).
std::string ReadText(int x, int y_bottom, int n) {
    std::string text;
    for (int k = 0; k < n; k++) {
        char found = '?';
        for (int c = 32; c < 256 && found == '?'; c++) {
            const std::string one(1, static_cast<char>(c));
            if (probe::TextIsAt(one, BLACK, x + 8 * k, y_bottom - 7)) found = static_cast<char>(c);
        }
        text.push_back(found);
    }
    return text;
}

// Row r of the read-out (0 the first caption, 1 its value, ...).
constexpr int ROW_DY[14] = {-192, -184, -174, -166, -156, -148, -138,
                            -130, -120, -112, -102, -94,  -84,  -76};
std::string Row(int r) {
    return ReadText(X0 + 520, Y0 + ROW_DY[r], 7);
}
double RowNumber(int r) {
    return std::atof(Row(r).c_str());
}

class MeasureReadoutTest : public ::testing::Test {
  protected:
    Spectrum spectrum{};
    int16_t trace[512];

    void SetUp() override {
        probe::OpenHeadlessGraphics();
        SetDefaultSettings(COM1_BASE);
        settings.window_type = WINDOW_HANNING;
        settings.average_type = AVERAGE_NONE;
        std::memset(&scope_driver, 0, sizeof scope_driver);
        std::strcpy(scope_driver.model, "TEST");
        scope_driver.spans[0] = SpanEntry{5.0f, 'K', "%5.3f", "1E-3"};
        scope_driver.span_count = 1;
        settings.span_index = 0;
        BuildReferenceTexts(settings.ref_unit);
        ResetMainLoopState();
        ResetDisplayMemory();
        ResetMeasureReadout();
        spectrum.thd_percent = 0;
        spectrum.thd_harmonics = 0;
        for (int16_t& t : trace)
            t = 255;
        AttachTraceRows(trace);
        ASSERT_EQ(SpectrumInit(&spectrum), 0);
        BuildWindow(&spectrum, settings.window_type);
        setviewport(0, 0, 639, 479, 1);
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(0, 0, 639, 479);
    }
    void TearDown() override {
        ResetMeasureReadout();
        SpectrumFree(&spectrum);
        AttachTraceRows(nullptr);
        closegraph();
    }

    // A tone on line 40 with its 2nd harmonic 20 dB down, processed and drawn.
    void ShowTone(double amplitude) {
        tone_record::Load(spectrum, amplitude, 0.1, 7);
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        DrawSpectrum(spectrum, 0);
    }
};

TEST_F(MeasureReadoutTest, DrawnWithF9AndErasedToThePixelsBefore) {
    ShowTone(100.0);
    const probe::Region before = probe::Snapshot(0, 0, 639, 479);
    EXPECT_FALSE(MeasureReadoutShown());

    ToggleMeasureReadout(spectrum);
    EXPECT_TRUE(MeasureReadoutShown());
    EXPECT_EQ(Row(0), "FFT KHz"); // no fit has run: the spectrum's figures
    EXPECT_EQ(Row(1), " 0.3906"); // line 40 of 512 in a 5 kHz span: 390.625 Hz
    EXPECT_EQ(Row(4), "THD   %");
    EXPECT_NEAR(RowNumber(5), 10.0, 0.05);
    EXPECT_EQ(Row(6), "THD+N %");
    EXPECT_GE(RowNumber(7), RowNumber(5));
    EXPECT_EQ(Row(8), "SINAD  ");
    EXPECT_NEAR(RowNumber(9), 20.0, 0.2); // the harmonic dominates
    EXPECT_EQ(Row(9).substr(5), "dB");
    EXPECT_EQ(Row(10), "SNR    ");
    EXPECT_GT(RowNumber(11), 40.0);
    EXPECT_EQ(Row(12), "ENOB   ");
    EXPECT_EQ(Row(13).substr(4), "bit");
    EXPECT_NEAR(RowNumber(13), (RowNumber(9) - 1.76) / 6.02, 0.02);
    // Only the band changed.
    const probe::Region on = probe::Snapshot(0, 0, 639, 479);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const bool band = x >= X0 + 520 && x <= X0 + 575 && y >= Y0 - 199 && y <= Y0 - 76;
            if (band) continue;
            ASSERT_EQ(on.pixels[y * 640 + x], before.pixels[y * 640 + x]) << x << "," << y;
        }

    ToggleMeasureReadout(spectrum);
    EXPECT_FALSE(MeasureReadoutShown());
    EXPECT_EQ(probe::Differences(before, probe::Snapshot(0, 0, 639, 479)), 0);
    // Off, an update draws nothing.
    DrawMeasureReadout(spectrum);
    EXPECT_EQ(probe::Differences(before, probe::Snapshot(0, 0, 639, 479)), 0);
}

// A row is redrawn only when its text changes: an unchanged caption is left alone.
TEST_F(MeasureReadoutTest, UpdateRedrawsOnlyChangedRows) {
    ShowTone(100.0);
    ToggleMeasureReadout(spectrum);
    // A mark in a blank cell of the THD caption's row, which a redraw of the row would erase.
    const int x = X0 + 520 + 8 * 4 + 3, y = Y0 + ROW_DY[4] - 3;
    putpixel(x, y, RED);
    ShowTone(50.0); // the level changes, the captions do not
    DrawMeasureReadout(spectrum);
    EXPECT_EQ(probe::Pixel(x, y), RED);
    EXPECT_NEAR(RowNumber(5), 10.0, 0.05);
}

TEST_F(MeasureReadoutTest, NoToneSaysSo) {
    for (int j = 0; j < FFT_POINTS; j++)
        spectrum.fft_work[j] = 0.0f;
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    DrawSpectrum(spectrum, 0);
    ToggleMeasureReadout(spectrum);
    EXPECT_EQ(Row(1), "NO TONE");
    for (int r : {3, 5, 7, 9, 11, 13})
        EXPECT_EQ(probe::CountColour(BLACK, X0 + 520, Y0 + ROW_DY[r] - 7, X0 + 575, Y0 + ROW_DY[r]),
                  0)
            << r;
    EXPECT_EQ(Row(4), "THD   %");
}

// With the fit wanted (the read-out wants it) each record is fitted: the first caption says so,
// and what the figures cannot show is said instead of a figure.
TEST_F(MeasureReadoutTest, FitFiguresAndWhatTheyCannotShow) {
    struct Case {
        const char* what;
        double amplitude, harmonic, other; // counts; the other tone on line 97.3
        int row;
        const char* text;
    } cases[] = {
        {"a tone", 90.0, 9.0, 0.0, 0, "FIT KHz"},
        {"clipped", 140.0, 0.0, 0.0, 3, "CLIPPED"},
        {"two tones", 60.0, 0.0, 50.0, 1, "2 TONES"},
        {"no harmonic clear of the noise", 60.0, 0.0, 0.0, 5, "< "}, // a bound, not a figure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t record[FFT_POINTS];
        uint32_t seed = 3;
        for (int j = 0; j < FFT_POINTS; j++) {
            seed = seed * 1103515245u + 12345u;
            const double t = 2.0 * M_PI * j / FFT_POINTS;
            const double v = c.amplitude * std::cos(40.3 * t) + c.harmonic * std::cos(80.6 * t) +
                             c.other * std::cos(97.3 * t) + ((seed >> 16) & 0xFF) / 256.0 - 0.5;
            record[j] = static_cast<uint8_t>(static_cast<int8_t>(
                std::clamp(std::lround(v), static_cast<long>(-128), static_cast<long>(127))));
        }
        ToggleMeasureReadout(spectrum);
        LoadSamples(&spectrum, record);
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        FitShownRecord(spectrum, record, 1, AVERAGE_NONE, 0);
        DrawSpectrum(spectrum, 0);
        DrawMeasureReadout(spectrum);
        EXPECT_EQ(Row(0), "FIT KHz");
        EXPECT_EQ(Row(c.row).rfind(c.text, 0), 0u) << Row(c.row);
        ToggleMeasureReadout(spectrum);
        EXPECT_FALSE(FitWanted());
    }
}

// The fundamental's level in each reference unit: a tone of 100 counts is the 0 dB reference,
// 40 mV peak to peak on the first reference row.
TEST_F(MeasureReadoutTest, LevelInTheReferenceUnit) {
    struct Case {
        int16_t unit;
        const char* caption;
        double value;
        const char* suffix;
        double tolerance; // 0.1 dB of the level
    };
    const Case cases[] = {
        {0, "A p-p  ", 40.0, "mV", 0.8},
        {1, "A eff  ", 14.14, "mV", 0.3},
        {2, "A dB\xE6  ", 83.01, "", 0.15},
        {50, "A dBm  ", -24.0, "", 0.15},
    };
    settings.ref_level_index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        settings.ref_unit = c.unit;
        ResetMeasureReadout();
        ShowTone(100.0);
        ToggleMeasureReadout(spectrum);
        EXPECT_EQ(Row(2), c.caption);
        EXPECT_NEAR(RowNumber(3), c.value, c.tolerance);
        EXPECT_EQ(Row(3).substr(7 - std::strlen(c.suffix)), c.suffix);
        ToggleMeasureReadout(spectrum);
    }
}

} // namespace
