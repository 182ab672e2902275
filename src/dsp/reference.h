// Reference levels in the chosen unit, and the overload test.
#pragma once
#include <cstdint>

#include "state/choices.h"
#include "state/ref_units.h"

constexpr int REF_TEXT_SIZE = 22; // 21 characters and the terminator

// Reference row `row` as text in the unit of the last BuildReferenceTexts; a row past the table
// reads its last row, as TableEntry does.
const char* RefLevelText(unsigned row);

// Writes the reference v (volts peak to peak) in ref_unit `unit` into text (REF_TEXT_SIZE bytes).
void FormatReference(char* text, float v, int16_t unit);
// A level db dB relative to the 0 dB reference of volts_pp (peak to peak) in the unit's own
// terms: volts peak to peak or effective, dBµ, or dBm into the unit's impedance (50 ohms for a
// code that names none).
double DbInReferenceUnit(double db, float volts_pp, int16_t unit);

// Rebuilds the 13 reference texts (the module's record) in ref_unit `unit`.
void BuildReferenceTexts(int16_t unit);

// The overload test for a span whose last line is at top_hz (SpanTopHz) and a 0 dB reference of
// volts_pp: true when the caution is due, with the margin c in dB (<= 0 then) in *margin_db
// (may be null).
bool OverloadDue(float top_hz, float volts_pp, double* margin_db);
