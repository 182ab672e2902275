// Host options taken from the command line before the program reads its own switches:
// --headless, --script FILE, --sim. Everything else is left to the program.
#pragma once

// The PNG writer and the script runner had their declarations here before they had headers.
#include "platform/png.h"
#include "platform/script_runner.h"

struct HostOptions {
    bool headless;
    bool sim;
    const char* script_path; // nullptr without --script
};

extern HostOptions host_options;

// Reads the host options out of argv (they are not removed: the program ignores them as it
// ignores every argument that is not a port switch). Returns 0, or 1 when --script lacks its
// file name or the script cannot be read (a message is printed).
int HostParseOptions(int argc, char** argv);
// Brings the host up (display selection, the pointer with a window or a script, sound, the tick
// source) and down again (also dropping the script).
int HostStart();
void HostStop();
