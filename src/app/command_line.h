// The command line, read once into one record: the port switches, the host's options, the
// simulator's options, --dir, --measure, --check, the stream's --log and --publish; --help and
// --version, and the error for an
// option no one knows. Everything after the start takes what it needs from the record.
//
// Results: ReadCommandLine returns a COMMAND_LINE_ code, 0 when the program is to run.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host.h"

// Exit code of a command line that cannot be run (an unknown option, a missing value).
constexpr int EXIT_USAGE = 2;

struct ProgramOptions {
    uint16_t port;           // the last port switch's base address, 0 when none was given
    HostOptions host;        // --headless, --sim, --script FILE
    bool check;              // --check: the link check instead of a run
    bool reconnect;          // --reconnect: a lost link is brought back instead of ending the run
    double measure_seconds;  // --measure SECONDS, 0 without; the last one counts
    const char* work_dir;    // --dir DIR, nullptr without; the last one counts
    const char* server;      // --server [ADDR:]PORT, nullptr without; the last one counts
    const char* mask_path;   // --mask FILE, nullptr without; the last one counts
    const char* port_device; // --port DEVICE, nullptr without; the last one counts
    bool scan;               // --scan: look for the instrument on every serial device
    // The measurement stream (nullptr without; the last one counts): --log FILE,
    // --publish mqtt://HOST[:PORT]/TOPIC (checked here) and --publish-credentials FILE.
    const char* log_path;
    const char* publish_url;
    const char* publish_credentials;
    // The simulator's part of the line for its own reader: the program's name, then --sim and
    // each --sim-NAME option with its value, in their order.
    std::vector<char*> sim_args;
    // The words that are neither an option, nor an option's value, nor a port switch (/5, COM2):
    // the program ignores them and says so.
    std::vector<const char*> ignored;
};

enum : int {
    COMMAND_LINE_RUN = 0,      // the record is filled; the program is to run
    COMMAND_LINE_ANSWERED = 1, // --help (the usage on stdout) or --version: end with exit code 0
    COMMAND_LINE_BAD = 2,      // an unknown option or a wrong or missing value, the reason and a
                               // hint to --help on stderr: end with EXIT_USAGE
};

// Reads the whole command line, before anything is read or written. Options are the words that
// begin with "--", or with "-" and a letter; an option that takes a value takes the next word or
// the text after "=". Of a port switch ('/' and 1..4) only the first two characters count. The
// first --help, --version or error on the line decides. A simulator option (--sim-NAME) without
// --sim is an error with a hint to add --sim, and with --sim the simulator's hooks check their
// values. Returns a COMMAND_LINE_ code; the record is complete only for COMMAND_LINE_RUN.
int ReadCommandLine(int argc, char** argv, ProgramOptions* options);
