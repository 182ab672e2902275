// --scan: asks every serial device for the instrument, lists which answered and as what model,
// and, asked, remembers one of them for the COM port in PORTS.TXT.
#pragma once

#include "app/command_line.h"

// The whole scan, on the console; its exit code: 0 when an instrument answered, 1 otherwise.
int RunPortScan(const ProgramOptions& options);
