// A record of a tone for the tests that measure one: on line 40 of the 1024-point record, with
// its 2nd harmonic at a given ratio, over a dither of a third of a count, rounded to counts and
// loaded into the spectrum's fft_work.
#pragma once
#include <cmath>
#include <cstdint>

#include "dsp/fft.h"

namespace tone_record {

inline void Load(Spectrum& spectrum, double amplitude, double harmonic_ratio, uint32_t seed) {
    for (int j = 0; j < FFT_POINTS; j++) {
        seed = seed * 1103515245u + 12345u;
        const double t = 2.0 * M_PI * j / FFT_POINTS;
        const double dither = (((seed >> 16) & 0x7FFF) / 32768.0 - 0.5) * 1.2;
        spectrum.fft_work[j] = static_cast<float>(
            std::lround(amplitude * std::cos(40.0 * t) +
                        amplitude * harmonic_ratio * std::cos(80.0 * t) + dither));
    }
}

} // namespace tone_record
