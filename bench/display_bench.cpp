// The spectrum display's update (read-outs, THD, clock and the trace), the drawing done after
// every processed record and every cursor step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/main_loop.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "link/drivers.h"
#include "platform/display.h"
#include "screen/analyser_display.h"
#include "screen/analyst_readout.h"
#include "screen/waterfall.h"
#include "state/choices.h"
#include "state/settings.h"
#include "ui/graphics.h"

namespace {

// The spectrum the bench drives; Shown points it at the levels to draw.
Spectrum spectrum;

const Spectrum& Shown(int16_t* levels) {
    spectrum.spectrum_level = levels;
    return spectrum;
}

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
    AttachTraceRows(trace);
    MakeSpectra();
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(0, 0, 639, 479);
    loop.cursor1_line = 50;
    loop.cursor2_line = 100;
    DrawSpectrum(Shown(spectra[0]), 0);
}

// After a processed record: a new trace, new levels under the cursors, a THD value.
void BM_DrawSpectrumUpdate(benchmark::State& state) {
    SetUpDisplay();
    int n = 0;
    for (auto _ : state) {
        spectrum.thd_percent = static_cast<float>(n % 7);
        DrawSpectrum(Shown(spectra[n & 1]), 1);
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
        spectrum.thd_percent = static_cast<float>(n % 7);
        DrawSpectrum(Shown(grass[n & 1]), 1);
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
        DrawSpectrum(Shown(spectra[0]), 1);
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
        DrawSpectrum(Shown(spectra[n & 1]), 0);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}
BENCHMARK(BM_DrawSpectrumFull)->Unit(benchmark::kMicrosecond);

// Records of grass for the holds to settle on: 32 of them, each its own noise.
int16_t records[32][512];
void MakeRecords() {
    uint32_t seed = 7;
    for (auto& r : records)
        for (int k = 0; k < 512; ++k) {
            seed = seed * 1103515245u + 12345u;
            int level = 350 + static_cast<int>((seed >> 16) % 200) - 100;
            for (int h = 1; h <= 5; ++h)
                if (k == 50 * h) level = 1000 - 150 * (h - 1);
            r[k] = static_cast<int16_t>(level);
        }
}

// The record's drawing with the trace tools, over records of grass. Argument 0: every trace off
// (the design's drawing); 1: max hold, min hold and a reference (another record of grass)
// shown, the holds settled over the records, so they change only now and then, as after some
// seconds on the bench; 2: the same with the holds starting again every record, so that every
// segment of all three changes. The holds are updated as the main loop does.
void BM_DrawSpectrumTraces(benchmark::State& state) {
    SetUpDisplay();
    MakeRecords();
    ResetTraceTools();
    const int mode = static_cast<int>(state.range(0));
    if (mode > 0) {
        SwitchMaxHold(true);
        SwitchMinHold(true);
        StoreReference(records[31], SelectedRefLevel().volts_pp);
        for (int s = 0; s < 64; ++s) {
            UpdateHolds(records[s % 32], 0);
            DrawSpectrum(Shown(records[s % 32]), 1);
        }
    }
    int n = 0;
    for (auto _ : state) {
        spectrum.thd_percent = static_cast<float>(n % 7);
        if (mode == 2) ClearHolds();
        UpdateHolds(records[n % 32], 0);
        DrawSpectrum(Shown(records[n % 32]), 1);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    ResetTraceTools();
    closegraph();
}
BENCHMARK(BM_DrawSpectrumTraces)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What the analyst's tools add to a record's drawing, over records of grass, each tool on its
// own. Argument 0: all off (the design's drawing); 1: a limit mask judged and drawn with its
// verdict; 2: the waterfall drawn in the trace's place; 3: the noise density and band power
// read-out (with the measurement read-out's switch on, its own band not drawn here).
void BM_DrawSpectrumAnalystTools(benchmark::State& state) {
    SetUpDisplay();
    MakeRecords();
    ResetAnalystReadout();
    ResetWaterfall();
    const int mode = static_cast<int>(state.range(0));
    if (mode == 1) {
        static const char mask[] = "0,-60\n200000,-40\n200000,-80\n500000,-80\n";
        const char* path = "/tmp/orvante_bench_mask.csv";
        std::FILE* f = std::fopen(path, "w");
        if (f != nullptr) {
            std::fputs(mask, f);
            std::fclose(f);
        }
        char why[160];
        if (LoadMask(path, why, sizeof why) != MASK_OK) state.SkipWithError(why);
        std::remove(path);
    }
    if (mode == 2) SwitchWaterfall(true);
    const double line_hz =
        LineFrequency(SelectedSpan(), 1) * MultiplierFactor(SelectedSpan().multiplier);
    int n = 0;
    for (auto _ : state) {
        const int16_t* levels = records[n % 32];
        WaterfallTakeRecord(levels);
        JudgeShownLevels(levels, line_hz);
        if (mode == 3) {
            NoiseDensity d;
            MeasureShownNoise(Shown(records[n % 32]), &d);
            benchmark::DoNotOptimize(d);
            benchmark::DoNotOptimize(BandPowerInUnit(spectrum, 40, 60));
        }
        DrawSpectrum(Shown(records[n % 32]), 1);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    ResetAnalystReadout();
    ResetWaterfall();
    closegraph();
}
BENCHMARK(BM_DrawSpectrumAnalystTools)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
