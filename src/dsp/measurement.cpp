// Tone measurements on a level spectrum.
//
// Every figure comes from line powers. A tone's power is the sum over its window's main lobe,
// divided by the share of the tone's whole power that those lines hold for its offset from the
// nearest line (from the window's own transform), so a tone between lines measures as one on a
// line. The noise is every line that belongs to no lobe, plus the lines under the lobes at the
// median line's density; both are divided by the window's equivalent noise bandwidth, as the
// tones are, so all powers are on one scale.
#include "dsp/measurement.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "dsp/window.h"

namespace {

constexpr int POINTS = 1024;     // samples per record
constexpr int LOBE_MAX = 16;     // widest lobe half-width of any window
constexpr int OFFSET_STEPS = 64; // the tables hold offsets 0, 1/128, ... 1/2 line
constexpr double EULER_GAMMA = 0.57721566490153286;
constexpr int RANKS = 4000;     // half-tenths of a dB: 200 dB below the top line
constexpr int RANK_BUCKET = 20; // 1 dB buckets for the median

// Per window: the lobe's half-width, and the lines each side of the top that refine the
// frequency. With one, the offset comes from the ratio of the higher neighbour to the top line;
// wide lobes (Gaussian, Exponent), whose top lines differ by little more than the level steps,
// fit a parabola through the logarithms of more lines.
struct LobeDef {
    int lobe;
    int top;
};
const LobeDef LOBES[WINDOW_COUNT] = {
    {16, 1}, // Bartlett: its sidelobes fall slowly; beyond 16 lines they hold 1/200000
    {5, 1},  // Blackman
    {5, 2},  // Exponent
    {10, 3}, // Gaussian
    {3, 1},  // Hamming: its far sidelobes fall slowly, a wider lobe gains little
    {8, 1},  // Hanning
    {3, 1},  // Papoulis
    {2, 1},  // Rectangle
};

// The window's transform around a tone, built once per window from its coefficients.
struct WindowShape {
    bool ready;
    double enbw;        // equivalent noise bandwidth, lines
    double coherent_db; // 10 log10(N * sum of w^2): a tone's lobe power for amplitude 1
    // share[m + LOBE_MAX][i]: the share of a tone's power on the line m lines from the tone's
    // nearest line, for a tone i/128 line above that line.
    float share[2 * LOBE_MAX + 1][OFFSET_STEPS + 1];
    // What the refinement measures (the neighbour ratio, or the parabola's vertex) for a tone
    // i/128 line above its top line; rises with i.
    double fit[OFFSET_STEPS + 1];
};

struct MeasureState {
    WindowShape shapes[WINDOW_COUNT];
    // 10^(-t/200): the power of a line t half-tenths of a dB below the top line. Lines further
    // down than the table reaches count as nothing.
    double power_of_rank[RANKS];
    bool powers_ready;
    int16_t bias_length; // level average length of bias, 0 until computed
    double bias;
    double levels_power[1024];
    double scratch[1024];
    uint8_t owner[1024];
    uint16_t rank[1024]; // each line's t, with the levels
    uint16_t noise_ranks[1024];
};

MeasureState measure_state;

// The top fit: a parabola through the logarithms of the 2*top+1 lines around the top, by least
// squares; its vertex in lines from the middle one.
double TopFit(const double* y, int top) {
    double sm2 = 0, sxy = 0, sy2 = 0;
    const int count = 2 * top + 1;
    for (int m = -top; m <= top; m++) {
        sm2 += m * m;
        sxy += m * y[m + top];
    }
    const double mean_m2 = sm2 / count;
    double sq = 0;
    for (int m = -top; m <= top; m++) {
        const double d = m * m - mean_m2;
        sy2 += d * y[m + top];
        sq += d * d;
    }
    const double slope = sxy / sm2;
    const double curve = sy2 / sq;
    if (!(curve < 0.0)) return 0.0;
    return -slope / (2.0 * curve);
}

// What the refinement measures from the 2*top+1 line powers around the top line (y[top]): the
// higher neighbour's ratio to the top, or the parabola's vertex (sign dropped); *above is set
// when the tone lies above the top line.
double RefineMeasure(const double* y, int top, bool* above = nullptr) {
    if (top == 1) {
        const bool up = y[2] > y[0];
        if (above) *above = up;
        return y[top] > 0.0 ? (up ? y[2] : y[0]) / y[top] : 0.0;
    }
    double logs[2 * LOBE_MAX + 1];
    const double floor = y[top] * 1e-30 + 1e-300;
    for (int m = 0; m <= 2 * top; m++)
        logs[m] = std::log(std::max(y[m], floor));
    const double v = TopFit(logs, top);
    if (above) *above = v > 0.0;
    return std::fabs(v);
}

// |W(f)|^2 of the window at f lines.
double TransformPower(const double* w, double f) {
    const double step = -2.0 * std::numbers::pi * f / POINTS;
    const std::complex<double> turn(std::cos(step), std::sin(step));
    std::complex<double> phase(1.0, 0.0), sum(0.0, 0.0);
    for (int j = 0; j < POINTS; j++) {
        sum += w[j] * phase;
        phase *= turn;
        if ((j & 63) == 63) phase /= std::abs(phase);
    }
    return std::norm(sum);
}

const WindowShape& Shape(uint8_t type) {
    if (type >= WINDOW_COUNT) type = WINDOW_RECTANGLE;
    WindowShape& s = measure_state.shapes[type];
    if (s.ready) return s;
    double w[POINTS];
    double sum = 0, sum2 = 0;
    for (int j = 0; j < POINTS; j++) {
        w[j] = WindowCoefficient(type, j);
        sum += w[j];
        sum2 += w[j] * w[j];
    }
    // Parseval: the powers on all N lines of any tone add up to N * sum of w^2.
    const double total = POINTS * sum2;
    s.enbw = total / (sum * sum);
    s.coherent_db = 10.0 * std::log10(total);
    const int top = LOBES[type].top;
    for (int i = 0; i <= OFFSET_STEPS; i++) {
        const double delta = i / (2.0 * OFFSET_STEPS);
        for (int m = -LOBE_MAX; m <= LOBE_MAX; m++)
            s.share[m + LOBE_MAX][i] = (float)(TransformPower(w, m - delta) / total);
        double y[2 * LOBE_MAX + 1];
        for (int m = -top; m <= top; m++)
            y[m + top] = s.share[m + LOBE_MAX][i];
        s.fit[i] = RefineMeasure(y, top);
    }
    s.ready = true;
    return s;
}

// The tone's offset from its top line (0..1/2), from what the refinement measured: the table
// inverted.
double OffsetFromFit(const WindowShape& s, double a) {
    if (a <= s.fit[0]) return 0.0;
    double d = 0.5;
    for (int i = 0; i < OFFSET_STEPS; i++) {
        if (a <= s.fit[i + 1]) {
            const double span = s.fit[i + 1] - s.fit[i];
            const double t = span > 0.0 ? (a - s.fit[i]) / span : 0.0;
            d = (i + std::clamp(t, 0.0, 1.0)) / (2.0 * OFFSET_STEPS);
            break;
        }
    }
    return d;
}

// The share of a tone's power that lines lo..hi hold, the tone delta lines above line centre.
double Capture(const WindowShape& s, int lo, int hi, int centre, double delta) {
    const bool below = delta < 0.0;
    const double x = std::fabs(delta) * 2.0 * OFFSET_STEPS;
    const int i = std::min((int)x, OFFSET_STEPS - 1);
    const double t = x - i;
    double c = 0.0;
    for (int k = lo; k <= hi; k++) {
        int m = k - centre;
        if (m < -LOBE_MAX || m > LOBE_MAX) continue;
        if (below) m = -m; // |W| is even: a tone below mirrors one above
        const float* row = s.share[m + LOBE_MAX];
        c += row[i] + t * (row[i + 1] - row[i]);
    }
    return c;
}

// Expected power of an exponential average of log levels over that of the powers themselves:
// the product of Gamma(1 + a) over the average's weights a (1 for no average, e^-gamma long).
double LevelAverageBias(int16_t length) {
    if (length <= 1) return 1.0;
    if (measure_state.bias_length == length) return measure_state.bias;
    const double keep = (length - 1.0) / length;
    double a = 1.0 / length, log_bias = 0.0;
    while (a > 1e-12) {
        log_bias += std::lgamma(1.0 + a);
        a *= keep;
    }
    measure_state.bias_length = length;
    measure_state.bias = std::exp(log_bias);
    return measure_state.bias;
}

void BuildPowerTables() {
    if (measure_state.powers_ready) return;
    for (int t = 0; t < RANKS; t++)
        measure_state.power_of_rank[t] = std::pow(10.0, -t / 200.0);
    measure_state.powers_ready = true;
}

void ClearFigures(Measurement* out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out->fundamental_db = out->fundamental_power = out->harmonic_power = out->noise_power = nan;
    out->thd_percent = out->thd_n_percent = out->sinad_db = out->snr_db = out->enob_bits = nan;
    out->thd_upper_percent = out->sfdr_db = out->enob_signal_bits = nan;
    out->harmonic_count = 0;
    out->method = MEASURE_BY_SPECTRUM;
    out->clipped = false;
}

double Median(double* v, int n) {
    if (n <= 0) return 0.0;
    std::nth_element(v, v + n / 2, v + n);
    return v[n / 2];
}

// The same from the lines' ranks (half-tenths below the top line): a count per dB finds the
// median's dB, and a selection among the few lines in it the median itself.
double MedianOfRanks(uint16_t* ranks, int n) {
    if (n <= 0) return 0.0;
    constexpr int buckets = RANKS / RANK_BUCKET + 1;
    uint16_t count[buckets] = {};
    for (int i = 0; i < n; i++)
        count[ranks[i] / RANK_BUCKET]++;
    // The median is the (n/2)-th line from the top (the greatest power has rank 0).
    const int want = n - 1 - n / 2;
    int b = 0, below = 0;
    while (below + count[b] <= want)
        below += count[b++];
    int m = 0;
    for (int i = 0; i < n; i++) { // in place: only the bucket's ranks are kept, at the front
        const uint16_t r = ranks[i];
        ranks[m] = r;
        m += r / RANK_BUCKET == b;
    }
    std::nth_element(ranks, ranks + (want - below), ranks + m);
    const int t = ranks[want - below];
    return t < RANKS ? measure_state.power_of_rank[t] : 0.0;
}

// Marks the lines of a tone's lobe around centre (at most half lines each side, only lines no
// other lobe has) as owned by tag; returns the number of lines taken and their range.
int TakeLobe(uint8_t* owner, int lines, int centre, int half, uint8_t tag, int* lo, int* hi) {
    int a = centre, b = centre;
    while (a - 1 >= 0 && centre - (a - 1) <= half && owner[a - 1] == 0)
        a--;
    while (b + 1 < lines && (b + 1) - centre <= half && owner[b + 1] == 0)
        b++;
    for (int k = a; k <= b; k++)
        owner[k] = tag;
    *lo = a;
    *hi = b;
    return b - a + 1;
}

} // namespace

namespace {
int16_t Measure(const double* p, const uint16_t* rank, int lines, double power_db,
                const MeasureSetup& setup, Measurement* out);
} // namespace

double LogAverageBias(int16_t length) {
    return LevelAverageBias(length);
}

int MeasureLobeLines(uint8_t window_type) {
    return LOBES[window_type < WINDOW_COUNT ? window_type : (uint8_t)WINDOW_RECTANGLE].lobe;
}

int16_t MeasureLevels(std::span<const int16_t> levels, const MeasureSetup& setup,
                      Measurement* out) {
    const int lines = (int)std::min<size_t>(levels.size(), 1024);
    BuildPowerTables();
    // Levels are truncated toward zero: the middle of each level's tenth, in half-tenths.
    int top = -1 << 30;
    for (int k = 0; k < lines; k++)
        top = std::max(top, 2 * levels[k] + (levels[k] >= 0 ? 1 : -1));
    double* p = measure_state.levels_power;
    uint16_t* rank = measure_state.rank;
    for (int k = 0; k < lines; k++) {
        const int t = std::min(top - (2 * levels[k] + (levels[k] >= 0 ? 1 : -1)), RANKS);
        rank[k] = (uint16_t)t;
        p[k] = t < RANKS ? measure_state.power_of_rank[t] : 0.0;
    }
    return Measure(p, rank, lines, top / 20.0, setup, out);
}

int16_t MeasurePowers(std::span<const double> powers, double power_db, const MeasureSetup& setup,
                      Measurement* out) {
    return Measure(powers.data(), nullptr, (int)std::min<size_t>(powers.size(), 1024), power_db,
                   setup, out);
}

namespace {

// The measurement on lines powers p; rank (may be null) holds each line's half-tenths below the
// top line, for a quicker median.
int16_t Measure(const double* p, const uint16_t* rank, int lines, double power_db,
                const MeasureSetup& setup, Measurement* out) {
    const uint8_t type =
        setup.window_type < WINDOW_COUNT ? setup.window_type : (uint8_t)WINDOW_RECTANGLE;
    const int lobe = LOBES[type].lobe;
    const int fit_lines = LOBES[type].top;
    const double hz_per_line = lines > 0 ? setup.full_scale_hz / lines : 0.0;
    ClearFigures(out);
    out->peak_line = -1;
    out->fundamental_line = out->fundamental_hz = std::numeric_limits<double>::quiet_NaN();

    // The fundamental: the highest line above the DC lobe.
    const int first = lobe + 1;
    if (lines < first + 2) return out->status = MEASURE_NO_DATA;
    int peak = first;
    for (int k = first; k < lines; k++)
        if (p[k] > p[peak]) peak = k;
    out->peak_line = (int16_t)peak;
    out->fundamental_line = peak;
    out->fundamental_hz = peak * hz_per_line;
    if (!(p[peak] > 0.0)) return out->status = MEASURE_NO_TONE;

    const WindowShape& shape = Shape(type);
    double offset = 0.0;
    if (peak - fit_lines >= 0 && peak + fit_lines < lines) {
        bool above = false;
        const double d =
            OffsetFromFit(shape, RefineMeasure(p + peak - fit_lines, fit_lines, &above));
        offset = above ? d : -d;
    }
    const double f0 = peak + offset;
    out->fundamental_line = f0;
    out->fundamental_hz = f0 * hz_per_line;

    // The lobes: DC first, then the fundamental, then each harmonic below the span's top. A
    // lobe is at most as wide as the spacing of the harmonics allows.
    uint8_t* owner = measure_state.owner;
    std::fill(owner, owner + lines, 0);
    for (int k = 0; k < first; k++)
        owner[k] = 1;
    const int half = std::min(lobe, std::max(0, ((int)f0 - 1) / 2));
    struct Tone {
        int lo, hi, centre;
        double delta, sum;
    } tones[MEASURE_LAST_HARMONIC];
    int tone_count = 0;
    for (int n = 1; n <= MEASURE_LAST_HARMONIC; n++) {
        const double at = n * f0;
        const int centre = (int)std::lround(at);
        if (centre >= lines) break;
        Tone& t = tones[tone_count];
        t.centre = centre;
        t.delta = at - centre;
        if (owner[centre] != 0) {
            t.lo = 0, t.hi = -1; // falls on another lobe: nothing of its own
        } else {
            TakeLobe(owner, lines, centre, half, (uint8_t)(n + 1), &t.lo, &t.hi);
        }
        t.sum = 0.0;
        for (int k = t.lo; k <= t.hi; k++)
            t.sum += p[k];
        tone_count++;
    }

    // The noise lines, their sum and median. A line's expected noise, from the median: an
    // unaveraged power line is exponential (median = mean ln 2); an average of log levels is
    // about normal in the logarithm, its median at e^-gamma of the mean power, and its expected
    // power below the mean by the average's bias.
    double* scratch = measure_state.scratch;
    int noise_count = 0;
    double noise_sum = 0.0;
    uint16_t* noise_ranks = measure_state.noise_ranks;
    for (int k = first; k < lines; k++) { // without branches: lobes come and go at random
        const bool noise_line = owner[k] == 0;
        noise_sum += noise_line ? p[k] : 0.0;
        if (rank != nullptr)
            noise_ranks[noise_count] = rank[k];
        else
            scratch[noise_count] = p[k];
        noise_count += noise_line;
    }
    const double bias = LevelAverageBias(setup.level_average);
    const double median =
        rank != nullptr ? MedianOfRanks(noise_ranks, noise_count) : Median(scratch, noise_count);
    // No tone: neither the top line nor the fundamental's power (as a tone on a line shows it)
    // stands clear of the median line.
    const double tone_margin = std::pow(10.0, MEASURE_TONE_MARGIN_DB / 10.0);
    if (noise_count == 0 || p[peak] < median * tone_margin) return out->status = MEASURE_NO_TONE;
    const double mean_line =
        setup.level_average <= 1 ? median / std::log(2.0) : median * std::exp(EULER_GAMMA);
    const double shown_line = mean_line * bias;
    // The whole band 0..top counts: lines beyond the given ones do not exist.
    const double noise = (noise_sum / bias + (lines - noise_count) * mean_line) / shape.enbw;

    // A tone's power is its lobe's less the noise expected there. For a harmonic that is not in
    // the signal this is noise about zero, and left so it adds nothing to their sum on average.
    double powers_of[MEASURE_LAST_HARMONIC] = {};
    for (int i = 0; i < tone_count; i++) {
        const Tone& t = tones[i];
        const double net = t.sum - (t.hi - t.lo + 1) * shown_line;
        const double share = t.hi >= t.lo ? Capture(shape, t.lo, t.hi, t.centre, t.delta) : 0.0;
        powers_of[i] = share > 0.0 ? net / share / shape.enbw : 0.0;
    }
    const double fundamental = powers_of[0];
    if (!(fundamental > median * tone_margin)) return out->status = MEASURE_NO_TONE;
    double harmonics = 0.0;
    for (int i = 1; i < tone_count; i++) {
        MeasureHarmonic& h = out->harmonics[i - 1];
        h.n = (int16_t)(i + 1);
        h.line = (int16_t)tones[i].centre;
        h.hz = (i + 1) * f0 * hz_per_line;
        h.dbc = powers_of[i] > 0.0 ? 10.0 * std::log10(powers_of[i] / fundamental)
                                   : std::numeric_limits<double>::quiet_NaN();
        harmonics += powers_of[i];
    }
    harmonics = std::max(0.0, harmonics);
    out->harmonic_count = (int16_t)(tone_count - 1);

    out->fundamental_power = fundamental;
    out->harmonic_power = harmonics;
    out->noise_power = noise;
    // Amplitude: the lobe power over the window's tone power, with the level correction taken
    // back out; a sine of 100 counts (200 peak to peak) is the 0 dB reference.
    out->fundamental_db = 10.0 * std::log10(fundamental * shape.enbw) + power_db +
                          WindowCorrection(type) / 10.0 - shape.coherent_db - 40.0;
    out->thd_percent = 100.0 * std::sqrt(harmonics / fundamental);
    out->thd_n_percent = 100.0 * std::sqrt((harmonics + noise) / fundamental);
    out->sinad_db = 10.0 * std::log10(fundamental / (harmonics + noise));
    out->snr_db = 10.0 * std::log10(fundamental / noise);
    // ENOB from the full-scale range: NAD in counts from the fundamental's amplitude.
    const double amplitude = 100.0 * std::pow(10.0, out->fundamental_db / 20.0);
    const double nad = amplitude / std::sqrt(2.0) / std::pow(10.0, out->sinad_db / 20.0);
    const double enob = std::log2(FIT_FULL_SCALE / (nad * std::sqrt(12.0)));
    const double signal_enob = (out->sinad_db - 1.76) / 6.02;
    out->enob_signal_bits = signal_enob >= 0.0 ? signal_enob : std::nan("");
    if (!(enob >= 0.0) || out->sinad_db < 0.0) {
        out->enob_bits = std::numeric_limits<double>::quiet_NaN();
        return out->status = MEASURE_TOO_NOISY;
    }
    out->enob_bits = enob;
    if (!(harmonics > 0.0)) out->thd_percent = std::numeric_limits<double>::quiet_NaN();
    return out->status = MEASURE_OK;
}

} // namespace

void ClearMeasurement(Measurement* out, int16_t status) {
    ClearFigures(out);
    out->status = status;
    out->peak_line = -1;
    out->fundamental_line = out->fundamental_hz = std::numeric_limits<double>::quiet_NaN();
}

bool SpectrumFiguresHold(const Measurement& m, uint8_t window_type, int lines) {
    if (m.status != MEASURE_OK) return false;
    const uint8_t type = window_type < WINDOW_COUNT ? window_type : (uint8_t)WINDOW_RECTANGLE;
    const int lobe = LOBES[type].lobe;
    // The fundamental's lobe must leave the DC lobe whole, and lie whole below the top.
    if (m.fundamental_line < 2.0 * lobe + 1.0 || m.fundamental_line > lines - 1.0 - lobe)
        return false;
    if (type == WINDOW_PAPOULIS) return false;
    const double offset = std::fabs(m.fundamental_line - std::round(m.fundamental_line));
    if ((type == WINDOW_RECTANGLE || type == WINDOW_HAMMING) && offset > 0.1) return false;
    return true;
}

int16_t MeasureFromFit(const SineFit& fit, double hz_per_line, double norm_db, Measurement* out) {
    SineFigures f;
    SineFitFigures(fit, &f);
    ClearFigures(out);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out->method = MEASURE_BY_FIT;
    out->clipped = f.clipped;
    out->peak_line = std::isfinite(f.line) ? (int16_t)std::lround(f.line) : (int16_t)-1;
    out->fundamental_line = f.line;
    out->fundamental_hz = f.line * hz_per_line;
    out->fundamental_db = f.fundamental_db + norm_db;
    switch (f.status) {
    case FIT_OK:
        out->status = MEASURE_OK;
        break;
    case FIT_TWO_TONES:
        out->status = MEASURE_SEVERAL_TONES;
        break;
    case FIT_TOO_NOISY:
        out->status = MEASURE_TOO_NOISY;
        break;
    case FIT_NO_DATA:
        out->status = MEASURE_NO_DATA;
        break;
    default:
        out->status = MEASURE_NO_TONE;
        break;
    }
    if (out->status != MEASURE_OK && out->status != MEASURE_TOO_NOISY) {
        out->fundamental_line = out->fundamental_hz = out->fundamental_db = nan;
        if (out->status != MEASURE_SEVERAL_TONES) out->peak_line = -1;
        return out->status;
    }
    out->fundamental_power = fit.fundamental;
    out->noise_power = fit.noise;
    out->harmonic_power = std::max(0.0, fit.nad - fit.noise);
    out->thd_percent = f.thd_percent;
    out->thd_upper_percent = f.thd_upper_percent;
    out->thd_n_percent = f.thd_n_percent;
    out->sinad_db = f.sinad_db;
    out->snr_db = f.snr_db;
    out->sfdr_db = f.sfdr_db;
    out->enob_bits = f.enob_bits;
    out->enob_signal_bits = f.enob_signal_bits;
    out->harmonic_count = fit.harmonic_count;
    for (int h = 0; h < fit.harmonic_count; h++) {
        MeasureHarmonic& m = out->harmonics[h];
        m.n = (int16_t)(h + 2);
        m.hz = (h + 2) * f.line * hz_per_line;
        m.line = (int16_t)std::lround((h + 2) * f.line);
        m.dbc = f.harmonic_dbc[h];
    }
    return out->status;
}
