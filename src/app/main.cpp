// Entry point of the analyser.
#include "app/startup.h"
#include "sim/tekscope_sim.h"

int main(int argc, char** argv) {
    sim_hooks = SimHooks{SimStartForProgram, SimStop, SimOptionWidth,
                         [](std::FILE* out) { SimPrintOptions(out, true); },
                         [](int argc, char** argv) -> const char* {
                             // The parsed options are dropped when the lambda returns: this call
                             // only checks the arguments, giving nullptr when they parse and the
                             // simulator's error text when they do not.
                             SimOptions options;
                             return SimParseProgramArgs(argc, argv, &options) == 0 ? nullptr
                                                                                   : SimArgError();
                         }};
    return RunProgram(argc, argv);
}
