// One pass of the main event loop. It never waits: every pass polls the buttons and keys,
// watches the link, takes a record when a whole one has arrived, requests the next one at once
// (so the transfer overlaps the processing), carries out the user's command and, after a new
// record, computes and draws the spectrum.
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "dsp/fft.h"
#include "link/dialogue.h"
#include "link/serial.h"
#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/idle.h"
#include "ui/button_poller.h"
#include "ui/message_box.h"
#include "ui/tone.h"

int MainLoopPass() {
    // Closing the window, or an end signal (SIGTERM, Ctrl-C, a closed terminal), is the user's
    // own answer to the exit question, wherever it came (a box open at the time has given way
    // as to Esc).
    if (DisplayQuitRequested() || HostEndRequested()) return LOOP_EXIT;
    const EventCode result = PollButtons(BAR_X, BAR_Y, POLL_CHECK, MAIN_POLL_COUNT, main_buttons);
    if (result == EVENT_ESC && AskExit()) return LOOP_EXIT;
    if (DisplayQuitRequested() || HostEndRequested()) return LOOP_EXIT; // during the question

    if (CommunicationLost()) {
        ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_ERROR, "FATAL COMMUNICATION ERROR!",
                    "Press Esc to abort program.");
        return LOOP_LINK_LOST;
    }

    const EventCode key = PassKey(result, last_event_code);
    if (result == EVENT_NONE && key != EVENT_NONE) PlayTone(2000, 55);
    if (IsCursorStep(key)) serial_port.cursor_holdoff = CURSOR_HOLDOFF_TICKS;

    if (serial_port.cursor_holdoff != 0) {
        loop.skip_processing = true;
    } else {
        RestartCursorStep();
        loop.skip_processing = ReceiveBlock() != 0;
    }
    if (!request_outstanding && !loop.acquisition_stopped) RequestRecord();
    if (!loop.skip_processing) LoadSamples(sample_buffer);

    if (key != EVENT_NONE) RunCommand(key);
    if (loop.skip_processing) return 0;
    ProcessNewRecord();
    return 0;
}

int RunMainLoop() {
    // Idle pumps the window, presents the screen and gives the processor back between passes.
    int result;
    do {
        Idle();
    } while ((result = MainLoopPass()) == LOOP_GO_ON);
    return result;
}
