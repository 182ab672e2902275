// A run that answers with one result line (--measure): the console texts go to the standard
// error, so that the standard output holds the result alone.
#pragma once

// From here on what the program prints on the standard output goes to the standard error; the
// standard output is kept for HostPrintResult. Call it before anything is printed; a second call
// changes nothing.
void HostConsoleToStderr();

// Writes text and a line end to the standard output kept by HostConsoleToStderr (to the
// standard output itself without it). False when it could not be written whole, and the run's
// outputs count as failed.
bool HostPrintResult(const char* text);

// The descriptor HostPrintResult writes to: the standard output kept by HostConsoleToStderr, or
// the standard output itself.
int HostResultFd();

// An output the run was asked for (the result line, a script's screenshot or report) that could
// not be written: noted by its writer, so that the run's exit code can say so.
void HostNoteOutputFailed();
bool HostOutputFailed();
