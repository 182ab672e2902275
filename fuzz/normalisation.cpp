// Normalisation files of any content: the correction table stays untouched or holds values the
// level arithmetic can take, and processing a record afterwards stays defined.
// Input: byte 0 selects the window, byte 1 the span, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/window.h"
#include "input_files.h"
#include "link/drivers.h"
#include "state/settings.h"

namespace {

// The spectrum the inputs are driven into.
Spectrum spectrum;

struct Span {
    float full_scale;
    char multiplier;
};
const Span kSpans[] = {
    {1, 'M'}, {500, 'K'},    {100000, ' '}, {20, 'M'},
    {0, 'K'}, {1e-30f, 'M'}, {3e38f, ' '},  {-5, 'K'},
};

// The file, served from memory under the name the driver file gives.
constexpr char file_name[] = "FUZZ.NRM";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (SpectrumInit(&spectrum) != 0) std::abort();
    static_assert(sizeof file_name <= sizeof scope_driver.norm_file);
    std::strcpy(scope_driver.norm_file, file_name);
    settings.span_index = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t window = data[0] % WINDOW_COUNT;
    const Span& span = kSpans[data[1] % (sizeof kSpans / sizeof kSpans[0])];
    scope_driver.spans[0].full_scale = span.full_scale;
    scope_driver.spans[0].multiplier = span.multiplier;

    fuzz_files::Set(file_name, data + 2, size - 2);

    // Each input starts without a curve: a window takes up the one applied last, which here
    // would be the previous input's.
    spectrum.norm_curve = NormCurve{};
    BuildWindow(&spectrum, window);
    const int16_t status =
        ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan()));
    if (status != 0 && status != 1) std::abort();
    // Without a slash no line is a point: the table keeps the window correction.
    if (std::memchr(data + 2, '/', size - 2) == nullptr) {
        for (int k = 0; k < SPECTRUM_BINS; k++)
            if (spectrum.level_correction[k] != spectrum.window_correction) std::abort();
    }

    // Levels from the corrected table: a loud record and a silent one.
    for (int j = 0; j < FFT_POINTS; j++)
        spectrum.fft_work[j] = (j & 8) ? 127.0f : -128.0f;
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    for (int j = 0; j < FFT_POINTS; j++)
        spectrum.fft_work[j] = 0.0f;
    ProcessRecord(&spectrum, 4, AVERAGE_BOTH, 0);
    return 0;
}
