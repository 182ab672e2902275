// Peak detection and total harmonic distortion.
#include "dsp/peaks.h"

#include <cmath>

// Inserts a peak, keeping the table in descending order of level; among equal levels the later
// one stands first. A full table drops its lowest entry unless it is higher than the candidate.
static void InsertPeak(Spectrum* s, int16_t level, int16_t bin) {
    if (s->peak_count == MAX_PEAKS) {
        if (s->peak_table[MAX_PEAKS - 1].level > level) return;
        s->peak_count = MAX_PEAKS - 1;
    }
    int i = s->peak_count++;
    s->peak_table[i] = {level, bin};
    while (i > 0 && s->peak_table[i - 1].level <= s->peak_table[i].level) {
        const PeakEntry t = s->peak_table[i - 1];
        s->peak_table[i - 1] = s->peak_table[i];
        s->peak_table[i] = t;
        i--;
    }
}

void DetectPeaks(Spectrum* s, uint8_t enabled, uint8_t by_frequency) {
    if (!enabled || s->spectrum_level == nullptr) return;
    const int16_t* l = s->spectrum_level;
    s->peak_count = 0;
    // Starting as if already rising lets a spectrum that falls from its first bin yield a peak
    // there.
    bool rising = true;
    int run = 0;
    for (int i = 1; i < SPECTRUM_BINS; i++) {
        if (l[i] > l[i - 1]) {
            rising = true;
            run = 0;
        } else if (l[i] == l[i - 1]) {
            run++;
        } else {
            // Peaks are entered only at a fall, so a level still climbing at the last bin gives
            // none. A plateau counts at its middle: with bins 5, 6 and 7 equal, i is 8 and run is
            // 2, so p is 6.
            if (rising) {
                const int p = (i - 1) - run / 2;
                InsertPeak(s, l[p], (int16_t)p);
            }
            rising = false;
            run = 0;
        }
    }
    if (by_frequency != 0 && s->peak_count > 1) {
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (int i = s->peak_count - 1; i > 0; i--) {
                if (s->peak_table[i - 1].bin > s->peak_table[i].bin) {
                    const PeakEntry t = s->peak_table[i - 1];
                    s->peak_table[i - 1] = s->peak_table[i];
                    s->peak_table[i] = t;
                    swapped = true;
                }
            }
        }
    }
}

// Both indices refer to the table in its current order, so sorting it anew changes which peaks
// they name.
void MeasureThd(Spectrum* s, int16_t fundamental, int16_t last) {
    s->thd_harmonics = 0;
    if (fundamental < 0 || fundamental >= MAX_PEAKS) {
        s->thd_percent = 0.0f;
        return;
    }
    const int f = s->peak_table[fundamental].bin;
    if (f < 10) {
        s->thd_percent = 0.0f;
        return;
    }
    if (s->peak_count < 2) return;
    float sum = 0.0f;
    int tol = 2;
    for (int h = 2 * f; h < SPECTRUM_BINS; h += f) {
        // The fundamental is held as a whole bin and its rounding error multiplies with the order,
        // so the window widens each time: for f = 100, bins 197 to 203, then 296 to 304.
        tol++;
        int found = -1;
        // The first match wins: the strongest in a table ordered by level, the lowest bin in one
        // ordered by frequency.
        for (int e = 0; e < s->peak_count; e++) {
            const int bin = s->peak_table[e].bin;
            if ((h - tol > f && h - tol <= bin && bin <= h) || (h <= bin && bin <= h + tol)) {
                found = e;
                break;
            }
        }
        if (found < 0) continue;
        sum = (float)((double)sum + std::pow(10.0, 2.0 * s->peak_table[found].level / 200.0));
        s->thd_harmonics++;
        if (found == last) break;
    }
    // The root of the summed powers is an amplitude: a fundamental at 1000 with one harmonic at
    // 800, 20 dB lower, gives 10 percent.
    const double thd =
        std::sqrt((double)sum) / std::pow(10.0, s->peak_table[fundamental].level / 200.0) * 100.0;
    // Also maps the NaN of two infinite powers to the top of the scale.
    s->thd_percent = thd <= 100.0 ? (float)thd : 100.0f;
}
