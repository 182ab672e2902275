#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "common/temp_dir.h"
#include "dsp/normalisation.h"
#include "dsp_fixture.h"

namespace {

// Each test works in a fresh directory of its own, where the normalisation file is written.
class NormalisationTest : public SpectrumTest {
  protected:
    void SetUp() override {
        SpectrumTest::SetUp();
        norm_dir.Enter();
        std::strcpy(scope_driver.norm_file, "RESP.NRM");
        SetSpan(1, 'M');
    }
    void TearDown() override {
        norm_dir.Leave();
        SpectrumTest::TearDown();
    }
    static void WriteFile(const std::string& text) {
        std::FILE* f = std::fopen("RESP.NRM", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    void ExpectAll(int16_t value) {
        for (int b = 0; b < SPECTRUM_BINS; b++)
            ASSERT_EQ(spectrum.level_correction[b], value) << "bin " << b;
    }
    test_dir::TempDir norm_dir{"orvante_norm"};
};

TEST_F(NormalisationTest, LinearInterpolationOverTheSpan) {
    struct Case {
        float full_scale;
        char multiplier;
        int16_t at0, at256, at511;
    };
    // 0/0 and 1/-6 with Hanning (-67): the second point is at bin 512 on 1 MHz, 1024 on 500 kHz.
    const Case cases[] = {
        {1, 'M', -67, -97, -126},
        {1000, 'K', -67, -97, -126},
        {1000000, ' ', -67, -97, -126},
        {500, 'K', -67, -82, -96},
    };
    for (const Case& c : cases) {
        BuildWindow(&spectrum, WINDOW_HANNING);
        SetSpan(c.full_scale, c.multiplier);
        WriteFile("Response of the input amplifier\n0 / 0\n1 / -6\n");
        EXPECT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())),
                  0);
        EXPECT_EQ(spectrum.level_correction[0], c.at0) << c.full_scale;
        EXPECT_EQ(spectrum.level_correction[256], c.at256) << c.full_scale;
        EXPECT_EQ(spectrum.level_correction[511], c.at511) << c.full_scale;
    }
}

TEST_F(NormalisationTest, NormalisedLevelsAreRaised) {
    WriteFile("0 / 0\n1 / -6\n");
    ASSERT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    LoadZeros();
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    EXPECT_EQ(spectrum.spectrum_level[0], 67);
    EXPECT_EQ(spectrum.spectrum_level[256], 97); // 3.0 dB more than at bin 0
}

TEST_F(NormalisationTest, WhichLinesArePoints) {
    struct Case {
        std::string text;
        int16_t at256; // Hanning, 1 MHz span
    };
    const Case cases[] = {
        {"0 / 0\n1 / -6 junk\n", -67},           // text after the second number: ignored
        {"0 / 0\n1/-6\n", -97},                  // no blanks needed
        {"\t0\t/\t0\t\n 1 /\t-6 \t\n", -97},     // blanks and tabs
        {"0 / 0\r\n1 / -6\r\n", -97},            // DOS line ends
        {"0 / 0\n1 -6\n", -67},                  // no slash
        {"0 / 0\n1 / \n", -67},                  // no second number
        {"0 / 0\n# 1 / -6\n1e0 / -.6e1\n", -97}, // comment skipped, exponent form
        {"0 / 0\n1 / -6", -97},                  // no line end at the end of the file
        // A line longer than 40 characters is read in pieces; the second piece is a point.
        {"0 / 0\n" + std::string(40, '-') + "1 / -6\n", -97},
        {"0 / 0\n" + std::string(39, '-') + "1 / -6\n", -67},
    };
    for (const Case& c : cases) {
        spectrum.norm_curve = NormCurve{}; // each case starts with the window's correction alone
        BuildWindow(&spectrum, WINDOW_HANNING);
        WriteFile(c.text);
        EXPECT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())),
                  0);
        EXPECT_EQ(spectrum.level_correction[256], c.at256) << c.text;
    }
}

TEST_F(NormalisationTest, AtMostFiftyPointsAreRead) {
    // 50 points on bins 0, 10, ... 490 at 0 dB; a 51st at bin 500 at +10 dB is not read.
    std::string text;
    char line[64];
    for (int i = 0; i < 50; i++) {
        std::snprintf(line, sizeof line, "%g / 0\n", i * 10.0 / 512.0);
        text += line;
    }
    std::snprintf(line, sizeof line, "%g / 10\n", 500.0 / 512.0);
    WriteFile(text + line);
    EXPECT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    ExpectAll(-67);
}

TEST_F(NormalisationTest, RelativeToFirstPointFlatOutside) {
    // Points at bins 100 and 200: flat at the first value below, at the last value beyond.
    WriteFile("0.1953125 / 3\n0.390625 / 1\n");
    ASSERT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    EXPECT_EQ(spectrum.level_correction[0], -67);
    EXPECT_EQ(spectrum.level_correction[99], -67);
    EXPECT_EQ(spectrum.level_correction[100], -67);
    EXPECT_EQ(spectrum.level_correction[150], -67 - 10);
    EXPECT_EQ(spectrum.level_correction[200], -67 - 20);
    EXPECT_EQ(spectrum.level_correction[511], -67 - 20);
}

TEST_F(NormalisationTest, ANewWindowTakesTheCurveUpAgain) {
    // The curve of RelativeToFirstPointFlatOutside, then another window and back: each window's
    // own correction with the same curve on it, without the file being read again.
    WriteFile("0.1953125 / 3\n0.390625 / 1\n");
    ASSERT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    std::remove("RESP.NRM");
    for (uint8_t window : {WINDOW_RECTANGLE, WINDOW_HANNING}) {
        BuildWindow(&spectrum, window);
        const int16_t own = WindowCorrection(window);
        EXPECT_EQ(spectrum.level_correction[0], own) << window_names[window];
        EXPECT_EQ(spectrum.level_correction[150], own - 10) << window_names[window];
        EXPECT_EQ(spectrum.level_correction[511], own - 20) << window_names[window];
    }
}

TEST_F(NormalisationTest, OutOfOrderPointStopsTheWalk) {
    // Bins 0, 256, then 128: the third point is never reached. Bins 0 and 256 get
    // 0 and -30.
    WriteFile("0 / 0\n0.5 / -3\n0.25 / -12\n");
    ASSERT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    EXPECT_EQ(spectrum.level_correction[128], -67 - 15);
    EXPECT_EQ(spectrum.level_correction[256], -67 - 30);
    // Beyond 256 the segment towards the point at 128 is followed: (b - 256) * 90/128 - 30.
    EXPECT_EQ(spectrum.level_correction[384], -67 + 60);
}

TEST_F(NormalisationTest, NothingToApply) {
    struct Case {
        const char* norm_file;
        const char* text; // nullptr: no file written
        int16_t status;
    };
    const Case cases[] = {
        {"RESP.NRM", nullptr, 1},               // missing file
        {"", nullptr, 1},                       // no name in the driver
        {"RESP.NRM", "", 0},                    // empty file
        {"RESP.NRM", "Title only\n0 / 5\n", 0}, // a single point
    };
    for (const Case& c : cases) {
        std::remove("RESP.NRM");
        if (c.text != nullptr) WriteFile(c.text);
        std::strcpy(scope_driver.norm_file, c.norm_file);
        for (int b = 0; b < SPECTRUM_BINS; b++)
            spectrum.level_correction[b] = (int16_t)(b - 300);
        EXPECT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())),
                  c.status)
            << c.norm_file;
        for (int b = 0; b < SPECTRUM_BINS; b++)
            ASSERT_EQ(spectrum.level_correction[b], b - 300) << c.norm_file << " bin " << b;
    }
}

// Huge, infinite and undefined numbers leave finite corrections within 16 bits.
TEST_F(NormalisationTest, ExtremeValuesStayWithin16Bits) {
    struct Case {
        const char* text;
        int16_t at0, at511;
    };
    const Case cases[] = {
        {"0 / 0\n0.01 / 1e30\n", -67, 32767 - 67},
        {"0 / 0\n0.01 / -1e30\n", -67, -32768},
        {"0 / 1e39\n1 / 0\n", -67, -67}, // inf - inf: undefined, taken as 0
        {"0 / nan\n1 / 5\n", -67, -67},
        {"0 / 0\n1 / inf\n", -67, 32767 - 67},
        {"nan / 0\n1 / 5\n", -67, -67}, // the first point is never reached
        // In the first point's bin: never taken, but the steep line towards it is followed.
        {"0 / 0\n1e-40 / 6\n", -67, 32767 - 67},
    };
    for (const Case& c : cases) {
        BuildWindow(&spectrum, WINDOW_HANNING);
        WriteFile(c.text);
        EXPECT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())),
                  0)
            << c.text;
        EXPECT_EQ(spectrum.level_correction[0], c.at0) << c.text;
        EXPECT_EQ(spectrum.level_correction[511], c.at511) << c.text;
    }
    SetSpan(0, 'M'); // a zero span puts every point at an infinite or undefined bin
    WriteFile("0 / 0\n1 / -6\n");
    EXPECT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    ExpectAll(-67);
}

} // namespace

namespace {

// The shipped curves are what their comments say: the model's rated bandwidth as a single-pole
// roll-off, -3 dB at the rated frequency, with no comment line read as a point.
TEST_F(NormalisationTest, ShippedCurvesAreTheRatedBandwidthsRollOff) {
    struct Model {
        const char* file;
        double rated_mhz;
        double last_point_mhz;
    } models[] = {{"TDS210.NRM", 60, 100}, {"TDS220.NRM", 100, 125}, {"TDS224.NRM", 100, 125}};
    for (const Model& m : models) {
        SCOPED_TRACE(m.file);
        std::string from = std::string(ORVANTE_SOURCE_DIR) + "/assets/" + m.file;
        std::FILE* in = std::fopen(from.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        std::string text;
        for (int c; (c = std::fgetc(in)) != EOF;)
            text.push_back(static_cast<char>(c));
        std::fclose(in);
        WriteFile(text);
        BuildWindow(&spectrum, WINDOW_RECTANGLE);
        SetSpan(125, 'M');
        ASSERT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())),
                  0);
        for (int b = 0; b < SPECTRUM_BINS; b += 8) {
            double mhz = std::min(b * 125.0 / 512, m.last_point_mhz);
            double want = -10 * std::log10(1 + (mhz / m.rated_mhz) * (mhz / m.rated_mhz)) * 10;
            EXPECT_NEAR(spectrum.level_correction[b] - spectrum.level_correction[0], want, 2.0)
                << "bin " << b;
        }
        int rated_bin = static_cast<int>(m.rated_mhz * 512 / 125 + 0.5);
        EXPECT_NEAR(spectrum.level_correction[rated_bin] - spectrum.level_correction[0], -30, 1.0);
    }
}

} // namespace
