// The sine fit. Time runs from the record's centre, t = j - 511.5, so that the frequency's
// derivative column stays nearly orthogonal to the others; cosines and sines of a frequency
// come from one rotation per sample, in double precision.
#include "dsp/sine_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "dsp/fft.h"

namespace {

constexpr int N = FIT_POINTS;
constexpr int MAX_PARAMS = 2 + 2 * FIT_LAST_HARMONIC; // DC, the tones' cosines and sines, dw
constexpr double T0 = -(N - 1) / 2.0;
// The grid: lines each side of the guess, in steps the four-parameter iteration converges from.
constexpr double GRID_HALF = 3.0;
constexpr double GRID_STEP = 0.2;
constexpr double SPUR_STEP = 0.1;
constexpr double LOWEST_LINE = 0.5; // below, DC and the tone cannot be told apart
constexpr int ITERATIONS = 30;
constexpr double SETTLED = 1e-9; // lines of correction at which the iteration stops

struct FitState {
    bool ready;
    std::complex<double> turn[N / 2]; // e^(-2 pi i k / N) for the residual's transform
    double hann[N];
    double residual[N];
    std::complex<double> spectrum[N];
};

FitState fit_state;

void BuildTables() {
    if (fit_state.ready) return;
    for (int k = 0; k < N / 2; k++)
        fit_state.turn[k] = std::polar(1.0, -2.0 * std::numbers::pi * k / N);
    for (int j = 0; j < N; j++)
        fit_state.hann[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / N);
    fit_state.ready = true;
}

double Omega(double line) {
    return 2.0 * std::numbers::pi * line / N;
}

// Solves the symmetric positive definite system g x = r of size p in place (Cholesky); false
// when it is singular.
bool Solve(double g[MAX_PARAMS][MAX_PARAMS], double* r, int p) {
    for (int i = 0; i < p; i++) {
        for (int k = 0; k < i; k++)
            g[i][i] -= g[i][k] * g[i][k];
        if (!(g[i][i] > 1e-12)) return false;
        g[i][i] = std::sqrt(g[i][i]);
        for (int j = i + 1; j < p; j++) {
            for (int k = 0; k < i; k++)
                g[j][i] -= g[j][k] * g[i][k];
            g[j][i] /= g[i][i];
        }
    }
    for (int i = 0; i < p; i++) {
        for (int k = 0; k < i; k++)
            r[i] -= g[i][k] * r[k];
        r[i] /= g[i][i];
    }
    for (int i = p - 1; i >= 0; i--) {
        for (int k = i + 1; k < p; k++)
            r[i] -= g[k][i] * r[k];
        r[i] /= g[i][i];
    }
    return true;
}

// What one least-squares fit gives.
struct Linear {
    bool ok;
    double coef[MAX_PARAMS]; // DC, then cosine and sine of each tone, then dw when asked
    double rss;              // residual sum of squares
};

// The columns of sample j: DC, cos and sin of h w t for h = 1..tones, and with derivative the
// four-parameter column t (-a sin wt + b cos wt) of the previous fit (a, b).
int Columns(double c1, double s1, double t, int tones, const double* ab, double* col) {
    col[0] = 1.0;
    double c = c1, s = s1;
    int p = 1;
    for (int h = 1; h <= tones; h++) {
        col[p++] = c;
        col[p++] = s;
        const double next = c * c1 - s * s1;
        s = s * c1 + c * s1;
        c = next;
    }
    if (ab) col[p++] = t * (-ab[0] * s1 + ab[1] * c1);
    return p;
}

// Fits x with DC and tones harmonics of w (and the frequency's correction when ab is given).
Linear Fit(const double* x, double w, int tones, const double* ab) {
    double g[MAX_PARAMS][MAX_PARAMS] = {};
    double r[MAX_PARAMS] = {};
    double xx = 0.0;
    const std::complex<double> step = std::polar(1.0, w);
    std::complex<double> rot = std::polar(1.0, w * T0);
    int p = 0;
    double col[MAX_PARAMS];
    for (int j = 0; j < N; j++) {
        if ((j & 127) == 0) rot = std::polar(1.0, w * (T0 + j)); // no drift
        p = Columns(rot.real(), rot.imag(), T0 + j, tones, ab, col);
        for (int a = 0; a < p; a++) {
            r[a] += col[a] * x[j];
            for (int b = 0; b <= a; b++)
                g[a][b] += col[a] * col[b];
        }
        xx += x[j] * x[j];
        rot *= step;
    }
    Linear out{};
    double rhs[MAX_PARAMS];
    std::copy(r, r + p, rhs);
    out.ok = Solve(g, rhs, p);
    if (!out.ok) return out;
    double explained = 0.0;
    for (int a = 0; a < p; a++) {
        out.coef[a] = rhs[a];
        explained += rhs[a] * r[a];
    }
    out.rss = std::max(0.0, xx - explained);
    return out;
}

// x less the DC and tones of a fit at w, into out.
void Residual(const double* x, double w, int tones, const double* coef, double* out) {
    const std::complex<double> step = std::polar(1.0, w);
    std::complex<double> rot = std::polar(1.0, w * T0);
    double col[MAX_PARAMS];
    for (int j = 0; j < N; j++) {
        if ((j & 127) == 0) rot = std::polar(1.0, w * (T0 + j));
        const int p = Columns(rot.real(), rot.imag(), T0 + j, tones, nullptr, col);
        double v = x[j];
        for (int a = 0; a < p; a++)
            v -= coef[a] * col[a];
        out[j] = v;
        rot *= step;
    }
}

// The transform of v (N points) into fit_state.spectrum: radix 2, in place.
void Transform(const double* v) {
    std::complex<double>* z = fit_state.spectrum;
    for (int j = 0; j < N; j++) {
        int r = 0;
        for (int b = 1, k = j; b < N; b <<= 1, k >>= 1)
            r = (r << 1) | (k & 1);
        z[r] = v[j];
    }
    for (int len = 2; len <= N; len <<= 1) {
        const int stride = N / len;
        for (int start = 0; start < N; start += len)
            for (int k = 0; k < len / 2; k++) {
                const std::complex<double> t = fit_state.turn[k * stride] * z[start + k + len / 2];
                z[start + k + len / 2] = z[start + k] - t;
                z[start + k] += t;
            }
    }
}

// The largest component of the residual: the highest line of its Hann-windowed transform,
// then the best three-parameter fit within half a line of it. Its power A^2/2 and line.
double LargestComponent(const double* residual, double top_line, double* line) {
    double windowed[N];
    for (int j = 0; j < N; j++)
        windowed[j] = residual[j] * fit_state.hann[j];
    Transform(windowed);
    int best = 1;
    const int last = std::min(N / 2 - 1, (int)top_line);
    for (int k = 1; k <= last; k++)
        if (std::norm(fit_state.spectrum[k]) > std::norm(fit_state.spectrum[best])) best = k;
    double power = 0.0;
    *line = best;
    for (double f = best - 0.5; f <= best + 0.5 + 1e-9; f += SPUR_STEP) {
        if (f < LOWEST_LINE || f > top_line) continue;
        const Linear l = Fit(residual, Omega(f), 1, nullptr);
        const double p = l.ok ? (l.coef[1] * l.coef[1] + l.coef[2] * l.coef[2]) / 2.0 : 0.0;
        if (p > power) {
            power = p;
            *line = f;
        }
    }
    return power;
}

void ClearFit(SineFit* out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    *out = SineFit{};
    out->line = out->dc = out->fundamental = out->noise_line = out->nad = out->noise = nan;
    out->spur = out->spur_line = nan;
}

} // namespace

int16_t SineFitRecord(std::span<const float> samples, const SineFitSetup& setup, SineFit* out) {
    ClearFit(out);
    const double top = std::min(setup.top_line, N / 2.0);
    if (samples.size() < (size_t)N || !(setup.seed_line > 0.0) || !(top > 1.0))
        return out->status = FIT_NO_DATA;
    BuildTables();
    double x[N];
    for (int j = 0; j < N; j++) {
        x[j] = samples[j];
        out->clipped += x[j] <= FIT_SAMPLE_MIN || x[j] >= FIT_SAMPLE_MAX;
    }
    const double highest = top - 0.01;

    // The grid: the three-parameter fit's residual around the guess.
    double line = -1.0, best_rss = std::numeric_limits<double>::infinity();
    const double from = std::max(LOWEST_LINE, setup.seed_line - GRID_HALF);
    const double to = std::min(highest, setup.seed_line + GRID_HALF);
    for (int i = 0; from + i * GRID_STEP <= to + 1e-9; i++) {
        const double f = from + i * GRID_STEP;
        const Linear l = Fit(x, Omega(f), 1, nullptr);
        if (l.ok && l.rss < best_rss) {
            best_rss = l.rss;
            line = f;
        }
    }
    if (line < 0.0) return out->status = FIT_NO_DATA;

    // The four-parameter iteration from there.
    Linear l = Fit(x, Omega(line), 1, nullptr);
    bool settled = false;
    for (int i = 0; i < ITERATIONS && l.ok && !settled; i++) {
        const double ab[2] = {l.coef[1], l.coef[2]};
        const Linear step = Fit(x, Omega(line), 1, ab);
        if (!step.ok) break;
        double d = step.coef[3] * N / (2.0 * std::numbers::pi);
        d = std::clamp(d, -0.25, 0.25); // far steps overshoot: approach in quarter lines
        line += d;
        settled = std::fabs(d) < SETTLED;
        if (line < LOWEST_LINE || line > highest ||
            std::fabs(line - setup.seed_line) > GRID_HALF + 1.0)
            return out->status = FIT_NO_SETTLE;
        l = Fit(x, Omega(line), 1, nullptr);
    }
    if (!settled || !l.ok) return out->status = FIT_NO_SETTLE;
    out->line = line;
    out->fundamental = (l.coef[1] * l.coef[1] + l.coef[2] * l.coef[2]) / 2.0;
    out->nad = l.rss / N;

    // The harmonics with it, below the top by half a line (at the top a sine has no samples).
    int tones = 1;
    while (tones < FIT_LAST_HARMONIC && (tones + 1) * line < top - 0.5)
        tones++;
    const Linear all = Fit(x, Omega(line), tones, nullptr);
    if (!all.ok) return out->status = FIT_NO_SETTLE;
    out->dc = all.coef[0];
    out->harmonic_count = (int16_t)(tones - 1);
    for (int h = 2; h <= tones; h++) {
        const double a = all.coef[2 * h - 1], b = all.coef[2 * h];
        out->harmonic[h - 2] = (a * a + b * b) / 2.0;
    }
    // White noise of variance s^2 puts 2 s^2 / N into each fitted tone's A^2/2.
    const double variance = all.rss / (N - (1 + 2 * tones));
    out->noise_line = 2.0 * variance / N;
    // The noise: what no component takes, and its share in the harmonics' columns.
    out->noise = all.rss / N + out->harmonic_count * out->noise_line;

    Residual(x, Omega(line), tones, all.coef, fit_state.residual);
    out->spur = LargestComponent(fit_state.residual, top, &out->spur_line);
    return out->status = FIT_OK;
}

void SineFitFigures(const SineFit& fit, SineFigures* out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    *out = SineFigures{};
    out->line = out->fundamental_db = out->thd_percent = out->thd_upper_percent = nan;
    out->thd_n_percent = out->sinad_db = out->snr_db = out->sfdr_db = nan;
    out->enob_bits = out->enob_signal_bits = nan;
    for (double& d : out->harmonic_dbc)
        d = nan;
    out->clipped = fit.clipped > 0;
    out->status = fit.status;
    if (fit.status != FIT_OK) return;
    const double p1 = fit.fundamental;
    if (!(p1 > fit.noise_line * std::pow(10.0, FIT_TONE_MARGIN_DB / 10.0))) {
        out->status = FIT_NO_TONE;
        return;
    }
    out->line = fit.line;
    out->fundamental_db = 10.0 * std::log10(p1 * 2.0 / (100.0 * 100.0));
    if (fit.spur >= p1 * std::pow(10.0, -FIT_TWO_TONES_DB / 10.0)) {
        out->status = FIT_TWO_TONES;
        return;
    }

    // Harmonics: net of the noise's share; they count once one stands clear of it.
    const double clear = fit.noise_line * std::pow(10.0, FIT_HARMONIC_MARGIN_DB / 10.0);
    double net = 0.0, largest = fit.spur;
    for (int h = 0; h < fit.harmonic_count; h++) {
        const double p = fit.harmonic[h] - fit.noise_line;
        net += p;
        largest = std::max(largest, fit.harmonic[h]);
        if (fit.harmonic[h] >= clear) {
            out->harmonics_clear++;
            out->harmonic_dbc[h] = 10.0 * std::log10(p / p1);
        }
    }
    net = std::max(net, 0.0);
    if (out->harmonics_clear > 0)
        out->thd_percent = 100.0 * std::sqrt(net / p1);
    else if (fit.harmonic_count > 0)
        out->thd_upper_percent = 100.0 * std::sqrt(fit.harmonic_count * clear / p1);
    out->sfdr_db = largest > 0.0 ? 10.0 * std::log10(p1 / largest) : nan;

    const double nad = fit.nad;
    if (!(nad > 0.0)) return; // a perfect sine: nothing to measure against
    out->sinad_db = 10.0 * std::log10(p1 / nad);
    out->thd_n_percent = 100.0 * std::sqrt(nad / p1);
    out->snr_db = fit.noise > 0.0 ? 10.0 * std::log10(p1 / fit.noise) : nan;
    const double enob = std::log2(FIT_FULL_SCALE / (std::sqrt(nad) * std::sqrt(12.0)));
    const double signal_enob = (out->sinad_db - 1.76) / 6.02;
    if (enob < 0.0 || out->sinad_db < 0.0) {
        // Noise and distortion above the tone: no ratio to it can be stated.
        if (out->sinad_db < 0.0) out->sinad_db = out->thd_n_percent = out->snr_db = nan;
        out->status = FIT_TOO_NOISY;
        return;
    }
    out->enob_bits = enob;
    out->enob_signal_bits = signal_enob >= 0.0 ? signal_enob : nan;
}

void SineFitFeed(SineFitAverage* avg, std::span<const float> samples, int16_t len, uint8_t mode,
                 uint8_t auto_avg, const SineFitSetup& setup) {
    if (samples.size() < (size_t)N) {
        ClearFit(&avg->fit);
        avg->fit.status = FIT_NO_DATA;
        return;
    }
    // As ProcessRecord: while automatic averaging of both kinds ramps up, only the complex one.
    if ((mode & AVERAGE_BOTH) == AVERAGE_BOTH && auto_avg != 0 && len != 256)
        mode = AVERAGE_COMPLEX;
    const double n = avg->started && len > 1 ? len : 1.0;
    const bool complex = (mode & AVERAGE_COMPLEX) != 0;
    for (int j = 0; j < N; j++)
        avg->record[j] = complex ? ((n - 1.0) * avg->record[j] + samples[j]) / n : samples[j];
    float record[N];
    for (int j = 0; j < N; j++)
        record[j] = (float)avg->record[j];
    SineFit fit;
    SineFitRecord(std::span<const float>(record, N), setup, &fit);
    // A complex average's clipping is that of any record in it: keep the last record's count.
    int16_t clipped = 0;
    for (int j = 0; j < N; j++)
        clipped += samples[j] <= FIT_SAMPLE_MIN || samples[j] >= FIT_SAMPLE_MAX;
    fit.clipped = clipped;
    SineFit& a = avg->fit;
    const bool power = (mode & AVERAGE_POWER) != 0 && n > 1.0 && a.status == FIT_OK &&
                       fit.status == FIT_OK && a.harmonic_count == fit.harmonic_count;
    if (!power) {
        a = fit;
    } else {
        auto mean = [n](double* to, double v) { *to = ((n - 1.0) * *to + v) / n; };
        mean(&a.line, fit.line);
        mean(&a.dc, fit.dc);
        mean(&a.fundamental, fit.fundamental);
        for (int h = 0; h < a.harmonic_count; h++)
            mean(&a.harmonic[h], fit.harmonic[h]);
        mean(&a.noise_line, fit.noise_line);
        mean(&a.nad, fit.nad);
        mean(&a.noise, fit.noise);
        mean(&a.spur, fit.spur);
        a.spur_line = fit.spur_line;
        a.clipped = fit.clipped;
    }
    avg->started = true;
}
