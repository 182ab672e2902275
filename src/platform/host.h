// The host's options (the program reads them from its command line) and the host's start and
// stop.
#pragma once

// The PNG writer and the script runner had their declarations here before they had headers.
#include "platform/png.h"
#include "platform/script_runner.h"

struct HostOptions {
    bool headless;
    bool sim;
    const char* script_path; // nullptr without --script
};

// Brings the host up (display selection, the pointer with a window or a script loaded by
// HostLoadScript, sound, the tick source) and down again (also dropping the script). Returns 0.
int HostStart(const HostOptions& options);
void HostStop();
