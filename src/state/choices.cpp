// The tables the settings index.
#include "state/choices.h"

const RefLevel ref_level_table[REF_LEVEL_COUNT] = {
    {0.04f, "5E-3"}, {0.08f, "1E-2"}, {0.16f, "2E-2"}, {0.4f, "5E-2"}, {0.8f, "1E-1"},
    {1.6f, "2E-1"},  {4.0f, "5E-1"},  {8.0f, "1E0"},   {16.0f, "2E0"}, {40.0f, "5E0"},
    {80.0f, "1E1"},  {160.0f, "2E1"}, {400.0f, "5E1"},
};

const char* const coupling_keywords[COUPLING_COUNT] = {"DC", "HFREJ", "LFREJ", "NOISEREJ"};

const RefLevel& SelectedRefLevel() {
    return TableEntry(ref_level_table, settings.ref_level_index);
}

const char* SelectedCoupling() {
    return TableEntry(coupling_keywords, settings.trigger_coupling);
}
