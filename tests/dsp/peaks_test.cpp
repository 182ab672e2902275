#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "dsp/peaks.h"
#include "dsp_fixture.h"

namespace {

class PeaksTest : public SpectrumTest {
  protected:
    void SetUp() override {
        SpectrumTest::SetUp();
        settings.peaks_enabled = 1;
    }
    void Fill(int16_t level) {
        for (int k = 0; k < SPECTRUM_BINS; k++)
            spectrum.spectrum_level[k] = level;
    }
    std::vector<int> Bins() {
        std::vector<int> bins;
        for (int i = 0; i < spectrum.peak_count; i++)
            bins.push_back(spectrum.peak_table[i].bin);
        return bins;
    }
};

TEST_F(PeaksTest, ShapesOfTheSpectrum) {
    Fill(500);
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(spectrum.peak_count, 0) << "flat";

    for (int k = 0; k < SPECTRUM_BINS; k++)
        spectrum.spectrum_level[k] = (int16_t)(1000 - k);
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(Bins(), std::vector<int>{0}) << "falling";

    for (int k = 0; k < SPECTRUM_BINS; k++)
        spectrum.spectrum_level[k] = (int16_t)k;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(spectrum.peak_count, 0) << "rising: bin 511 is never a peak";

    Fill(0);
    for (int k = 100; k <= 103; k++)
        spectrum.spectrum_level[k] = 700;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(Bins(), std::vector<int>{102}) << "flat top of four: the higher middle bin";
    spectrum.spectrum_level[103] = 0;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(Bins(), std::vector<int>{101}) << "flat top of three: the middle";

    // A plateau after a fall is no peak.
    Fill(0);
    spectrum.spectrum_level[10] = 50;
    for (int k = 11; k < 20; k++)
        spectrum.spectrum_level[k] = 20;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(Bins(), std::vector<int>{10});
}

TEST_F(PeaksTest, OrderByLevelOrByFrequency) {
    Fill(0);
    spectrum.spectrum_level[50] = 300;
    spectrum.spectrum_level[80] = 900;
    spectrum.spectrum_level[200] = 300;
    spectrum.spectrum_level[300] = 600;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(Bins(), (std::vector<int>{80, 300, 200, 50})); // equal levels: higher bin first
    EXPECT_EQ(spectrum.peak_table[0].level, 900);
    DetectPeaks(&spectrum, settings.peaks_enabled, 1);
    EXPECT_EQ(Bins(), (std::vector<int>{50, 80, 200, 300}));
    EXPECT_EQ(spectrum.peak_table[1].level, 900);
}

TEST_F(PeaksTest, SixtyOneEqualPeaksKeepTheLastSixty) {
    Fill(0);
    for (int i = 0; i < 61; i++)
        spectrum.spectrum_level[5 + 8 * i] = 400;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    ASSERT_EQ(spectrum.peak_count, MAX_PEAKS);
    for (int i = 0; i < MAX_PEAKS; i++)
        EXPECT_EQ(spectrum.peak_table[i].bin, 5 + 8 * (60 - i))
            << i; // highest bin first; bin 5 dropped

    // A lower 62nd peak does not enter a full table; a higher one drops the lowest.
    spectrum.spectrum_level[500] = 399;
    DetectPeaks(&spectrum, settings.peaks_enabled, 1);
    ASSERT_EQ(spectrum.peak_count, MAX_PEAKS);
    EXPECT_EQ(spectrum.peak_table[0].bin, 13);
    EXPECT_EQ(spectrum.peak_table[59].bin, 485);
    spectrum.spectrum_level[500] = 401;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(spectrum.peak_table[0].bin, 500);
    EXPECT_EQ(spectrum.peak_table[59].bin, 21);
}

TEST_F(PeaksTest, DisabledDetectorKeepsTheTable) {
    Fill(0);
    spectrum.spectrum_level[40] = 100;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    ASSERT_EQ(Bins(), std::vector<int>{40});
    settings.peaks_enabled = 0;
    spectrum.spectrum_level[40] = 0;
    spectrum.spectrum_level[90] = 100;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    EXPECT_EQ(Bins(), std::vector<int>{40});
}

class ThdTest : public PeaksTest {
  protected:
    // Sets the table directly: entries in order.
    void Table(const std::vector<PeakEntry>& entries) {
        spectrum.peak_count = (uint8_t)entries.size();
        for (size_t i = 0; i < entries.size(); i++)
            spectrum.peak_table[i] = entries[i];
    }
    std::string Percent() {
        char text[16];
        std::snprintf(text, sizeof text, "%6.2f", (double)spectrum.thd_percent);
        return text;
    }
};

TEST_F(ThdTest, Cases) {
    struct Case {
        const char* name;
        std::vector<PeakEntry> table;
        int16_t fundamental, last;
        const char* percent;
        int16_t harmonics;
    };
    const Case cases[] = {
        {"fundamental below bin 10", {{1000, 9}, {990, 18}}, 0, 1, "  0.00", 0},
        {"2nd and 3rd harmonic", {{1000, 100}, {800, 198}, {800, 304}}, 0, 2, " 14.14", 2},
        {"stop at cursor 2's peak", {{1000, 100}, {800, 198}, {800, 304}}, 0, 1, " 10.00", 1},
        {"2nd window ends at 197", {{1000, 100}, {800, 196}, {800, 304}}, 0, 2, " 10.00", 1},
        {"3rd window ends at 304", {{1000, 100}, {800, 198}, {800, 305}}, 0, 2, " 10.00", 1},
        {"3rd window above: 300..304", {{1000, 100}, {800, 300}}, 0, 1, " 10.00", 1},
        {"20 dB below", {{800, 203}, {1000, 101}}, 1, 0, " 10.00", 1},
        {"stronger than the fundamental", {{1000, 200}, {500, 100}}, 1, 0, "100.00", 1},
        {"no harmonic found", {{1000, 100}, {900, 150}}, 0, 1, "  0.00", 0},
        {"table order picks the first in a window",
         {{1000, 100}, {900, 199}, {700, 201}},
         0,
         2,
         " 31.62",
         1},
    };
    for (const Case& c : cases) {
        spectrum.thd_percent = 55.0f;
        Table(c.table);
        MeasureThd(&spectrum, c.fundamental, c.last);
        EXPECT_EQ(Percent(), c.percent) << c.name;
        EXPECT_EQ(spectrum.thd_harmonics, c.harmonics) << c.name;
    }
}

TEST_F(ThdTest, FewerThanTwoPeaksKeepsThePreviousValue) {
    Table({{1000, 100}});
    spectrum.thd_percent = 12.5f;
    spectrum.thd_harmonics = 3;
    MeasureThd(&spectrum, 0, 0);
    EXPECT_EQ(spectrum.thd_percent, 12.5f);
    EXPECT_EQ(spectrum.thd_harmonics, 0);
}

TEST_F(ThdTest, IndexOutsideTheTable) {
    Table({{1000, 100}, {800, 200}});
    MeasureThd(&spectrum, -1, 1);
    EXPECT_EQ(spectrum.thd_percent, 0.0f);
    MeasureThd(&spectrum, MAX_PEAKS, 1);
    EXPECT_EQ(spectrum.thd_percent, 0.0f);
}

// Peaks and THD from a processed record: a tone with a 2nd harmonic 20 dB lower.
TEST_F(ThdTest, FromAProcessedRecord) {
    for (int j = 0; j < FFT_POINTS; j++)
        spectrum.fft_work[j] =
            (float)std::lround(100.0 * std::cos(2.0 * 3.14159265358979 * 64 * j / 1024) +
                               10.0 * std::cos(2.0 * 3.14159265358979 * 128 * j / 1024));
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    ASSERT_GE(spectrum.peak_count, 2);
    EXPECT_EQ(spectrum.peak_table[0].bin, 64);
    EXPECT_EQ(spectrum.peak_table[1].bin, 128);
    MeasureThd(&spectrum, 0, 1);
    EXPECT_NEAR(spectrum.thd_percent, 10.0, 0.1);
    EXPECT_EQ(spectrum.thd_harmonics, 1);
}

} // namespace
