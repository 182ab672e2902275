// The tone measurement's cost per record, next to the record's processing it follows: one
// record's ProcessRecord, MeasureLevels on the spectrum it leaves (per window, whose tables are
// built before timing), and the two together as the main loop runs them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>

#include "dsp/fft.h"
#include "dsp/measurement.h"
#include "dsp/sine_fit.h"
#include "dsp/window.h"

namespace {

// The spectrum the bench drives.
Spectrum spectrum;

float record[FFT_POINTS];

// A tone between lines with harmonics 30 and 40 dB down over noise, as the instrument sends it.
void MakeRecord() {
    uint32_t seed = 1;
    for (int j = 0; j < FFT_POINTS; j++) {
        seed = seed * 1103515245u + 12345u;
        const double t = 2.0 * std::numbers::pi * j / FFT_POINTS;
        const double v = 90.0 * std::cos(40.3 * t) + 2.85 * std::cos(80.6 * t) +
                         0.9 * std::cos(120.9 * t) + ((int)(seed >> 28) - 8) * 0.25;
        record[j] = (float)std::lround(v);
    }
}

void Setup(uint8_t window, bool measure = true) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        if (SpectrumInit(&spectrum) != 0) {
            std::fprintf(stderr, "SpectrumInit failed\n");
            std::exit(1);
        }
        MakeRecord();
    }
    BuildWindow(&spectrum, window);
    std::memcpy(spectrum.fft_work, record, sizeof record);
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    if (!measure) return;
    Measurement m;
    MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS),
                  MeasureSetup{window, 125000.0}, &m); // builds the window's tables
}

// The first measurement with a window builds its tables from the window's transform: once per
// window and run. Windows no other benchmark here uses, so each is timed once.
void BM_FirstMeasure(benchmark::State& state) {
    const uint8_t window = (uint8_t)state.range(0);
    Setup(window, false);
    Measurement m{};
    for (auto _ : state)
        MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS),
                      MeasureSetup{window, 125000.0}, &m);
    state.SetLabel(window_names[window]);
}
BENCHMARK(BM_FirstMeasure)
    ->Arg(WINDOW_EXPONENT)
    ->Arg(WINDOW_PAPOULIS)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

void BM_ProcessRecord(benchmark::State& state) {
    Setup(WINDOW_HANNING);
    for (auto _ : state) {
        std::memcpy(spectrum.fft_work, record, sizeof record);
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        benchmark::DoNotOptimize(spectrum.spectrum_level[40]);
    }
}
BENCHMARK(BM_ProcessRecord);

void BM_MeasureLevels(benchmark::State& state) {
    const uint8_t window = (uint8_t)state.range(0);
    Setup(window);
    Measurement m{};
    const MeasureSetup setup{window, 125000.0};
    for (auto _ : state) {
        MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS), setup, &m);
        // (DoNotOptimize on the double member itself miscompiled here: it read back 0.)
        benchmark::DoNotOptimize(&m);
        benchmark::ClobberMemory();
    }
    char label[80];
    std::snprintf(label, sizeof label, "%s, SINAD %.1f dB", window_names[window], m.sinad_db);
    state.SetLabel(label);
}
BENCHMARK(BM_MeasureLevels)->Arg(WINDOW_HANNING)->Arg(WINDOW_BARTLETT)->Arg(WINDOW_GAUSSIAN);

void BM_ProcessAndMeasure(benchmark::State& state) {
    Setup(WINDOW_HANNING);
    Measurement m{};
    const MeasureSetup setup{WINDOW_HANNING, 125000.0};
    for (auto _ : state) {
        std::memcpy(spectrum.fft_work, record, sizeof record);
        ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
        MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS), setup, &m);
        benchmark::DoNotOptimize(&m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProcessAndMeasure);

// The sine fit of one record: the grid, the four-parameter iteration, the fit with the
// harmonics below the top and the search of what is left, as the main loop runs it per record
// while a figure is wanted. Arg: the guess's distance from the tone in tenths of a line.
void BM_SineFitRecord(benchmark::State& state) {
    MakeRecord();
    const SineFitSetup setup{40.3 + state.range(0) / 10.0, 512.0};
    SineFit fit{};
    for (auto _ : state) {
        SineFitRecord(std::span<const float>(record, FFT_POINTS), setup, &fit);
        benchmark::DoNotOptimize(&fit);
        benchmark::ClobberMemory();
    }
    SineFigures f;
    SineFitFigures(fit, &f);
    char label[80];
    std::snprintf(label, sizeof label, "line %.3f, SINAD %.1f dB", f.line, f.sinad_db);
    state.SetLabel(label);
}
BENCHMARK(BM_SineFitRecord)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
