// The tables the settings index that more than one layer reads, and the one rule for an index
// past a table's end: it reads the table's last entry. The settings file's range check keeps
// every index inside its table, so the rule only guards a record set by hand.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/settings.h"

template <typename T, size_t N> const T& TableEntry(const T (&table)[N], unsigned i) {
    return table[i < N ? i : N - 1];
}

struct RefLevel {
    float volts_pp;         // the 0 dB reference: eight divisions, volts peak to peak
    const char* vert_scale; // volts per division, as sent to the instrument
};

// The "0dB Ref. Level" rows, indexed by settings.ref_level_index.
extern const RefLevel ref_level_table[REF_LEVEL_COUNT];
// Trigger coupling keywords as sent, indexed by settings.trigger_coupling.
extern const char* const coupling_keywords[COUPLING_COUNT];

const RefLevel& SelectedRefLevel();
const char* SelectedCoupling();
