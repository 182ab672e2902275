// Spectrum engine timings: ProcessRecord per record in each averaging mode against the same
// work on FFTW (float r2c of 1024 points, then the same magnitude, level and averaging loop),
// and DetectPeaks and MeasureThd per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/window.h"
#include "state/settings.h"

#ifdef ORVANTE_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// The spectrum the bench drives.
Spectrum spectrum;

constexpr int kModes = 4;
constexpr int16_t kLength = 16;
const char* const kModeNames[kModes] = {"None", "Power", "Complex", "Pwr+Cpx"};

float record[FFT_POINTS];
double engine_ns[kModes];
double fftw_ns[kModes];

// A tone with harmonics over noise, as the instrument would deliver it.
void MakeRecord() {
    uint32_t seed = 1;
    for (int j = 0; j < FFT_POINTS; j++) {
        seed = seed * 1103515245u + 12345u;
        const double t = 2.0 * std::numbers::pi * j / FFT_POINTS;
        const double v = 90.0 * std::cos(20.3 * t) + 9.0 * std::cos(40.6 * t) +
                         3.0 * std::cos(60.9 * t) + ((int)(seed >> 28) - 8) * 0.5;
        record[j] = (float)std::lround(v);
    }
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    if (SpectrumInit(&spectrum) != 0) {
        std::fprintf(stderr, "SpectrumInit failed\n");
        std::exit(1);
    }
    BuildWindow(&spectrum, WINDOW_HANNING);
    MakeRecord();
    settings.peaks_enabled = 1;
}

// Time per iteration of the last (measuring) run of a benchmark body.
struct Stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double PerIteration(const benchmark::State& state) const {
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        return state.iterations() > 0 ? ns / (double)state.iterations() : 0.0;
    }
};

// The fastest of the measuring runs (repetitions), ignoring the short calibration runs.
void Keep(double* best, double ns, const benchmark::State& state) {
    if (state.iterations() < 1000) return;
    if (*best <= 0.0 || ns < *best) *best = ns;
}

void BM_ProcessRecord(benchmark::State& state) {
    Setup();
    const int mode = (int)state.range(0);
    state.SetLabel(kModeNames[mode]);
    Stopwatch watch;
    for (auto _ : state) {
        std::memcpy(spectrum.fft_work, record, sizeof record);
        ProcessRecord(&spectrum, kLength, (uint8_t)mode, 0);
        benchmark::DoNotOptimize(spectrum.spectrum_level[64]);
    }
    Keep(&engine_ns[mode], watch.PerIteration(state), state);
}
BENCHMARK(BM_ProcessRecord)->DenseRange(0, kModes - 1);

#ifdef ORVANTE_HAVE_FFTW
float* fftw_in = nullptr;
fftwf_complex* fftw_out = nullptr;
fftwf_plan fftw_plan_r2c = nullptr;
float ref_re[SPECTRUM_BINS], ref_im[SPECTRUM_BINS];
int16_t ref_level[SPECTRUM_BINS];

void FftwSetup() {
    if (fftw_plan_r2c != nullptr) return;
    fftw_in = fftwf_alloc_real(FFT_POINTS);
    fftw_out = fftwf_alloc_complex(FFT_POINTS / 2 + 1);
    fftw_plan_r2c = fftwf_plan_dft_r2c_1d(FFT_POINTS, fftw_in, fftw_out, FFTW_MEASURE);
}

// The same record work on FFTW: window, transform, then the engine's per-bin loop.
void FftwPipeline(int16_t len, uint8_t mode) {
    std::memcpy(fftw_in, record, sizeof record);
    for (int j = 0; j < FFT_POINTS; j++)
        fftw_in[j] = spectrum.window_coeffs[j] * fftw_in[j];
    fftwf_execute(fftw_plan_r2c);
    const double keep = len - 1;
    const int32_t half = len / 2;
    for (int k = 0; k < SPECTRUM_BINS; k++) {
        const double r = 2.0 * fftw_out[k][0], i = 2.0 * fftw_out[k][1];
        if (mode & AVERAGE_COMPLEX) {
            ref_re[k] = (float)((keep * ref_re[k] + r) / len);
            ref_im[k] = (float)((keep * ref_im[k] + i) / len);
        } else {
            ref_re[k] = (float)r;
            ref_im[k] = (float)i;
        }
        const double re = ref_re[k], im = ref_im[k];
        const double m = std::sqrt(im * im + re * re);
        double l = m > 0.1 ? 200.0 * std::log10(m) - spectrum.level_correction[k]
                           : -spectrum.level_correction[k];
        if (l >= 32767.0) l = 32767.0;
        if (l <= -32768.0) l = -32768.0;
        const int16_t level = (int16_t)l;
        if (mode & AVERAGE_POWER)
            ref_level[k] = (int16_t)(((int32_t)(len - 1) * ref_level[k] + level + half) / len);
        else
            ref_level[k] = level;
    }
}

void BM_FftwPipeline(benchmark::State& state) {
    Setup();
    FftwSetup();
    const int mode = (int)state.range(0);
    state.SetLabel(kModeNames[mode]);
    Stopwatch watch;
    for (auto _ : state) {
        FftwPipeline(kLength, (uint8_t)mode);
        benchmark::DoNotOptimize(ref_level[64]);
    }
    Keep(&fftw_ns[mode], watch.PerIteration(state), state);
}
BENCHMARK(BM_FftwPipeline)->DenseRange(0, kModes - 1);
#endif

void BM_DetectPeaks(benchmark::State& state) {
    Setup();
    std::memcpy(spectrum.fft_work, record, sizeof record);
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    for (auto _ : state) {
        DetectPeaks(&spectrum, settings.peaks_enabled, (uint8_t)state.range(0));
        benchmark::DoNotOptimize(spectrum.peak_count);
    }
    state.SetLabel(state.range(0) ? "by frequency" : "by magnitude");
}
BENCHMARK(BM_DetectPeaks)->Arg(0)->Arg(1);

void BM_MeasureThd(benchmark::State& state) {
    Setup();
    std::memcpy(spectrum.fft_work, record, sizeof record);
    ProcessRecord(&spectrum, 1, AVERAGE_NONE, 0);
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    // The fundamental is the highest peak; no stop before the end of the span.
    for (auto _ : state) {
        MeasureThd(&spectrum, 0, -1);
        benchmark::DoNotOptimize(spectrum.thd_percent);
    }
    char label[48];
    std::snprintf(label, sizeof label, "%d harmonics, %.2f %%", spectrum.thd_harmonics,
                  (double)spectrum.thd_percent);
    state.SetLabel(label);
}
BENCHMARK(BM_MeasureThd);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef ORVANTE_HAVE_FFTW
    std::printf("\nProcessRecord / FFTW pipeline, fastest runs (goal: at most 1.5)\n");
    for (int mode = 0; mode < kModes; mode++) {
        if (engine_ns[mode] <= 0.0 || fftw_ns[mode] <= 0.0) continue;
        std::printf("  %-8s %9.0f ns / %9.0f ns = %.2f\n", kModeNames[mode], engine_ns[mode],
                    fftw_ns[mode], engine_ns[mode] / fftw_ns[mode]);
    }
#else
    std::printf("\nFFTW not available: no reference pipeline\n");
#endif
    SpectrumFree(&spectrum);
    return 0;
}
