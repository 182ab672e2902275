// Reading a CSV spectrum document (FFT_nnnn.CSV) back as a reference trace.
//
// Results: ReadReferenceCsv returns an int16_t REFERENCE_CSV_ code, 0 for success, as the
// document writers' codes are.
#pragma once
#include <cstdint>

enum : int16_t {
    REFERENCE_CSV_OK = 0,
    REFERENCE_CSV_UNREADABLE = 1,   // missing, not a regular file, or too large
    REFERENCE_CSV_NOT_SPECTRUM = 2, // does not read as a spectrum document
    REFERENCE_CSV_OTHER_SPAN = 3,   // a spectrum document of another span
};

struct ReferenceCsv {
    int16_t level[512]; // tenths of a dB relative to the document's 0 dB reference
    float volts_pp;     // that reference, volts peak to peak
};

// The volts peak to peak of the 0 dB reference that makes a line of level db (relative to the
// reference) read value in the unit ref_unit (the third column of the document); 0 when the
// value cannot be such a level.
double ReferenceVoltsFromLevel(int16_t ref_unit, double db, double value);

// Reads the document at path, whose lines must be line_hz apart (the current span). The file is
// outside input: read through the host's input files, every line and number checked, nothing
// in *out trusted unless REFERENCE_CSV_OK is returned. Returns a REFERENCE_CSV_ code.
int16_t ReadReferenceCsv(const char* path, double line_hz, ReferenceCsv* out);
