/*
 * Checks the spectrum engine from raw sample bytes to integer levels in tenths of a dB. Apart from
 * the checks of LoadSamples and of the tables, a test fills fft_work, calls ProcessRecord with an
 * averaging length and mode, and reads spectrum_level. A zero record lands on minus
 * level_correction, which lets a test choose the new level exactly. Averages stay in the fixture's
 * spectrum between calls, so cases run in a loop reset what they start from. The last test
 * compares whole spectra with a slow double-precision DFT.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "dsp_fixture.h"

namespace {

using ProcessTest = SpectrumTest;

TEST_F(ProcessTest, SamplesBecomeSignedFloats) {
    uint8_t record[FFT_POINTS];
    // The cast keeps the low 8 bits, so the record runs through every byte value four times:
    // sample 1023 holds 255, which must read as -1.
    for (int k = 0; k < FFT_POINTS; k++)
        record[k] = static_cast<uint8_t>(k);
    LoadSamples(&spectrum, record);
    const struct {
        int k;
        float v;
    } cases[] = {{0, 0.0f}, {1, 1.0f}, {127, 127.0f}, {128, -128.0f}, {255, -1.0f}, {1023, -1.0f}};
    for (auto c : cases)
        EXPECT_EQ(spectrum.fft_work[c.k], c.v) << c.k;
}

TEST_F(ProcessTest, TablesAfterInit) {
    // The tables serve 512 points, 2 to the 9th. Reversing 9 bits turns 1 into 256 and 3
    // (000000011) into 384 (110000000).
    EXPECT_EQ(spectrum.fft_stages, 9);
    EXPECT_EQ(spectrum.bit_reverse[0], 0);
    EXPECT_EQ(spectrum.bit_reverse[1], 256);
    EXPECT_EQ(spectrum.bit_reverse[2], 128);
    EXPECT_EQ(spectrum.bit_reverse[3], 384);
    EXPECT_EQ(spectrum.bit_reverse[511], 511);
    // Reversing the bits twice must give the index back; this also proves that no two indices
    // share an entry.
    for (int i = 0; i < SPECTRUM_BINS; i++)
        ASSERT_EQ(spectrum.bit_reverse[spectrum.bit_reverse[i]], i);
    // Index 128 is a quarter turn of 512, where the cosine is 0 and minus the sine is -1.
    EXPECT_NEAR(spectrum.twiddle_cos[128], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(spectrum.twiddle_msin[128], -1.0f);
    EXPECT_EQ(spectrum.twiddle_cos[0], 1.0f);
}

TEST_F(ProcessTest, ZeroRecordGivesMinusCorrection) {
    LoadZeros();
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    for (int k = 0; k < SPECTRUM_BINS; k++)
        ASSERT_EQ(spectrum.spectrum_level[k], 67) << k;
}

// Level averaging in integers. A zero record gives L = -spectrum.level_correction, so the
// correction sets the new level directly.
TEST_F(ProcessTest, LevelAveragingIntegerRule) {
    struct Case {
        int16_t old_level, new_level, len, expected;
    };
    // The sum is (len - 1) * old + new + len / 2, divided with truncation. For -6, -6 and length 2
    // that is -11 / 2 = -5; for 1000, 0 and length 256 it is 255128 / 256 = 996, with a sum far
    // beyond 16 bits.
    const Case cases[] = {
        {0, 1000, 4, 250},  // (3*0 + 1000 + 2) div 4
        {5, 6, 2, 6},       // (5 + 6 + 1) div 2
        {-6, -6, 2, -5},    // the rounding term and truncation both pull toward zero
        {123, -77, 1, -77}, // length 1 replaces the average
        {1000, 0, 256, 996},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < SPECTRUM_BINS; k++) {
            spectrum.spectrum_level[k] = c.old_level;
            spectrum.level_correction[k] = (int16_t)-c.new_level;
        }
        LoadZeros();
        ProcessRecord(&spectrum, c.len, AVERAGE_POWER, 0);
        EXPECT_EQ(spectrum.spectrum_level[0], c.expected) << c.old_level << " " << c.new_level;
        EXPECT_EQ(spectrum.spectrum_level[511], c.expected);
    }
}

// With both averages and automatic averaging, level averaging waits for the length 256.
TEST_F(ProcessTest, BothAveragesWithAutoLength) {
    struct Case {
        int16_t len;
        uint8_t auto_avg;
        int16_t expected;
    };
    // The old level is 0 and the new one 1000. While level averaging waits, the new level is
    // stored whole; at length 256 it gives (1000 + 128) / 256 = 4. Without the automatic flag,
    // length 2 already averages: (1000 + 1) / 2 = 500.
    const Case cases[] = {{1, 1, 1000}, {2, 1, 1000}, {128, 1, 1000}, {256, 1, 4}, {2, 0, 500}};
    for (const Case& c : cases) {
        for (int k = 0; k < SPECTRUM_BINS; k++) {
            spectrum.spectrum_level[k] = 0;
            spectrum.level_correction[k] = -1000;
        }
        LoadZeros();
        ProcessRecord(&spectrum, c.len, AVERAGE_BOTH, c.auto_avg);
        EXPECT_EQ(spectrum.spectrum_level[100], c.expected) << "len " << c.len;
    }
}

TEST_F(ProcessTest, LengthBelowOneActsAsOne) {
    // An old level far from 67 shows up if any share of it is kept: length 2 would give (400 + 67
    // + 1) / 2 = 234.
    for (int k = 0; k < SPECTRUM_BINS; k++)
        spectrum.spectrum_level[k] = 400;
    LoadZeros();
    ProcessRecord(&spectrum, 0, AVERAGE_BOTH, 0);
    EXPECT_EQ(spectrum.spectrum_level[10], 67);
}

// Complex averaging halves a tone that is followed by silence (len 2): 6.0 dB lower.
TEST_F(ProcessTest, ComplexAveragingOfAmplitudes) {
    for (int j = 0; j < FFT_POINTS; j++)
        spectrum.fft_work[j] =
            (float)std::lround(100.0 * std::cos(2.0 * std::numbers::pi * 64 * j / 1024));
    // Length 1 makes this tone the whole average. The silent record then counts for half at length
    // 2, so its level has to be read before that call.
    ProcessRecord(&spectrum, 1, AVERAGE_COMPLEX, 0);
    const int16_t first = spectrum.spectrum_level[64];
    LoadZeros();
    ProcessRecord(&spectrum, 2, AVERAGE_COMPLEX, 0);
    EXPECT_NEAR(spectrum.spectrum_level[64], first - 60, 1); // 200*log10(2) = 60.2
}

TEST_F(ProcessTest, ToneOnBin64) {
    struct Case {
        uint8_t window;
        int16_t centre, neighbour;
    };
    // The tone's doubled DFT is 2 * 512 * 100 = 102400, or 1002 in tenths of a dB. Hanning halves
    // it to 942, and its correction of -67 brings that to 1008; each neighbouring bin is half the
    // centre, 60 lower. A neighbour of -1 skips that check, as Rectangle leaves only rounding
    // residue beside a tone on a bin.
    const Case cases[] = {{WINDOW_RECTANGLE, 1020, -1}, {WINDOW_HANNING, 1008, 948}};
    for (const Case& c : cases) {
        BuildWindow(&spectrum, c.window);
        for (int j = 0; j < FFT_POINTS; j++)
            spectrum.fft_work[j] =
                (float)std::lround(100.0 * std::cos(2.0 * std::numbers::pi * 64 * j / 1024));
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        EXPECT_NEAR(spectrum.spectrum_level[64], c.centre, 2) << window_names[c.window];
        if (c.neighbour >= 0) {
            EXPECT_NEAR(spectrum.spectrum_level[63], c.neighbour, 2);
            EXPECT_NEAR(spectrum.spectrum_level[65], c.neighbour, 2);
        }
    }
}

// Levels stay within 16 bits whatever the correction holds.
TEST_F(ProcessTest, ExtremeCorrectionsClampLevels) {
    struct Case {
        int16_t correction;
        float sample; // every sample, Rectangle window: bin 0 has 2 * 1024 * sample
        int16_t bin0, bin1;
    };
    // Equal samples put everything in bin 0, so bin 1 shows the floor in each case. The last
    // sample gives bin 0 just over 0.1, enough to take the logarithm instead of the floor, which
    // is why its two bins differ by one.
    const Case cases[] = {
        {INT16_MIN, 0.0f, INT16_MAX, INT16_MAX},   // floor: -(-32768) held at 32767
        {INT16_MIN, 127.0f, INT16_MAX, INT16_MAX}, // a loud DC plus a huge correction
        {INT16_MAX, 0.0f, -INT16_MAX, -INT16_MAX}, // floor
        {INT16_MAX, 6e-5f, INT16_MIN, -INT16_MAX}, // M = 0.12: -184 - 32767 held at -32768
    };
    // Has to come before the loop, because BuildWindow sets level_correction and would overwrite
    // the extreme values.
    BuildWindow(&spectrum, WINDOW_RECTANGLE);
    for (const Case& c : cases) {
        for (int k = 0; k < SPECTRUM_BINS; k++)
            spectrum.level_correction[k] = c.correction;
        for (int j = 0; j < FFT_POINTS; j++)
            spectrum.fft_work[j] = c.sample;
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        EXPECT_EQ(spectrum.spectrum_level[0], c.bin0) << c.correction << " " << c.sample;
        EXPECT_EQ(spectrum.spectrum_level[1], c.bin1) << c.correction << " " << c.sample;
    }
}

// The reference: a double-precision DFT of the windowed record.
struct Signal {
    const char* name;
    std::vector<float> samples;
};

std::vector<Signal> TestSignals() {
    std::vector<Signal> signals;
    const double pi = std::numbers::pi;
    Signal tone{"tone on bin 64", {}}, off{"tone between bins", {}}, noise{"noise", {}},
        square{"full-scale square", {}}, dc{"offset tone", {}};
    // The fixed seed and the wrap of unsigned arithmetic at 32 bits give the same noise record on
    // every run.
    uint32_t seed = 12345;
    for (int j = 0; j < FFT_POINTS; j++) {
        tone.samples.push_back((float)std::lround(100.0 * std::cos(2.0 * pi * 64 * j / 1024)));
        off.samples.push_back((float)std::lround(120.0 * std::sin(2.0 * pi * 100.37 * j / 1024)));
        seed = seed * 1103515245u + 12345u;
        noise.samples.push_back((float)(int8_t)(seed >> 24));
        // Eight samples low and eight high repeat every 16, so under Rectangle the tone parts fall
        // on bins 64, 192, 320 and 448 and many other bins are true zeros, which exercises the
        // floor.
        square.samples.push_back((j / 8) % 2 ? 127.0f : -128.0f);
        dc.samples.push_back(
            (float)std::lround(40.0 + 60.0 * std::cos(2.0 * pi * 33.5 * j / 1024)));
    }
    signals.push_back(tone);
    signals.push_back(off);
    signals.push_back(noise);
    signals.push_back(square);
    signals.push_back(dc);
    return signals;
}

TEST_F(ProcessTest, LevelsMatchReferenceDft) {
    std::vector<double> cos_table(FFT_POINTS), sin_table(FFT_POINTS);
    for (int i = 0; i < FFT_POINTS; i++) {
        cos_table[i] = std::cos(2.0 * std::numbers::pi * i / FFT_POINTS);
        sin_table[i] = std::sin(2.0 * std::numbers::pi * i / FFT_POINTS);
    }
    for (const Signal& signal : TestSignals()) {
        for (uint8_t type = 0; type < WINDOW_COUNT; type++) {
            BuildWindow(&spectrum, type);
            std::vector<double> windowed(FFT_POINTS);
            for (int j = 0; j < FFT_POINTS; j++) {
                // The product is rounded to float before the double sums, while the engine gets
                // the unwindowed samples and applies the window itself.
                windowed[j] = (float)(spectrum.window_coeffs[j] * signal.samples[j]);
                spectrum.fft_work[j] = signal.samples[j];
            }
            ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
            int checked = 0;
            for (int k = 0; k < SPECTRUM_BINS; k++) {
                double re = 0.0, im = 0.0;
                for (int j = 0; j < FFT_POINTS; j++) {
                    // The angle repeats every FFT_POINTS steps, so one turn of table serves every
                    // product; the largest, 511 * 1023, fits an int.
                    const int idx = (k * j) % FFT_POINTS;
                    re += windowed[j] * cos_table[idx];
                    im -= windowed[j] * sin_table[idx];
                }
                const double m = 2.0 * std::hypot(re, im); // twice the DFT, as the engine
                if (m < 0.05) {
                    // Exact zeros of the reference stay at the floor despite rounding noise.
                    ASSERT_EQ(spectrum.spectrum_level[k], -spectrum.level_correction[k])
                        << signal.name << ", " << window_names[type] << ", bin " << k;
                    continue;
                }
                // Between 0.05 and 0.1 rounding may put the engine on either side of its floor, so
                // neither result is asserted.
                if (m <= 0.1) continue;
                const double expected =
                    std::trunc(200.0 * std::log10(m) - spectrum.level_correction[k]);
                ASSERT_NEAR(spectrum.spectrum_level[k], expected, 1.0)
                    << signal.name << ", " << window_names[type] << ", bin " << k << ", |X| " << m;
                checked++;
            }
            // Fails if every bin was skipped or at the floor, when the loop would have compared no
            // logarithm at all.
            EXPECT_GT(checked, 0);
        }
    }
}

} // namespace
