// The reference units.
#include "state/ref_units.h"

const char* const ref_unit_names[REF_UNIT_COUNT] = {
    "Volts(p-p)",   "Volts(eff)",   "dB\xE6",        "dBm(Z=4ohm)",   "dBm(Z=8ohm)",
    "dBm(Z=50ohm)", "dBm(Z=75ohm)", "dBm(Z=300ohm)", "dBm(Z=600ohm)",
};
const int16_t ref_unit_codes[REF_UNIT_COUNT] = {0, 1, 2, 4, 8, 50, 75, 300, 600};

int RefUnitPosition(int16_t code) {
    for (int i = 0; i < REF_UNIT_COUNT; i++)
        if (ref_unit_codes[i] == code) return i;
    return -1;
}
