// The spectrum display's update (read-outs, THD, clock and the trace), the drawing done after
// every processed record and every cursor step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "app/main_loop.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "link/drivers.h"
#include "platform/display.h"
#include "screen/analyser_display.h"
#include "state/settings.h"
#include "ui/graphics.h"

namespace {

int16_t trace[512];
int16_t spectra[2][512];
int16_t grass[2][512];

// A tone with harmonics over a noise floor, and the same slightly shifted, so that every update
// moves every column of the trace.
void MakeSpectra() {
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 512; ++k) {
            double noise = 300 + 40 * std::sin(k * 0.7 + s) + 25 * std::cos(k * 1.3);
            double level = noise;
            for (int h = 1; h <= 5; ++h) {
                double d = k - 50.0 * h - s;
                level = std::fmax(level, 1000 - 150 * (h - 1) - 40 * d * d);
            }
            spectra[s][k] = static_cast<int16_t>(level);
        }
    // A measured noise floor is grass: neighbouring bins differ by up to 20 dB, so most trace
    // segments are tall, as in the records of a real or simulated instrument.
    uint32_t seed = 1;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 512; ++k) {
            seed = seed * 1103515245u + 12345u;
            int level = 350 + static_cast<int>((seed >> 16) % 200) - 100;
            for (int h = 1; h <= 5; ++h)
                if (k == 50 * h + s) level = 1000 - 150 * (h - 1);
            grass[s][k] = static_cast<int16_t>(level);
        }
}

void SetUpDisplay() {
    DisplaySelect(DISPLAY_HEADLESS);
    int driver = VGA, mode = VGAHI;
    registerbgidriver(EGAVGA_driver);
    initgraph(&driver, &mode, "");
    SetDefaultSettings(COM1_BASE);
    std::memset(&scope_driver, 0, sizeof scope_driver);
    scope_driver.spans[0] = SpanEntry{500, 'K', "%5.1f", "50E-3"};
    scope_driver.span_count = 1;
    BuildReferenceTexts(settings.ref_unit);
    ResetMainLoopState();
    ResetDisplayMemory();
    for (int16_t& t : trace)
        t = 255;
    trace_y = trace;
    MakeSpectra();
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(0, 0, 639, 479);
    loop.cursor1_line = 50;
    loop.cursor2_line = 100;
    DrawSpectrum(spectra[0], 0);
}

// After a processed record: a new trace, new levels under the cursors, a THD value.
void BM_DrawSpectrumUpdate(benchmark::State& state) {
    SetUpDisplay();
    int n = 0;
    for (auto _ : state) {
        thd_percent = static_cast<float>(n % 7);
        DrawSpectrum(spectra[n & 1], 1);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}
BENCHMARK(BM_DrawSpectrumUpdate)->Unit(benchmark::kMicrosecond);

// The same over a noise floor of grass.
void BM_DrawSpectrumUpdateGrass(benchmark::State& state) {
    SetUpDisplay();
    int n = 0;
    for (auto _ : state) {
        thd_percent = static_cast<float>(n % 7);
        DrawSpectrum(grass[n & 1], 1);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}
BENCHMARK(BM_DrawSpectrumUpdateGrass)->Unit(benchmark::kMicrosecond);

// A cursor step: the same levels, cursor 1 one line further.
void BM_DrawSpectrumCursorStep(benchmark::State& state) {
    SetUpDisplay();
    int n = 0;
    for (auto _ : state) {
        loop.cursor1_line = static_cast<int16_t>(n % 512);
        DrawSpectrum(spectra[0], 1);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}
BENCHMARK(BM_DrawSpectrumCursorStep)->Unit(benchmark::kMicrosecond);

// A full redraw, as after a menu closes.
void BM_DrawSpectrumFull(benchmark::State& state) {
    SetUpDisplay();
    int n = 0;
    for (auto _ : state) {
        DrawSpectrum(spectra[n & 1], 0);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}
BENCHMARK(BM_DrawSpectrumFull)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
