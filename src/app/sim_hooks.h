// The hooks of the built-in simulated instrument.
//
// Results: the simulator's own (start: 0 started, 1 no --sim among its words, a negative
// SimStartStatus of the simulator on failure).
#pragma once
#include <cstddef>
#include <cstdio>

// The built-in simulated instrument behind --sim, set by the entry point when it is linked in.
// start parses the simulator's options (ProgramOptions::sim_args), starts the instrument on a fresh
// pseudo-terminal and gives its path: 0 started, 1 no --sim given, negative on failure.
// option_width tells how many arguments the simulator option at argv[i] takes (0 when it is
// none of its options); print_options lists them for --help; check_options reads their values
// and gives the reason when one is wrong (nullptr when all are right).
struct SimHooks {
    int (*start)(int argc, char** argv, char* device_path, size_t n);
    void (*stop)();
    int (*option_width)(int argc, char** argv, int i);
    void (*print_options)(std::FILE* out);
    const char* (*check_options)(int argc, char** argv);
};
extern SimHooks sim_hooks;
