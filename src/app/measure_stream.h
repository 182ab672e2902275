// The measurement stream: the report's JSON line of every processed record to the log of --log
// and to the broker of --publish, beside the analysis and never in its way.
#pragma once

#include "app/command_line.h"
#include "dsp/spectrum.h"

// Opens the log and starts the broker's client as the command line asks. Returns 0, or 1 after
// saying on stderr why the stream cannot start (a log that cannot be written, credentials that
// cannot be used, a broker client the library refuses). Call it before anything is printed:
// with --log - the console texts go to stderr from here on.
int StartMeasureStream(const ProgramOptions& options);

// Sends the report line of the record just processed; at once, whatever the readers do.
void StreamRecord(const Spectrum& spectrum);

// Ends both, saying what could not be delivered.
void StopMeasureStream();
