// Entry point of the analyser.
#include "app/startup.h"
#include "tekscope_sim.h"

int main(int argc, char** argv) {
    sim_hooks = SimHooks{SimStartForProgram, SimStop, SimOptionWidth,
                         [](std::FILE* out) { SimPrintOptions(out, true); }};
    return RunProgram(argc, argv);
}
