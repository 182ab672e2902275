// The reference units: the "0dB Ref. Unit" list's texts and the settings.ref_unit code of each.
#pragma once
#include <cstdint>

constexpr int REF_UNIT_COUNT = 9;

// The list's item texts (dBµ with the code-page-437 byte 0xE6) and the ref_unit code of each
// list position.
extern const char* const ref_unit_names[REF_UNIT_COUNT];
extern const int16_t ref_unit_codes[REF_UNIT_COUNT];
// The list position of a ref_unit code, or -1 for a code that is none of the list's.
int RefUnitPosition(int16_t code);
