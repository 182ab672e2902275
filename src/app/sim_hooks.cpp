// The hooks of the built-in simulated instrument: none until the entry point sets them.
#include "app/sim_hooks.h"

SimHooks sim_hooks = {nullptr, nullptr, nullptr, nullptr, nullptr};
