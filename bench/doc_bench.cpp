// Saving one document of each type, in-process and headless: the plot from the levels, the
// three image extents read from the screen, the spectrum data and the PNG screen. Each file is
// written into a temporary DOC directory and removed outside the timing. Then the search for the
// next free number in a DOC that holds 9000 plots, beside the same search made with one look
// per name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/main_loop.h"
#include "doc/document.h"
#include "doc/extra_documents.h"
#include "doc/pcx.h"
#include "doc/plot.h"
#include "dsp/fft.h"
#include "dsp/reference.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/display.h"
#include "platform/files.h"
#include "screen/analyser_display.h"
#include "state/settings.h"
#include "ui/graphics.h"

namespace {

// The spectrum the bench drives.
Spectrum spectrum;

namespace fs = std::filesystem;

int16_t trace_store[SPECTRUM_BINS];

// A run directory with header.hgl and DOC, the analyser screen drawn, a spectrum with a tone.
void SetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/orvante_doc_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::exit(1);
    fs::copy_file(fs::path(ORVANTE_RUN_DIR) / "header.hgl", fs::path(tmpl) / "header.hgl");
    fs::current_path(tmpl);
    static std::string dir = tmpl;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    });
    fs::create_directory("DOC");
    DisplaySelect(DISPLAY_HEADLESS);
    int driver = VGA, mode = VGAHI;
    registerbgidriver(EGAVGA_driver);
    initgraph(&driver, &mode, "");
    SetDefaultSettings(COM1_BASE);
    std::strcpy(scope_driver.model, "TDS210");
    scope_driver.spans[0] = SpanEntry{5, 'K', "%5.3f", "2.5E-2"};
    scope_driver.span_count = 1;
    if (SpectrumInit(&spectrum) != 0) std::exit(1);
    BuildWindow(&spectrum, settings.window_type);
    BuildReferenceTexts(settings.ref_unit);
    AttachTraceRows(trace_store);
    for (int k = 0; k < SPECTRUM_BINS; ++k)
        spectrum.spectrum_level[k] = static_cast<int16_t>(250 + (k * 37 % 101));
    spectrum.spectrum_level[200] = 940;
    loop.cursor1_line = 28;
    loop.cursor2_line = 12;
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(0, 0, 639, 479);
    DrawSpectrum(spectrum, 0);
}

template <typename Write> void Save(benchmark::State& state, const char* path, Write write) {
    SetUp();
    for (auto _ : state) {
        if (write(path) != 0) state.SkipWithError("write failed");
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}

void BM_PlotLandscape(benchmark::State& state) {
    Save(state, "DOC/P.PLT", [](const char* p) { return WritePlot(spectrum, p, PLOT_LANDSCAPE); });
}
void BM_ImageTrace(benchmark::State& state) {
    Save(state, "DOC/T.PCX", [](const char* p) { return WriteImage(p, IMAGE_TRACE); });
}
void BM_ImageFull(benchmark::State& state) {
    Save(state, "DOC/F.PCX", [](const char* p) { return WriteImage(p, IMAGE_FULL); });
}
void BM_SpectrumCsv(benchmark::State& state) {
    Save(state, "DOC/S.CSV", [](const char* p) { return WriteSpectrumData(spectrum, p); });
}
void BM_ScreenPng(benchmark::State& state) {
    Save(state, "DOC/S.PNG", WriteScreenPng);
}

// DOC/FFT_0000.PLT to FFT_8999.PLT, made once (the plots of a long-used bench).
void FillDoc() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int n = 0; n < 9000; n++) {
        char path[32];
        std::snprintf(path, sizeof path, "DOC/FFT_%04d.PLT", n);
        if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
    }
}

void BM_NextNumber9000(benchmark::State& state) {
    SetUp();
    FillDoc();
    settings.document_type = 0;
    char name[DOC_NAME_SIZE];
    for (auto _ : state) {
        if (NextDocumentName(name) != 0 || std::strcmp(name, "FFT_9000.PLT") != 0)
            state.SkipWithError("wrong number");
    }
}

// The search as it was: one look per name until a name is free.
void BM_NextNumber9000OneLookPerName(benchmark::State& state) {
    SetUp();
    FillDoc();
    char path[32];
    for (auto _ : state) {
        int n = 0;
        for (; n < DOC_NUMBERS; n++) {
            std::snprintf(path, sizeof path, "DOC/FFT_%04d.PLT", n);
            if (!HostNameTaken(path)) break;
        }
        if (n != 9000) state.SkipWithError("wrong number");
    }
}

BENCHMARK(BM_PlotLandscape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageTrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextNumber9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextNumber9000OneLookPerName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
