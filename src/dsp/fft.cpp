// FFT, averaging and the level scale.
#include "dsp/fft.h"

#include <cmath>
#include <cstdlib>

float* fft_work = nullptr;
float* window_coeffs = nullptr;
float* twiddle_cos = nullptr;
float* twiddle_msin = nullptr;
int16_t* bit_reverse = nullptr;
float* avg_re = nullptr;
float* avg_im = nullptr;
int16_t* level_correction = nullptr;
int16_t* spectrum_level = nullptr;

int16_t fft_stages = 0;
uint32_t records_processed = 0;
double spectrum_pi = 0.0;

// cos and sin of k*pi/512 for the split, made once with the other tables. Kept in double so that
// the split uses exactly the values it would compute itself.
static double split_cos[SPECTRUM_BINS];
static double split_sin[SPECTRUM_BINS];

// The group twiddles in the order the stages take them: group g of every stage uses
// W = twiddle[bit_reverse[2g]]; kept in double as the butterflies use them.
static double group_wr[SPECTRUM_BINS / 2];
static double group_wi[SPECTRUM_BINS / 2];
// The magnitudes of the record being processed: the split pass has no calls, so it runs on
// without waiting for the logarithms of the level pass.
static double magnitude[SPECTRUM_BINS];

void SpectrumFree() {
    std::free(spectrum_level);
    std::free(level_correction);
    std::free(avg_im);
    std::free(avg_re);
    std::free(bit_reverse);
    std::free(twiddle_msin);
    std::free(twiddle_cos);
    std::free(window_coeffs);
    std::free(fft_work);
    fft_work = window_coeffs = twiddle_cos = twiddle_msin = avg_re = avg_im = nullptr;
    bit_reverse = level_correction = spectrum_level = nullptr;
}

int16_t SpectrumInit() {
    if (fft_work != nullptr) return 0;
    fft_stages = (int16_t)(std::log(512.0) / std::log(2.0));
    // The ratio of logarithms may fall just short of 9; the table sizes need exactly 9 stages.
    if ((1 << fft_stages) != SPECTRUM_BINS) fft_stages = 9;

    fft_work = (float*)std::malloc(FFT_POINTS * sizeof(float));
    window_coeffs = (float*)std::malloc(FFT_POINTS * sizeof(float));
    twiddle_cos = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    twiddle_msin = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    bit_reverse = (int16_t*)std::malloc(SPECTRUM_BINS * sizeof(int16_t));
    avg_re = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    avg_im = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    level_correction = (int16_t*)std::malloc(SPECTRUM_BINS * sizeof(int16_t));
    spectrum_level = (int16_t*)std::malloc(SPECTRUM_BINS * sizeof(int16_t));
    if (!fft_work || !window_coeffs || !twiddle_cos || !twiddle_msin || !bit_reverse || !avg_re ||
        !avg_im || !level_correction || !spectrum_level) {
        SpectrumFree();
        return 1;
    }

    spectrum_pi = 4.0 * std::atan(1.0);
    const double step = 2.0 * spectrum_pi / 512.0;
    for (int i = 0; i < SPECTRUM_BINS; i++) {
        spectrum_level[i] = 0;
        twiddle_cos[i] = (float)std::cos(i * step);
        twiddle_msin[i] = (float)-std::sin(i * step);
        avg_im[i] = 0.0f;
        avg_re[i] = 0.0f;
        int r = 0;
        for (int b = 0; b < fft_stages; b++)
            if (i & (1 << b)) r |= 1 << (fft_stages - 1 - b);
        bit_reverse[i] = (int16_t)r;
        const double theta = i * spectrum_pi / 512.0;
        split_cos[i] = std::cos(theta);
        split_sin[i] = std::sin(theta);
    }
    for (int g = 0; g < SPECTRUM_BINS / 2; g++) {
        group_wr[g] = twiddle_cos[bit_reverse[2 * g]];
        group_wi[g] = twiddle_msin[bit_reverse[2 * g]];
    }
    // The window and its correction are set by BuildWindow; until then the record passes
    // unweighted and uncorrected.
    // The whole record starts silent, so that processing before the first record reads no
    // undefined values.
    for (int j = 0; j < FFT_POINTS; j++) {
        fft_work[j] = 0.0f;
        window_coeffs[j] = 1.0f;
    }
    for (int k = 0; k < SPECTRUM_BINS; k++)
        level_correction[k] = 0;
    return 0;
}

static inline void Butterfly(float* a, float* b, double wr, double wi) {
    const double br = b[0], bi = b[1];
    const double ar = a[0], ai = a[1];
    const double tr = br * wr - bi * wi;
    const double ti = bi * wr + br * wi;
    b[0] = (float)(ar - tr);
    b[1] = (float)(ai - ti);
    a[0] = (float)(ar + tr);
    a[1] = (float)(ai + ti);
}

// The 512-point complex FFT in place on z (interleaved re, im): natural-order input,
// bit-reversed output, twiddles taken in bit-reversed order.
static void ComplexFft(float* z) {
    for (int n = SPECTRUM_BINS / 2; n >= 1; n /= 2) {
        const int groups = SPECTRUM_BINS / 2 / n;
        // Group 0 has W = 1: sums and differences only.
        {
            float* a = z;
            float* b = z + 2 * n;
            for (int d = 0; d < 2 * n; d++) {
                const double x = a[d], y = b[d];
                a[d] = (float)(x + y);
                b[d] = (float)(x - y);
            }
        }
        for (int g = 1; g < groups; g++) {
            const double wr = group_wr[g], wi = group_wi[g];
            float* a = z + 4 * n * g;
            float* b = a + 2 * n;
            for (int d = 0; d < n; d++)
                Butterfly(a + 2 * d, b + 2 * d, wr, wi);
        }
    }
}

// 200*log10(m) - correction, truncated toward zero and held within 16 bits.
static int16_t BinLevel(double m, int16_t correction) {
    // m > 0.1 is false for NaN, so a NaN magnitude reads as the floor.
    const double l = m > 0.1 ? 200.0 * std::log10(m) - correction : -(double)correction;
    if (l >= 32767.0) return 32767;
    if (l <= -32768.0) return -32768;
    return (int16_t)l;
}

void LoadSamples(const uint8_t* record) {
    for (int k = 0; k < FFT_POINTS; k++)
        fft_work[k] = static_cast<float>(static_cast<int8_t>(record[k]));
}

void ProcessRecord(int16_t len, uint8_t mode, uint8_t auto_avg) {
    if (fft_work == nullptr) return;
    if (len < 1) len = 1;
    records_processed++;
    if ((mode & AVERAGE_BOTH) == AVERAGE_BOTH && auto_avg != 0 && len != 256)
        mode &= (uint8_t)~AVERAGE_POWER;

    float* z = fft_work;
    for (int j = 0; j < FFT_POINTS; j++)
        z[j] = window_coeffs[j] * z[j];

    ComplexFft(z);

    const bool complex_avg = (mode & AVERAGE_COMPLEX) != 0;
    const bool level_avg = (mode & AVERAGE_POWER) != 0;
    const double keep = len - 1;
    const int32_t half = len / 2;
    for (int k = 0; k < SPECTRUM_BINS; k++) {
        double r, i;
        if (k == 0) {
            // The DC term: twice the sum of all windowed samples.
            const int p = 2 * bit_reverse[0];
            r = 2.0 * ((double)z[p] + (double)z[p + 1]);
            i = 0.0;
        } else {
            const int pa = 2 * bit_reverse[k];
            const int pb = 2 * bit_reverse[SPECTRUM_BINS - k];
            const double ar = z[pa], ai = z[pa + 1];
            const double br = z[pb], bi = z[pb + 1];
            const double c = split_cos[k], s = split_sin[k];
            r = (ar + br) + c * (ai + bi) - s * (ar - br);
            i = (ai - bi) - s * (ai + bi) - c * (ar - br);
        }
        if (complex_avg) {
            avg_re[k] = (float)((keep * avg_re[k] + r) / len);
            avg_im[k] = (float)((keep * avg_im[k] + i) / len);
        } else {
            avg_re[k] = (float)r;
            avg_im[k] = (float)i;
        }
        const double re = avg_re[k], im = avg_im[k];
        magnitude[k] = std::sqrt(im * im + re * re);
    }
    for (int k = 0; k < SPECTRUM_BINS; k++) {
        const int16_t l = BinLevel(magnitude[k], level_correction[k]);
        if (level_avg)
            spectrum_level[k] =
                (int16_t)(((int32_t)(len - 1) * spectrum_level[k] + l + half) / len);
        else
            spectrum_level[k] = l;
    }
}
