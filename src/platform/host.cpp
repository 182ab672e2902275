// Host options, start and stop.
#include "platform/host.h"

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/pointer.h"
#include "platform/script_runner.h"
#include "platform/speaker.h"
#include "platform/ticks.h"

HostOptions host_options = {false, false, nullptr};

int HostParseOptions(int argc, char** argv) {
    host_options = HostOptions{false, false, nullptr};
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            host_options.headless = true;
        } else if (std::strcmp(a, "--sim") == 0) {
            host_options.sim = true;
        } else if (std::strcmp(a, "--script") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--script needs the name of a script file\n");
                return 1;
            }
            host_options.script_path = argv[++i];
        }
    }
    if (host_options.script_path) return HostLoadScript(host_options.script_path);
    return 0;
}

int HostStart() {
    bool window = !host_options.headless;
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
