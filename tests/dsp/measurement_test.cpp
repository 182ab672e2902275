// The tone measurements against the simulated instrument: records it plays are processed as the
// analyser processes them, and the figures are compared with the truth of the signal it was
// told to play (tone, harmonics, noise, and the 8-bit rounding of every sample).
#include "dsp/measurement.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "dsp_fixture.h"
#include "sim/sim_instrument.h"

namespace {

constexpr double VOLTS_PER_DIV = 0.1; // CH1:SCALE: 25 counts a division
constexpr double VOLTS_PER_COUNT = VOLTS_PER_DIV / 25.0;
constexpr double SAMPLE_RATE = 250.0 / 1e-3;   // 1 ms/div
constexpr double LINE_HZ = SAMPLE_RATE / 1024; // 244.140625 Hz a line
constexpr double FULL_SCALE_HZ = LINE_HZ * 512;

struct Played {
    double amplitude_counts;         // the fundamental's peak
    std::vector<double> harmonic_db; // 2nd, 3rd, ... below the fundamental
    double noise_counts;             // rms of the added noise
};

// The signal's own figures: powers in counts^2, the rounding of each sample to a count adds
// 1/12 count^2 of noise.
struct Truth {
    double thd_percent, sinad_db, snr_db, fundamental_db;
};

Truth TruthOf(const Played& s, double top_hz, double tone_hz) {
    const double fundamental = s.amplitude_counts * s.amplitude_counts / 2.0;
    double harmonics = 0.0, aliased = 0.0;
    for (size_t i = 0; i < s.harmonic_db.size(); i++) {
        const double power = fundamental * std::pow(10.0, -s.harmonic_db[i] / 10.0);
        ((i + 2) * tone_hz < top_hz ? harmonics : aliased) += power;
    }
    const double noise = s.noise_counts * s.noise_counts + 1.0 / 12.0;
    Truth t;
    t.thd_percent = 100.0 * std::sqrt(harmonics / fundamental);
    t.sinad_db = 10.0 * std::log10(fundamental / (harmonics + aliased + noise));
    t.snr_db = 10.0 * std::log10(fundamental / (noise + aliased));
    t.fundamental_db = 20.0 * std::log10(s.amplitude_counts / 100.0);
    return t;
}

// The record's own figures by least squares: DC, the fundamental and its harmonics below the
// span's top fitted at their known frequencies; what the fit leaves is the noise (the added
// noise, the rounding to counts, and harmonics folded back from beyond the top).
struct Fitted {
    double fundamental, harmonics, noise; // counts^2
};

Fitted FitRecord(const float* x, double cycles, int harmonics) {
    const int params = 1 + 2 * harmonics;
    std::vector<double> a(params * params, 0.0), b(params, 0.0), basis(params);
    auto fill = [&](int j) {
        basis[0] = 1.0;
        for (int n = 1; n <= harmonics; n++) {
            const double phase = 2.0 * M_PI * cycles * n * j / FFT_POINTS;
            basis[2 * n - 1] = std::cos(phase);
            basis[2 * n] = std::sin(phase);
        }
    };
    for (int j = 0; j < FFT_POINTS; j++) {
        fill(j);
        for (int r = 0; r < params; r++) {
            b[r] += basis[r] * x[j];
            for (int c = 0; c < params; c++)
                a[r * params + c] += basis[r] * basis[c];
        }
    }
    for (int c = 0; c < params; c++) // Gauss-Jordan; the matrix is well conditioned
        for (int r = 0; r < params; r++) {
            if (r == c) continue;
            const double f = a[r * params + c] / a[c * params + c];
            for (int k = 0; k < params; k++)
                a[r * params + k] -= f * a[c * params + k];
            b[r] -= f * b[c];
        }
    std::vector<double> coef(params);
    for (int r = 0; r < params; r++)
        coef[r] = b[r] / a[r * params + r];
    Fitted f{};
    f.fundamental = (coef[1] * coef[1] + coef[2] * coef[2]) / 2.0;
    for (int n = 2; n <= harmonics; n++)
        f.harmonics += (coef[2 * n - 1] * coef[2 * n - 1] + coef[2 * n] * coef[2 * n]) / 2.0;
    for (int j = 0; j < FFT_POINTS; j++) {
        fill(j);
        double model = 0.0;
        for (int r = 0; r < params; r++)
            model += coef[r] * basis[r];
        f.noise += (x[j] - model) * (x[j] - model) / (FFT_POINTS - params);
    }
    return f;
}

class MeasurementTest : public SpectrumTest {
  protected:
    // Plays records of a tone at tone_hz through the simulator, processes them as the main loop
    // does (window, FFT, the given averaging) and measures the last spectrum; with several
    // records unaveraged, the figures are the mean powers' over them.
    Measurement Play(const Played& s, double tone_hz, uint8_t window, int records = 1,
                     uint8_t mode = AVERAGE_NONE, int16_t length = 1, unsigned seed = 1) {
        SimOptions o;
        o.tone_hz = tone_hz;
        o.amplitude_v = s.amplitude_counts * VOLTS_PER_COUNT;
        o.harmonic_count = (int)s.harmonic_db.size();
        for (size_t i = 0; i < s.harmonic_db.size(); i++)
            o.harmonics_db[i] = s.harmonic_db[i];
        o.noise_v = s.noise_counts * VOLTS_PER_COUNT;
        o.seed = seed;
        static SimInstrument inst;
        InstrumentReset(&inst, &o);
        SimReply reply;
        auto line = [&](const char* text, double now) {
            reply = SimReply{};
            InstrumentLine(&inst, text, std::strlen(text), now, &reply);
        };
        line("HEADER OFF;:DATA:STOP 1024", 0.0); // from its power-on state: bare, 1024 points
        line("CH1:SCALE 0.1", 0.0);
        line("HORIZONTAL:MAIN:SCALE 1E-3", 0.0);
        BuildWindow(&spectrum, window);
        Measurement m{}, sum{};
        fit = Fitted{};
        int counted = 0;
        for (int r = 0; r < records; r++) {
            line("CURVE?", 1.0 + r * 0.0123);
            EXPECT_EQ(reply.bytes.size(), (size_t)SIM_BLOCK_BYTES);
            for (int j = 0; j < FFT_POINTS; j++)
                spectrum.fft_work[j] = (float)(signed char)reply.bytes[6 + j];
            {
                const double cycles = tone_hz / LINE_HZ;
                int h = 0;
                while (h < MEASURE_LAST_HARMONIC && (h + 1) * cycles < 511.5)
                    h++;
                const Fitted f = FitRecord(spectrum.fft_work, cycles, h);
                fit.fundamental += f.fundamental;
                fit.harmonics += f.harmonics;
                fit.noise += f.noise;
            }
            const int16_t len = r == 0 ? 1 : length;
            ProcessRecord(&spectrum, len, mode, 0);
            if (mode != AVERAGE_NONE && r + 1 < records) continue;
            if (mode != AVERAGE_NONE) fit = Fitted{}; // only the last record's own figures
            MeasureSetup setup{window, FULL_SCALE_HZ, mode & AVERAGE_POWER ? len : (int16_t)1};
            MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS), setup,
                          &m);
            if (m.status != MEASURE_OK) return m;
            sum.fundamental_power += m.fundamental_power;
            sum.harmonic_power += m.harmonic_power;
            sum.noise_power += m.noise_power;
            counted++;
        }
        if (counted > 1) {
            const double f = sum.fundamental_power, h = sum.harmonic_power, n = sum.noise_power;
            m.thd_percent = 100.0 * std::sqrt(h / f);
            m.sinad_db = 10.0 * std::log10(f / (h + n));
            m.snr_db = 10.0 * std::log10(f / n);
        }
        return m;
    }
    Fitted fit{};
};

// The six windows whose lobes hold a tone whole wherever it falls; the Rectangle does so only
// for a tone on a line, and the Papoulis shape never (its single full-height centre sample
// spreads over every line).
const uint8_t SMOOTH_WINDOWS[] = {WINDOW_BARTLETT, WINDOW_BLACKMAN, WINDOW_EXPONENT,
                                  WINDOW_GAUSSIAN, WINDOW_HAMMING,  WINDOW_HANNING};

double FitThd(const Fitted& f) {
    return 100.0 * std::sqrt(f.harmonics / f.fundamental);
}
double FitSnr(const Fitted& f) {
    return 10.0 * std::log10(f.fundamental / f.noise);
}
double FitSinad(const Fitted& f) {
    return 10.0 * std::log10(f.fundamental / (f.harmonics + f.noise));
}

const Played CLEAN{90.0, {30.0, 40.0}, 0.0};

// A tone on a line, harmonics 30 and 40 dB down, no noise: every window but Papoulis finds the
// fundamental, its level and the THD.
TEST_F(MeasurementTest, CleanToneOnALine) {
    for (uint8_t w = 0; w < WINDOW_COUNT; w++) {
        if (w == WINDOW_PAPOULIS) continue;
        SCOPED_TRACE(window_names[w]);
        const Measurement m = Play(CLEAN, 40.0 * LINE_HZ, w);
        ASSERT_EQ(m.status, MEASURE_OK);
        EXPECT_NEAR(m.fundamental_line, 40.0, 0.01);
        EXPECT_NEAR(m.fundamental_hz, 40.0 * LINE_HZ, 0.01 * LINE_HZ);
        EXPECT_NEAR(m.fundamental_db, 20.0 * std::log10(0.9), 0.1);
        EXPECT_NEAR(m.thd_percent, FitThd(fit), 0.02);
        EXPECT_NEAR(m.thd_percent, 3.317, 0.05);
        ASSERT_EQ(m.harmonic_count, MEASURE_HARMONICS);
        EXPECT_EQ(m.harmonics[0].n, 2);
        EXPECT_EQ(m.harmonics[0].line, 80);
        EXPECT_NEAR(m.harmonics[0].hz, 80.0 * LINE_HZ, 0.1 * LINE_HZ);
        EXPECT_NEAR(m.harmonics[0].dbc, -30.0, 0.3);
        EXPECT_NEAR(m.harmonics[1].dbc, -40.0, 0.4);
        EXPECT_FALSE(m.harmonics[2].dbc > -50.0); // none played: low, or NaN for nothing
        EXPECT_NEAR(m.sinad_db, FitSinad(fit), 0.5);
        // ENOB from the full-scale range of 200 counts, NAD from the tone and SINAD.
        const double nad = 100.0 * std::pow(10.0, m.fundamental_db / 20.0) / std::sqrt(2.0) /
                           std::pow(10.0, m.sinad_db / 20.0);
        EXPECT_NEAR(m.enob_bits, std::log2(200.0 / (nad * std::sqrt(12.0))), 1e-9);
        EXPECT_NEAR(m.enob_signal_bits, (m.sinad_db - 1.76) / 6.02, 1e-9);
    }
}

// Between two lines the lobe sums still hold the whole tone. Undithered, the 8-bit rounding of
// a tone that does not repeat in the record leaves spurs beside the harmonics, inside their
// lobes; a dither of half a count spreads them, and over enough records (the wide lobes take in
// more of the dither) THD is as close as on a line. (Hamming's far sidelobes put a tone between
// lines 32 dB down all over the span, too near the harmonics.)
TEST_F(MeasurementTest, CleanToneBetweenLines) {
    const Played dithered{90.0, {30.0, 40.0}, 0.5};
    for (double line : {40.5, 40.25}) {
        for (uint8_t w : SMOOTH_WINDOWS) {
            if (w == WINDOW_HAMMING) continue;
            SCOPED_TRACE(testing::Message() << window_names[w] << " at line " << line);
            Measurement m = Play(CLEAN, line * LINE_HZ, w);
            ASSERT_EQ(m.status, MEASURE_OK);
            EXPECT_NEAR(m.fundamental_db, 20.0 * std::log10(0.9), 0.1);
            EXPECT_NEAR(m.thd_percent, FitThd(fit), 0.1);
            m = Play(dithered, line * LINE_HZ, w, 256);
            ASSERT_EQ(m.status, MEASURE_OK);
            EXPECT_NEAR(m.thd_percent, FitThd(fit), 0.02);
        }
    }
}

// The fundamental's frequency between lines, for every window, to a hundredth of a line.
TEST_F(MeasurementTest, FrequencyBetweenLines) {
    const Played tone{90.0, {}, 0.0};
    for (uint8_t w = 0; w < WINDOW_COUNT; w++) {
        for (double offset : {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 0.9}) {
            SCOPED_TRACE(testing::Message() << window_names[w] << " offset " << offset);
            const Measurement m = Play(tone, (60.0 + offset) * LINE_HZ, w);
            ASSERT_EQ(m.status, MEASURE_OK);
            EXPECT_NEAR(m.fundamental_line, 60.0 + offset, 0.01);
        }
    }
}

// White noise of known rms over the harmonics, 16 records: SNR and SINAD within 0.5 dB of the
// signal's own where the spectrum's figures hold. Where they do not (Rectangle and Hamming
// between lines, Papoulis anywhere), the figures never read better than the signal.
TEST_F(MeasurementTest, NoiseOfKnownRms) {
    const Played noisy{90.0, {30.0, 40.0}, 1.8};
    for (double line : {40.0, 40.5}) {
        for (uint8_t w = 0; w < WINDOW_COUNT; w++) {
            SCOPED_TRACE(testing::Message() << window_names[w] << " at line " << line);
            const Measurement m = Play(noisy, line * LINE_HZ, w, 16);
            ASSERT_EQ(m.status, MEASURE_OK);
            const double snr = FitSnr(fit), sinad = FitSinad(fit);
            EXPECT_NEAR(snr, TruthOf(noisy, FULL_SCALE_HZ, line * LINE_HZ).snr_db, 0.3);
            const bool holds = SpectrumFiguresHold(m, w, SPECTRUM_BINS);
            EXPECT_EQ(holds, w != WINDOW_PAPOULIS &&
                                 (line == 40.0 || (w != WINDOW_RECTANGLE && w != WINDOW_HAMMING)));
            if (holds) {
                EXPECT_NEAR(m.snr_db, snr, 0.5);
                EXPECT_NEAR(m.sinad_db, sinad, 0.5);
            } else {
                EXPECT_LT(m.snr_db, snr + 0.5);
                EXPECT_LT(m.sinad_db, sinad + 0.5);
            }
        }
    }
}

// The displayed average of log levels reads noise 2.5 dB low; the measurement takes that back.
TEST_F(MeasurementTest, NoiseUnderPowerAveraging) {
    const Played noisy{90.0, {}, 1.8};
    const Truth t = TruthOf(noisy, FULL_SCALE_HZ, 40.5 * LINE_HZ);
    for (uint8_t w : {WINDOW_HANNING, WINDOW_BLACKMAN}) {
        SCOPED_TRACE(window_names[w]);
        const Measurement m = Play(noisy, 40.5 * LINE_HZ, w, 64, AVERAGE_POWER, 16);
        ASSERT_EQ(m.status, MEASURE_OK);
        EXPECT_NEAR(m.snr_db, t.snr_db, 0.5);
    }
}

// A tone near the span's top: the harmonics beyond it are left out of THD, and what they fold
// back into the span counts as noise. A tone on the top's last lines still measures.
TEST_F(MeasurementTest, ToneNearTheTop) {
    const Played dithered{90.0, {30.0, 40.0}, 0.3};
    Measurement m = Play(dithered, 200.25 * LINE_HZ, WINDOW_HANNING, 16);
    ASSERT_EQ(m.status, MEASURE_OK);
    ASSERT_EQ(m.harmonic_count, 1);
    EXPECT_NEAR(m.harmonics[0].line, 400.5, 0.5);
    EXPECT_NEAR(m.thd_percent, FitThd(fit), 0.02);
    EXPECT_NEAR(m.thd_percent, 100.0 * std::pow(10.0, -30.0 / 20.0), 0.05);
    EXPECT_NEAR(m.sinad_db, FitSinad(fit), 0.5);
    EXPECT_LT(m.sinad_db, 36.0); // the folded 3rd harmonic, 40 dB down, is in it

    const Played tone{90.0, {}, 0.0};
    for (double line : {508.5, 510.0}) {
        SCOPED_TRACE(line);
        m = Play(tone, line * LINE_HZ, WINDOW_HANNING);
        ASSERT_EQ(m.status, MEASURE_OK);
        EXPECT_EQ(m.harmonic_count, 0);
        EXPECT_NEAR(m.fundamental_line, line, 0.02);
        EXPECT_NEAR(m.fundamental_db, 20.0 * std::log10(0.9), 0.3);
    }
}

// No tone stands 10 dB above the median line: the measurement says so and gives no figures.
// Noise alone is averaged here: in a single record the highest of 500 noise lines often stands
// 10 dB above their median.
TEST_F(MeasurementTest, NoTone) {
    struct Case {
        const char* what;
        double amplitude, noise;
        int16_t status;
    };
    const Case cases[] = {
        {"silence", 0.0, 0.0, MEASURE_NO_TONE},
        {"noise alone", 0.0, 2.0, MEASURE_NO_TONE},
        {"a tone 6 dB over the median line", 0.23, 2.0, MEASURE_NO_TONE},
        // It stands clear in its line, but the noise over the whole span exceeds it.
        {"a tone 16 dB over it", 0.73, 2.0, MEASURE_TOO_NOISY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played s{c.amplitude, {}, c.noise};
        const Measurement m = Play(s, 40.0 * LINE_HZ, WINDOW_HANNING, 32, AVERAGE_POWER, 16);
        EXPECT_EQ(m.status, c.status);
        const bool none = c.status == MEASURE_NO_TONE;
        EXPECT_EQ(std::isnan(m.sinad_db), none);
        EXPECT_TRUE(std::isnan(m.enob_bits)); // never a negative ENOB
        if (none) {
            EXPECT_TRUE(std::isnan(m.thd_percent));
            EXPECT_EQ(m.harmonic_count, 0);
        }
    }

    const std::vector<int16_t> flat(SPECTRUM_BINS, 300), few(5, 300);
    const MeasureSetup setup{WINDOW_HANNING, 5000.0};
    Measurement out;
    EXPECT_EQ(MeasureLevels(flat, setup, &out), MEASURE_NO_TONE);
    EXPECT_EQ(MeasureLevels(few, setup, &out), MEASURE_NO_DATA);
    EXPECT_EQ(out.status, MEASURE_NO_DATA);
}

} // namespace
