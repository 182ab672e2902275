// File and console helpers of the host: what DOS answered through its file services.
#pragma once

// True when the file exists.
bool HostFileExists(const char* path);
// True when the file exists and may be written: the system grants write access and the file
// carries a write permission at all (a file made read-only stays so, whoever runs the program).
bool HostFileWritable(const char* path);
// Puts the finished file `from` in place of `to` in one step: its data reaches the disk first,
// then it is renamed over `to`. 0 on success, -1 on failure (`from` is then left as it was).
int HostReplaceFile(const char* from, const char* to);
// The path under which the program's own executable file can be read.
const char* HostExecutablePath();
// True when the standard output is a terminal (not a pipe or a file).
bool HostStdoutIsTerminal();
// Routes COM port com (1..4) to the device at path for the rest of the run (the simulated
// instrument's pseudo-terminal), as ORVANTE_COM1..ORVANTE_COM4 would.
void HostRouteComPort(int com, const char* path);
