// The host's start and stop.
#include "platform/host.h"

#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/pointer.h"
#include "platform/script_runner.h"
#include "platform/speaker.h"
#include "platform/ticks.h"

int HostStart(const HostOptions& options) {
    bool window = !options.headless;
    DisplaySelect(window ? DISPLAY_WINDOW : DISPLAY_HEADLESS);
    pointer.present = window || HostScriptLoaded();
    if (window) SpeakerOpenAudio();
    // Before the window exists: SDL then leaves these signals to us.
    HostCatchEndSignals();
    TickStart();
    return 0;
}

void HostStop() {
    TickStop();
    NoSound();
    DisplayClose();
    SpeakerCloseAudio();
    HostUnloadScript();
}
