// One pass of the main event loop. It never waits: every pass polls the buttons and keys,
// watches the link, takes a record when a whole one has arrived, requests the next one at once
// (so the transfer overlaps the processing), carries out the user's command and, after a new
// record, computes and draws the spectrum.
#include <cstdio>

#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/remote_server.h"
#include "doc/measure_report.h"
#include "dsp/fft.h"
#include "link/dialogue.h"
#include "link/serial.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/idle.h"
#include "platform/result_output.h"
#include "platform/script_runner.h"
#include "platform/ticks.h"
#include "screen/analyst_readout.h"
#include "screen/scope_settings.h"
#include "ui/button_poller.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/screen_note.h"
#include "ui/tone.h"

namespace {

struct MeasureRun {
    uint32_t ticks; // the run's length, 0 for none
    bool started;
    uint32_t start;
    bool mask_failed; // the report's mask verdict was FAIL
};
MeasureRun measure_run;

// True when the --measure run is over: its report line is out.
bool MeasureRunOver(const Spectrum& spectrum) {
    if (measure_run.ticks == 0) return false;
    if (!measure_run.started) {
        measure_run.started = true;
        measure_run.start = TickCount();
        return false;
    }
    if (TickCount() - measure_run.start < measure_run.ticks) return false;
    if (!HostPrintResult(MeasureReportLine(spectrum).c_str()))
        std::fprintf(stderr, "orvante: the measurement could not be written\n");
    const MaskVerdict* verdict = LastMaskVerdict();
    measure_run.mask_failed = verdict != nullptr && !verdict->pass;
    measure_run.ticks = 0;
    return true;
}

bool reconnect_armed = false;
bool between_passes = false; // in the main loop's own Idle(), not in one of a box or a wait

void SayWithTime(const char* what) {
    const ClockTime now = ClockNow();
    std::printf("%02d:%02d:%02d %s\n", now.hour, now.minute, now.second, what);
}

// After a lost link with --reconnect: up to RECONNECT_TRIES attempts to find the instrument and
// set it up again; the fifth record of the resynchronisation starts the spectrum afresh. False
// when the link stays lost (or the option is off).
bool BringLinkBack(Spectrum* spectrum) {
    if (!reconnect_armed) return false;
    char line[300];
    std::snprintf(line, sizeof line, "Link to the instrument lost: %s", LinkFault());
    SayWithTime(line);
    for (int attempt = 1; attempt <= RECONNECT_TRIES; attempt++) {
        if (DisplayQuitRequested() || HostEndRequested()) return false;
        if (Reconnect(spectrum->sample_buffer)) {
            std::snprintf(line, sizeof line, "Link to the instrument back (attempt %d)", attempt);
            SayWithTime(line);
            TakeSettingsRecord(spectrum);
            SayScaleTaken();
            return true;
        }
        std::snprintf(line, sizeof line, "Reconnection attempt %d of %d failed%s%s", attempt,
                      RECONNECT_TRIES, LinkFault()[0] ? ": " : "", LinkFault());
        SayWithTime(line);
    }
    return false;
}

} // namespace

void ArmReconnect(bool on) {
    reconnect_armed = on;
}

bool MainLoopSettled() {
    return between_passes && !request_outstanding;
}

bool MeasureRunMaskFailed() {
    return measure_run.mask_failed;
}

void ArmMeasureRun(double seconds) {
    // Ticks of 55 ms, at least one.
    const double ticks = seconds * 1000.0 / 55.0;
    measure_run = MeasureRun{ticks >= 1.0 ? static_cast<uint32_t>(ticks) : 1u, false, 0, false};
    if (!(seconds > 0.0)) measure_run.ticks = 0;
}

int MainLoopPass(Spectrum* spectrum) {
    // Closing the window, or an end signal (SIGTERM, Ctrl-C, a closed terminal), is the user's
    // own answer to the exit question, wherever it came (a box open at the time has given way
    // as to Esc).
    if (DisplayQuitRequested() || HostEndRequested()) return LOOP_EXIT;
    if (MeasureRunOver(*spectrum)) return LOOP_EXIT;
    ScreenNoteStep(); // a saved document's name goes after its seconds
    const EventCode result = PollButtons(BAR_X, BAR_Y, POLL_CHECK, MAIN_POLL_COUNT, main_buttons);
    if (result == EVENT_ESC && AskExit()) return LOOP_EXIT;
    if (DisplayQuitRequested() || HostEndRequested()) return LOOP_EXIT; // during the question
    TakeGraticuleClicks(); // again after a box that set limits of its own
    int16_t click_x = 0, click_y = 0;
    if (MouseTakeClick(&click_x, &click_y)) PlaceCursorAtClick(spectrum, click_x);

    if (CommunicationLost() && !BringLinkBack(spectrum)) {
        // What was received where: the box has no room for it, the console has.
        std::fprintf(stderr, "orvante: FATAL COMMUNICATION ERROR: %s\n", LinkFault());
        RemoteServerLinkLost();
        HostScriptEndRecordWaits();
        ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_ERROR, "FATAL COMMUNICATION ERROR!",
                    "Press Esc to abort program.");
        return LOOP_LINK_LOST;
    }

    const EventCode key = PassKey(result, last_event_code);
    if (result == EVENT_NONE && key != EVENT_NONE) PlayTone(2000, 55);
    if (IsCursorStep(key)) HoldCursor(CURSOR_HOLDOFF_TICKS);

    if (CursorHeld()) {
        loop.skip_processing = true;
    } else {
        RestartCursorStep();
        loop.skip_processing = ReceiveBlock(spectrum->sample_buffer) != 0;
    }
    if (!request_outstanding && !loop.acquisition_stopped) RequestRecord();
    if (!loop.skip_processing) LoadSamples(spectrum, spectrum->sample_buffer, SampleGain());

    if (key != EVENT_NONE) RunCommand(spectrum, key);
    if (!loop.skip_processing) ProcessNewRecord(spectrum);
    // The clients' commands after the record, so a wait for records sees this one at once; a
    // change resynchronises the stream as a key's command does.
    RemoteServerPass(spectrum);
    return 0;
}

int RunMainLoop(Spectrum* spectrum) {
    // Idle pumps the window, presents the screen and gives the processor back between passes.
    int result;
    do {
        between_passes = true;
        Idle();
        between_passes = false;
    } while ((result = MainLoopPass(spectrum)) == LOOP_GO_ON);
    return result;
}
