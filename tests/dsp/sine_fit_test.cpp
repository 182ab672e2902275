// The sine fit on records made here: tones anywhere in the span (next to DC, in the last line,
// between lines), with harmonics, noise, clipping and a second tone; the truth from the tone's
// own parameters and the samples as rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "dsp/fft.h"
#include "dsp/sine_fit.h"

namespace {

// A record: DC, a tone of amplitude a (counts peak) on line f with harmonics at the ratios
// given, optionally a second tone, uniform noise of the given rms, rounded to counts and held
// to the 8-bit range.
struct Signal {
    double line = 40.3;
    double amplitude = 50.0;
    std::vector<double> harmonics = {}; // ratio of the 2nd, 3rd, ... to the fundamental
    double noise_rms = 0.3;
    double dc = 0.0;
    double other_line = 0.0, other_amplitude = 0.0;
    uint32_t seed = 7;
};

struct Record {
    float x[FIT_POINTS];
    double nad; // mean square of the samples less the true DC and fundamental
};

Record Make(const Signal& s) {
    Record r{};
    uint32_t seed = s.seed;
    double sum = 0.0;
    for (int j = 0; j < FIT_POINTS; j++) {
        seed = seed * 1103515245u + 12345u;
        const double u = ((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
        const double t = 2.0 * std::numbers::pi * j / FIT_POINTS;
        const double fundamental = s.amplitude * std::cos(s.line * t + 0.3);
        double v = s.dc + fundamental + u * s.noise_rms * std::sqrt(12.0);
        for (size_t h = 0; h < s.harmonics.size(); h++)
            v += s.amplitude * s.harmonics[h] * std::cos((h + 2) * s.line * t + 1.1 * h);
        v += s.other_amplitude * std::cos(s.other_line * t);
        const double q = std::clamp(std::round(v), -128.0, 127.0);
        r.x[j] = (float)q;
        sum += (q - s.dc - fundamental) * (q - s.dc - fundamental);
    }
    r.nad = sum / FIT_POINTS;
    return r;
}

SineFigures FitFigures(const Record& r, double seed_line) {
    SineFit fit;
    SineFitRecord(std::span<const float>(r.x, FIT_POINTS), SineFitSetup{seed_line, 512.0}, &fit);
    SineFigures f;
    SineFitFigures(fit, &f);
    return f;
}

double Thd(const Signal& s, double top = 512.0) {
    double sum = 0.0;
    for (size_t h = 0; h < s.harmonics.size(); h++)
        if ((h + 2) * s.line < top - 0.5) sum += s.harmonics[h] * s.harmonics[h];
    return 100.0 * std::sqrt(sum);
}

// Frequency, level, SINAD and THD wherever the tone lies, from a guess a line or so off.
TEST(SineFitTest, MeasuresATheToneAnywhereInTheSpan) {
    struct Case {
        double line, guess;
        std::vector<double> harmonics;
    } cases[] = {
        {2.56, 3.0, {0.02, 0.01}},  // 25 Hz on the 5 kHz span: inside any window's DC lobe
        {6.144, 8.5, {0.02, 0.01}}, // 60 Hz, guessed where a Hanning skirt peaks
        {9.216, 9.0, {0.03}},         {40.5, 40.0, {0.03, 0.02}}, // midway between lines
        {255.5, 256.0, {0.02}},       // its harmonic in the last half line: none fitted
        {170.6, 171.0, {0.02, 0.01}}, // the 3rd harmonic in the last line
        {510.98, 511.0, {}},          // 4990 Hz and 4995 Hz: the last line of the span
        {511.49, 511.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Signal s;
        s.line = c.line;
        s.amplitude = 90.0;
        s.noise_rms = 0.5; // dither enough for the rounding to add no harmonics of its own
        s.harmonics = c.harmonics;
        s.dc = 1.5;
        const Record r = Make(s);
        const SineFigures f = FitFigures(r, c.guess);
        ASSERT_EQ(f.status, FIT_OK);
        EXPECT_NEAR(f.line, c.line, 0.002);
        EXPECT_NEAR(f.fundamental_db, 20.0 * std::log10(90.0 / 100.0), 0.01);
        const double sinad = 10.0 * std::log10(90.0 * 90.0 / 2.0 / r.nad);
        EXPECT_NEAR(f.sinad_db, sinad, 0.05);
        if (Thd(s) > 0.0) {
            EXPECT_NEAR(f.thd_percent, Thd(s), 0.1); // a harmonic of a few counts in noise
        } else {
            EXPECT_TRUE(std::isnan(f.thd_percent)); // no harmonic below the top to measure
        }
        EXPECT_FALSE(f.clipped);
    }
}

// IEEE 1241: ENOB = log2(FSR / (NAD sqrt 12)) with FSR the 200 counts of the 0 dB reference,
// so it does not fall with the level the way the signal-referred figure does.
TEST(SineFitTest, EnobIsReferredToTheFullScaleRange) {
    for (double db : {0.0, -6.0, -20.0}) {
        SCOPED_TRACE(db);
        Signal s;
        s.amplitude = 100.0 * std::pow(10.0, db / 20.0) - 0.5; // held inside the 8-bit range
        s.noise_rms = 0.5;
        const Record r = Make(s);
        const SineFigures f = FitFigures(r, 40.0);
        ASSERT_EQ(f.status, FIT_OK);
        const double ieee = std::log2(200.0 / (std::sqrt(r.nad) * std::sqrt(12.0)));
        EXPECT_NEAR(f.enob_bits, ieee, 0.02);
        EXPECT_NEAR(f.enob_signal_bits, (f.sinad_db - 1.76) / 6.02, 1e-9);
        if (db < 0.0) {
            EXPECT_GT(f.enob_bits, f.enob_signal_bits + 0.9);
        }
    }
}

// What cannot be known is not stated: each case sets one flag or status.
TEST(SineFitTest, FlagsWhatTheFiguresCannotShow) {
    struct Case {
        const char* name;
        Signal s;
        double guess;
        int16_t status;
        bool clipped;
        bool bound = false; // THD only as a bound
    };
    Signal clipped;
    clipped.amplitude = 140.0;
    Signal two;
    two.other_line = 90.7, two.other_amplitude = 40.0;
    Signal far;
    far.other_line = 90.7, far.other_amplitude = 10.0; // 14 dB down: noise and distortion
    Signal silent;
    silent.amplitude = 0.0;
    silent.noise_rms = 2.0;
    Signal noisy;
    noisy.amplitude = 22.0;
    noisy.noise_rms = 60.0;
    Signal pure; // harmonics there, but below the noise: a bound instead of a figure
    pure.noise_rms = 1.0;
    const Case cases[] = {
        {"clipped", clipped, 40.0, FIT_OK, true},
        {"two tones", two, 40.0, FIT_TWO_TONES, false},
        {"a tone further down", far, 40.0, FIT_OK, false},
        {"noise alone", silent, 40.0, FIT_NO_TONE, false},
        {"noise above the range", noisy, 40.0, FIT_TOO_NOISY, false},
        {"no harmonic clear of the noise", pure, 40.0, FIT_OK, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SineFigures f = FitFigures(Make(c.s), c.guess);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.clipped, c.clipped);
        if (c.status != FIT_OK) {
            EXPECT_TRUE(std::isnan(f.enob_bits));
        }
        if (c.bound) {
            EXPECT_TRUE(std::isnan(f.thd_percent));
            EXPECT_GT(f.thd_upper_percent, 0.05);
            EXPECT_LT(f.thd_upper_percent, 2.0); // nine harmonics each just short of clear
            EXPECT_GT(f.sinad_db, 30.0);
        }
        if (c.status == FIT_NO_TONE || c.status == FIT_TWO_TONES) {
            EXPECT_TRUE(std::isnan(f.sinad_db));
            EXPECT_TRUE(std::isnan(f.thd_percent));
        }
    }
}

// SFDR: the fundamental over its largest harmonic, or over a tone that is none.
TEST(SineFitTest, SfdrIsTheLargestOtherComponent) {
    Signal s;
    s.harmonics = {0.0, 0.01}; // 3rd harmonic 40 dB down
    EXPECT_NEAR(FitFigures(Make(s), 40.0).sfdr_db, 40.0, 0.3);
    s.harmonics = {};
    s.other_line = 123.4, s.other_amplitude = 50.0 * 0.01; // 40 dB down, between lines
    EXPECT_NEAR(FitFigures(Make(s), 40.0).sfdr_db, 40.0, 0.5);
}

// Complex averaging fits the records' average; power averaging averages the fits' powers.
TEST(SineFitTest, AveragesAsTheDisplayDoes) {
    Signal a, b;
    a.seed = 1, b.seed = 2;
    a.noise_rms = b.noise_rms = 2.0;
    const Record ra = Make(a), rb = Make(b);
    Record mean{};
    for (int j = 0; j < FIT_POINTS; j++)
        mean.x[j] = (ra.x[j] + rb.x[j]) / 2.0f;
    const SineFitSetup setup{40.0, 512.0};
    SineFit fa, fb, fm;
    SineFitRecord(std::span<const float>(ra.x, FIT_POINTS), setup, &fa);
    SineFitRecord(std::span<const float>(rb.x, FIT_POINTS), setup, &fb);
    SineFitRecord(std::span<const float>(mean.x, FIT_POINTS), setup, &fm);

    SineFitAverage avg{};
    SineFitFeed(&avg, std::span<const float>(ra.x, FIT_POINTS), 1, AVERAGE_COMPLEX, 0, setup);
    SineFitFeed(&avg, std::span<const float>(rb.x, FIT_POINTS), 2, AVERAGE_COMPLEX, 0, setup);
    EXPECT_NEAR(avg.fit.nad, fm.nad, 1e-9);
    EXPECT_LT(avg.fit.nad, 0.6 * fa.nad); // the noise halves in power

    SineFitFeed(&avg, std::span<const float>(ra.x, FIT_POINTS), 1, AVERAGE_POWER, 0, setup);
    SineFitFeed(&avg, std::span<const float>(rb.x, FIT_POINTS), 2, AVERAGE_POWER, 0, setup);
    EXPECT_NEAR(avg.fit.nad, (fa.nad + fb.nad) / 2.0, 1e-9);
    EXPECT_NEAR(avg.fit.fundamental, (fa.fundamental + fb.fundamental) / 2.0, 1e-9);

    // Length 1 starts afresh: the last record alone.
    SineFitFeed(&avg, std::span<const float>(rb.x, FIT_POINTS), 1, AVERAGE_BOTH, 0, setup);
    EXPECT_NEAR(avg.fit.nad, fb.nad, 1e-9);
}

TEST(SineFitTest, NoRecordOrNoGuessIsNoData) {
    const Record r = Make(Signal{});
    SineFit fit;
    EXPECT_EQ(SineFitRecord(std::span<const float>(r.x, 100), SineFitSetup{40.0, 512.0}, &fit),
              FIT_NO_DATA);
    EXPECT_EQ(
        SineFitRecord(std::span<const float>(r.x, FIT_POINTS), SineFitSetup{0.0, 512.0}, &fit),
        FIT_NO_DATA);
}

} // namespace
