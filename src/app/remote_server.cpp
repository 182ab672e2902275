// The server's side in the program: clients in and out, and the actions the commands call.
#include "app/remote_server.h"

#include <cstdio>
#include <string>

#include "app/main_loop.h"
#include "app/trace_menu.h"
#include "doc/document.h"
#include "doc/extra_documents.h"
#include "doc/measure_report.h"
#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "platform/network.h"
#include "remote/session.h"
#include "screen/analyser_display.h"
#include "screen/measure_readout.h"
#include "screen/scope_settings.h"
#include "screen/setting_change.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/message_box.h"

#ifndef ORVANTE_VERSION
#define ORVANTE_VERSION "unknown"
#endif

namespace {

// Bytes taken from a client in one go.
constexpr size_t TAKE_CHUNK = 4096;

struct RemoteServer {
    RemoteSession sessions[NET_MAX_CLIENTS];
    Spectrum* spectrum; // the loop's, while a pass runs the commands
};
RemoteServer server;

// The displayed level of a spectrum level, in dB.
float LevelDb(int16_t level) {
    return static_cast<float>(level / 10.0 - 100.0);
}

std::string Identity() {
    return std::string("ORVANTE,") + scope_driver.model + ",0," + ORVANTE_VERSION;
}

// *RST: every setting back to its default, as a port switch gives them, the trace tools off
// and the acquisition running; then everything the start-up sends and builds from them.
void Reset() {
    Spectrum* spectrum = server.spectrum;
    SetDefaultSettings(settings.com_port_base);
    if (settings.span_index >= scope_driver.span_count)
        settings.span_index = static_cast<uint8_t>(scope_driver.span_count - 1);
    BuildReferenceTexts(settings.ref_unit);
    BuildWindow(spectrum, settings.window_type);
    ApplyNormalisation(spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan()));
    ResetTraceTools();
    if (loop.acquisition_stopped) ToggleAcquisition();
    ApplyScopeSettings(spectrum, SCOPE_ALL);
    ResetAverage();
    DrawSpectrum(*spectrum, 0);
    loop.skip_processing = true;
}

uint32_t Records() {
    return server.spectrum->records_processed;
}

bool Running() {
    return !loop.acquisition_stopped;
}

void SetRunning(bool on) {
    if (on != Running()) ToggleAcquisition();
}

bool LinkLost() {
    return CommunicationLost();
}

std::string Report() {
    return MeasureReportLine(*server.spectrum);
}

int Trace(int which, float* db) {
    const Spectrum& s = *server.spectrum;
    if (s.records_processed == 0 || !s.spectrum_level) return SCPI_DATA_STALE;
    const int16_t* levels = s.spectrum_level;
    int16_t scratch[TRACE_LINES];
    if (which != REMOTE_TRACE_LIVE) {
        const int trace = which == REMOTE_TRACE_MAX   ? TRACE_MAX
                          : which == REMOTE_TRACE_MIN ? TRACE_MIN
                                                      : TRACE_REFERENCE;
        // A trace that is off has nothing to give.
        if (!TraceShown(trace)) return SCPI_SETTINGS_CONFLICT;
        levels = TraceLevels(trace, SelectedRefLevel().volts_pp, scratch);
    }
    for (int i = 0; i < REMOTE_TRACE_POINTS; i++)
        db[i] = LevelDb(levels[i]);
    return 0;
}

void Frequencies(float* hz) {
    for (int i = 0; i < REMOTE_TRACE_POINTS; i++)
        hz[i] = static_cast<float>(LineFrequencyHz(i));
}

int Marker(int n, double* hz, double* db) {
    const Spectrum& s = *server.spectrum;
    if (s.records_processed == 0 || !s.spectrum_level) return SCPI_DATA_STALE;
    const int16_t line = n == 2 ? loop.cursor2_line : loop.cursor1_line;
    *hz = LineFrequencyHz(line);
    *db = LevelDb(s.spectrum_level[line]);
    return 0;
}

// The peak search (F7) for that cursor: it acts on the active one, so the cursor asked for is
// made active for it.
int MarkerMax(int n) {
    if (server.spectrum->records_processed == 0) return SCPI_DATA_STALE;
    const bool active = loop.active_cursor;
    loop.active_cursor = n == 2;
    PeakSearch(server.spectrum);
    loop.active_cursor = active;
    return 0;
}

// A document of that type, numbered in DOC as the documentation menu numbers it; the type
// chosen in the menu (and saved in ORVANTE.CFG) stays as it was.
int Store(int type, std::string* name) {
    const uint8_t chosen = settings.document_type;
    settings.document_type = static_cast<uint8_t>(type);
    char file[DOC_NAME_SIZE];
    int rc = NextDocumentName(file) == 0 ? WriteDocument(*server.spectrum, file) : -1;
    settings.document_type = chosen;
    if (rc != 0) return SCPI_MASS_STORAGE_ERROR;
    *name = std::string(DOC_DIR) + "/" + file;
    std::printf("Saved %s for a remote client\n", name->c_str());
    return 0;
}

int Setting(int which) {
    return SettingValue(which);
}

// A change as the menu makes it. A box the change would open (the overload caution, the
// terminator reminder) would hold the loop until someone answers it at the analyser: its text
// goes to the console instead.
int Change(int which, int value) {
    if (!SettingAllowed(which, value)) return SCPI_DATA_OUT_OF_RANGE;
    const bool unattended = BoxesUnattended();
    SetBoxesUnattended(true);
    ChangeSetting(server.spectrum, which, value);
    SetBoxesUnattended(unattended);
    return 0;
}

int SpanCount() {
    return scope_driver.span_count;
}

double SpanHz(int index) {
    return SpanTopHz(TableEntry(scope_driver.spans, static_cast<unsigned>(index)));
}

const RemoteActions actions = {
    Identity,    Reset,  Records,   Running, SetRunning, ResetAverage, LinkLost,  Report, Trace,
    Frequencies, Marker, MarkerMax, Store,   Setting,    Change,       SpanCount, SpanHz,
};

} // namespace

int StartRemoteServer(const char* address) {
    if (NetworkListen(address) != 0) {
        std::printf("The SCPI server could not listen: %s.\n", NetworkError());
        return 1;
    }
    if (NetworkLoopbackOnly())
        std::printf("SCPI server on %s (this computer only).\n", NetworkAddress());
    else
        std::printf("SCPI server on %s: the analyser can be driven by anyone on that network.\n",
                    NetworkAddress());
    // A client may ask for the figures at any time: the sine fit follows every record.
    SetFitWanted(FIT_WANTED_SERVER, true);
    return 0;
}

void RemoteServerPass(Spectrum* spectrum) {
    if (!NetworkListening()) return;
    server.spectrum = spectrum;
    for (int slot = 0; slot < NET_MAX_CLIENTS; slot++) {
        RemoteSession& s = server.sessions[slot];
        const uint32_t id = NetworkClientId(slot);
        if (id == 0) continue;
        if (s.client != id) RemoteSessionReset(&s, id);
        char chunk[TAKE_CHUNK];
        while (RemoteWantsInput(&s)) {
            const size_t n = NetworkTake(slot, chunk, sizeof chunk);
            if (n == 0) break;
            RemoteFeed(&s, chunk, n);
        }
        const bool ended = NetworkInputEnded(slot);
        if (ended) RemoteEndInput(&s);
        std::string out;
        RemoteRun(&s, &actions, &out);
        NetworkSend(slot, out.data(), out.size());
        // A client that closed its side is answered, then let go.
        if (ended && RemoteIdle(&s)) NetworkFinish(slot);
    }
}

void RemoteServerLinkLost() {
    if (!NetworkListening()) return;
    std::printf("The SCPI server closes: the link to the instrument is lost.\n");
    NetworkStop();
}
