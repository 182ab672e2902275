// Host options taken from the command line before the program reads its own switches:
// --headless, --script FILE, --sim. Everything else is left to the program.
#pragma once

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
// Brings the host up (tick source, display selection, script) and down again.
int HostStart();
void HostStop();
// Writes the framebuffer as a PNG file; 0 on success.
int WritePng(const char* path);

// The script: read (as --script does; 1 with a message when it cannot be read or a line is not
// understood), dropped, and stepped. Idle() steps it: each step hands over the next events once
// the program has taken the previous one (a key taken and the input discarded after its
// command, or 10 ticks after the take; press or release counted; the ticks of a wait passed).
int HostLoadScript(const char* path);
void HostUnloadScript();
bool HostScriptLoaded();
void HostScriptStep();
// True when every event has been handed over and taken (also without a script).
bool HostScriptFinished();
