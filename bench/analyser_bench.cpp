// One record through the analyser, in-process and headless (framebuffer only): the main-loop
// pass that takes a block from the receive ring, sends the next request, converts the samples,
// processes the record (window, FFT, levels), detects the peaks, measures THD and updates the
// display; the same work without the link; and a pass with nothing to do. The records are the
// simulated instrument's measurements at the first-run settings, fed through the serial
// loopback, so no thread and no clock are involved.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/link_startup.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/display.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "screen/analyser_display.h"
#include "sim/sim_instrument.h"
#include "state/choices.h"
#include "state/settings.h"
#include "ui/graphics.h"

namespace {

// The spectrum the bench drives.
Spectrum spectrum;

constexpr int kRecords = 16;
std::string blocks[kRecords];
SimInstrument instrument;

void Fail(const char* what) {
    std::fprintf(stderr, "analyser_bench: %s\n", what);
    std::exit(1);
}

// Blocks from the simulated instrument after the driver file's set-up at 5 ms/div and 25 ms/div
// (the 5 kHz span): its default 1 kHz tone with harmonics and noise.
void MakeBlocks() {
    SimOptions options;
    InstrumentReset(&instrument, &options);
    const char* const setup[] = {"HEADER OFF",        "VERBOSE OFF",
                                 "DATA:SOURCE CH1",   "DATA:ENCDG RIBINARY",
                                 "DATA:WIDTH 1",      "DATA:START 1",
                                 "DATA:STOP 1024",    "ACQUIRE:MODE SAMPLE",
                                 "ACQUIRE:STATE RUN", "HORIZONTAL:MAIN:SCALE 2.5E-2",
                                 "CH1:SCALE 5.0E-3"};
    SimReply reply;
    double now = 0;
    for (const char* line : setup)
        InstrumentLine(&instrument, line, std::strlen(line), now, &reply);
    for (std::string& block : blocks) {
        now += 0.6;
        InstrumentLine(&instrument, "CURVE?", 6, now, &reply);
        if (reply.bytes.size() != BLOCK_BYTES || reply.bytes[0] != '#')
            Fail("the simulated instrument gave no waveform block");
        block = reply.bytes;
    }
}

// The analyser as the start-up leaves it, on the loopback device instead of a serial line.
void SetUpAnalyser() {
    static bool done = false;
    if (done) return;
    done = true;
    MakeBlocks();
    TickSetManual(true, false);
    DisplaySelect(DISPLAY_HEADLESS);
    int driver = VGA, mode = VGAHI;
    registerbgidriver(EGAVGA_driver);
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) Fail("no headless graphics");
    SetDefaultSettings(COM1_BASE);
    BuildReferenceTexts(settings.ref_unit);
    // The driver file, its normalisation file and the pictures are read from the run directory.
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(ORVANTE_RUN_DIR);
    if (LoadDriverFile("TDS210.DRV") != 0) Fail("TDS210.DRV not read");
    if (settings.span_index >= scope_driver.span_count)
        settings.span_index = static_cast<uint8_t>(scope_driver.span_count - 1);
    if (SpectrumInit(&spectrum) != 0) Fail("SpectrumInit failed");
    BuildWindow(&spectrum, settings.window_type);
    ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan()));
    if (BuildMainScreen(&spectrum) != 0) Fail("main screen not built");
    std::filesystem::current_path(here);
    spectrum.sample_buffer = static_cast<uint8_t*>(std::calloc(RECORD_BYTES, 1));
    AttachTraceRows(static_cast<int16_t*>(std::calloc(512, sizeof(int16_t))));
    serial_port.tx_size = LINK_TX_SIZE;
    serial_port.rx_size = LINK_RX_SIZE;
    SerialDeviceSetLoopback(true);
    if (SerialOpen(COM1_BASE, 6, 8, 0, 1) != 0) Fail("loopback port not opened");
    ResetMainLoopState();
    ResetDisplayMemory();
    DrawSpectrum(spectrum, 0);
}

// range(0) = 1: peaks on, cursors on the peaks and THD measured (the most work per record);
// 0: the first-run settings; 2: those with max hold, min hold and a reference trace shown.
void ChooseSettings(const benchmark::State& state) {
    ResetTraceTools();
    if (state.range(0) == 2) {
        SwitchMaxHold(true);
        SwitchMinHold(true);
        StoreReference(spectrum.spectrum_level, SelectedRefLevel().volts_pp);
    }
    const uint8_t on = state.range(0) == 1;
    settings.peaks_enabled = on;
    settings.cursor_on_peaks = on;
    settings.thd_enabled = on;
    loop.cursor1_peak = 0;
    loop.cursor2_peak = on ? 4 : 0;
}

const char* Label(const benchmark::State& state) {
    static const char* const labels[] = {"first-run settings", "peaks, cursors on peaks, THD",
                                         "max hold, min hold, reference"};
    return labels[state.range(0)];
}

void DrainRequests() {
    char sent[64];
    while (SerialLoopbackPull(sent, sizeof sent) > 0) {
    }
}

// The main-loop pass that takes a record: what the analyser does for every record it shows.
void BM_PassWithRecord(benchmark::State& state) {
    SetUpAnalyser();
    ChooseSettings(state);
    int n = 0;
    for (auto _ : state) {
        const std::string& block = blocks[n++ % kRecords];
        SerialLoopbackPush(block.data(), BLOCK_BYTES); // the serial line's part
        MainLoopPass(&spectrum);
        if (loop.skip_processing) {
            state.SkipWithError("the pass took no record");
            break;
        }
        DrainRequests();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(Label(state));
}
BENCHMARK(BM_PassWithRecord)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The record's work alone: convert, ProcessRecord, DetectPeaks, MeasureThd, DrawSpectrum update.
void BM_RecordWork(benchmark::State& state) {
    SetUpAnalyser();
    ChooseSettings(state);
    int n = 0;
    for (auto _ : state) {
        const std::string& block = blocks[n++ % kRecords];
        std::memcpy(spectrum.sample_buffer, block.data() + BLOCK_HEADER_BYTES, RECORD_BYTES);
        LoadSamples(&spectrum, spectrum.sample_buffer);
        ProcessNewRecord(&spectrum);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(Label(state));
}
BENCHMARK(BM_RecordWork)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A pass with no key and no complete block: what the loop costs while a record is on its way.
void BM_PassWaiting(benchmark::State& state) {
    SetUpAnalyser();
    ChooseSettings(state);
    MainLoopPass(&spectrum); // a request outstanding from here on
    DrainRequests();
    for (auto _ : state) {
        MainLoopPass(&spectrum);
        if (!loop.skip_processing) {
            state.SkipWithError("a record was taken");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PassWaiting)->Arg(0)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
