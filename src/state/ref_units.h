// The reference units: the "0dB Ref. Unit" list's texts and the settings.ref_unit code of each.
#pragma once
#include <cstdint>

constexpr int REF_UNIT_COUNT = 9;

// The settings.ref_unit codes of the volt units and dBµ; a dBm unit's code is its impedance.
enum : int16_t { REF_UNIT_VPP = 0, REF_UNIT_VEFF = 1, REF_UNIT_DBU = 2 };

// The list's item texts (dBµ with the code-page-437 byte 0xE6) and the ref_unit code of each
// list position.
extern const char* const ref_unit_names[REF_UNIT_COUNT];
extern const int16_t ref_unit_codes[REF_UNIT_COUNT];
// The list position of a ref_unit code, or -1 for a code that is none of the list's.
int RefUnitPosition(int16_t code);
