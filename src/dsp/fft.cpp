// FFT, averaging and the level scale.
#include "dsp/fft.h"

#include <cmath>
#include <cstdlib>

// free ignores null, so SpectrumInit can call this when only some of its allocations succeeded.
// Clearing the pointers matters as much as freeing: a null fft_work is how SpectrumInit and
// ProcessRecord know that no buffers are held.
void SpectrumFree(Spectrum* s) {
    std::free(s->spectrum_level);
    std::free(s->level_correction);
    std::free(s->avg_im);
    std::free(s->avg_re);
    std::free(s->bit_reverse);
    std::free(s->twiddle_msin);
    std::free(s->twiddle_cos);
    std::free(s->window_coeffs);
    std::free(s->fft_work);
    s->fft_work = s->window_coeffs = s->twiddle_cos = s->twiddle_msin = nullptr;
    s->avg_re = s->avg_im = nullptr;
    s->bit_reverse = s->level_correction = s->spectrum_level = nullptr;
}

int16_t SpectrumInit(Spectrum* s) {
    // fft_work stands for all nine buffers, which are taken together or not at all. It must
    // therefore be null before the first call; an uninitialized Spectrum could pass for a ready
    // one.
    if (s->fft_work != nullptr) return 0;
    s->fft_stages = (int16_t)(std::log(512.0) / std::log(2.0));
    // The ratio of logarithms may fall just short of 9; the table sizes need exactly 9 stages.
    if ((1 << s->fft_stages) != SPECTRUM_BINS) s->fft_stages = 9;

    s->fft_work = (float*)std::malloc(FFT_POINTS * sizeof(float));
    s->window_coeffs = (float*)std::malloc(FFT_POINTS * sizeof(float));
    s->twiddle_cos = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    s->twiddle_msin = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    s->bit_reverse = (int16_t*)std::malloc(SPECTRUM_BINS * sizeof(int16_t));
    s->avg_re = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    s->avg_im = (float*)std::malloc(SPECTRUM_BINS * sizeof(float));
    s->level_correction = (int16_t*)std::malloc(SPECTRUM_BINS * sizeof(int16_t));
    s->spectrum_level = (int16_t*)std::malloc(SPECTRUM_BINS * sizeof(int16_t));
    if (!s->fft_work || !s->window_coeffs || !s->twiddle_cos || !s->twiddle_msin ||
        !s->bit_reverse || !s->avg_re || !s->avg_im || !s->level_correction || !s->spectrum_level) {
        SpectrumFree(s);
        return 1;
    }

    const double pi = 4.0 * std::atan(1.0);
    const double step = 2.0 * pi / 512.0;
    for (int i = 0; i < SPECTRUM_BINS; i++) {
        s->spectrum_level[i] = 0;
        s->twiddle_cos[i] = (float)std::cos(i * step);
        s->twiddle_msin[i] = (float)-std::sin(i * step);
        s->avg_im[i] = 0.0f;
        s->avg_re[i] = 0.0f;
        int r = 0;
        // Mirrors the nine bits of i: 1 becomes 256, and 3 becomes 256 + 128 = 384.
        for (int b = 0; b < s->fft_stages; b++)
            if (i & (1 << b)) r |= 1 << (s->fft_stages - 1 - b);
        s->bit_reverse[i] = (int16_t)r;
        // Half the twiddle step, because these angles serve the 1024-point real spectrum that
        // ProcessRecord separates from the 512-point complex one.
        const double theta = i * pi / 512.0;
        s->split_cos[i] = std::cos(theta);
        s->split_sin[i] = std::sin(theta);
    }
    // One twiddle per butterfly group, in the order ComplexFft visits them. Group 1 takes entry
    // bit_reverse[2] = 128, a quarter turn. Each stage uses the front part of the same table.
    for (int g = 0; g < SPECTRUM_BINS / 2; g++) {
        s->group_wr[g] = s->twiddle_cos[s->bit_reverse[2 * g]];
        s->group_wi[g] = s->twiddle_msin[s->bit_reverse[2 * g]];
    }
    // The window and its correction are set by BuildWindow; until then the record passes
    // unweighted and uncorrected.
    // The whole record starts silent, so that processing before the first record reads no
    // undefined values.
    for (int j = 0; j < FFT_POINTS; j++) {
        s->fft_work[j] = 0.0f;
        s->window_coeffs[j] = 1.0f;
    }
    for (int k = 0; k < SPECTRUM_BINS; k++)
        s->level_correction[k] = 0;
    return 0;
}

// Replaces a with a + W*b and b with a - W*b. All four inputs are read before the first store,
// since the results overwrite them.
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
static void ComplexFft(const Spectrum& s, float* z) {
    // n is the distance between butterfly partners in complex points: 256, 128, down to 1, which
    // makes nine stages with 1 to 256 groups.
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
            const double wr = s.group_wr[g], wi = s.group_wi[g];
            // A group spans 2n complex points, or 4n floats. For n = 128, group 1 has a at float
            // 512 and b at float 768.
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
    // Casting a double outside the 16-bit range is undefined, so both ends are caught first. In
    // range, m = 50 with no correction gives 339.79, stored as 339.
    if (l >= 32767.0) return 32767;
    if (l <= -32768.0) return -32768;
    return (int16_t)l;
}

// The cast through int8_t restores the sign: byte 200 is -56, and a gain of 0.5 makes it -28.
// record must hold FFT_POINTS bytes.
void LoadSamples(Spectrum* s, const uint8_t* record, float gain) {
    for (int k = 0; k < FFT_POINTS; k++)
        s->fft_work[k] = static_cast<float>(static_cast<int8_t>(record[k])) * gain;
}

void ProcessRecord(Spectrum* s, int16_t len, uint8_t mode, uint8_t auto_avg) {
    if (s->fft_work == nullptr) return;
    // len is a divisor below, so zero or less is treated as no averaging.
    if (len < 1) len = 1;
    s->records_processed++;
    // With both averages selected and auto_avg set, levels are averaged only at length 256; at
    // other lengths the complex average works alone.
    if ((mode & AVERAGE_BOTH) == AVERAGE_BOTH && auto_avg != 0 && len != 256)
        mode &= (uint8_t)~AVERAGE_POWER;

    float* z = s->fft_work;
    for (int j = 0; j < FFT_POINTS; j++)
        z[j] = s->window_coeffs[j] * z[j];

    ComplexFft(*s, z);

    const bool complex_avg = (mode & AVERAGE_COMPLEX) != 0;
    const bool level_avg = (mode & AVERAGE_POWER) != 0;
    // The averages are exponential: with len = 4, three quarters of the old value stay and the new
    // record adds one quarter.
    const double keep = len - 1;
    const int32_t half = len / 2;
    for (int k = 0; k < SPECTRUM_BINS; k++) {
        double r, i;
        if (k == 0) {
            // The DC term: twice the sum of all windowed samples.
            const int p = 2 * s->bit_reverse[0];
            r = 2.0 * ((double)z[p] + (double)z[p + 1]);
            i = 0.0;
        } else {
            // ComplexFft leaves its output in bit-reversed order, so bins are found through the
            // table. Bin 0 has no partner in it (index 512 is past the end), hence its own branch.
            const int pa = 2 * s->bit_reverse[k];
            const int pb = 2 * s->bit_reverse[SPECTRUM_BINS - k];
            const double ar = z[pa], ai = z[pa + 1];
            const double br = z[pb], bi = z[pb + 1];
            const double c = s->split_cos[k], sn = s->split_sin[k];
            // The record's even samples went in as real parts and the odd ones as imaginary parts.
            // Bins k and 512 - k together separate the two spectra, and the split angle joins them
            // into the real record's bin. The halving is left out, so bins are twice the plain
            // sum, as the DC term is.
            r = (ar + br) + c * (ai + bi) - sn * (ar - br);
            i = (ai - bi) - sn * (ai + bi) - c * (ar - br);
        }
        if (complex_avg) {
            s->avg_re[k] = (float)((keep * s->avg_re[k] + r) / len);
            s->avg_im[k] = (float)((keep * s->avg_im[k] + i) / len);
        } else {
            // Stored even without averaging, so a later switch to complex averaging continues from
            // this record.
            s->avg_re[k] = (float)r;
            s->avg_im[k] = (float)i;
        }
        const double re = s->avg_re[k], im = s->avg_im[k];
        s->magnitude[k] = std::sqrt(im * im + re * re);
    }
    // Levels are averaged as rounded integers: len 4, old 600 and new 603 give (1800 + 603 + 2) /
    // 4 = 601. The product needs 32 bits, as 255 * 32767 is over eight million.
    for (int k = 0; k < SPECTRUM_BINS; k++) {
        const int16_t l = BinLevel(s->magnitude[k], s->level_correction[k]);
        if (level_avg)
            s->spectrum_level[k] =
                (int16_t)(((int32_t)(len - 1) * s->spectrum_level[k] + l + half) / len);
        else
            s->spectrum_level[k] = l;
    }
}
