// The settings record, its defaults and ranges.
#include "state/settings.h"

#include "state/document_types.h"
#include "state/instrument.h"
#include "state/ref_units.h"

// Holds the one settings record of the program and brings stored values back into range. The
// record starts from constant defaults, SetDefaultSettings replaces it whole, and ResetOutOfRange
// repairs a given record field by field, so one bad value does not discard the good ones beside
// it.
constexpr Settings default_settings = {
    COM1_BASE, 0, 0, 10, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 5, 2,
};

// The record before the file is read: the defaults, no port chosen yet.
constinit Settings settings = [] {
    // Built at compile time, so static initialisers elsewhere can read the record whatever order
    // they run in.
    Settings s = default_settings;
    s.com_port_base = 0;
    return s;
}();

void SetDefaultSettings(uint16_t port) {
    settings = default_settings;
    // Set after the copy, which would otherwise put COM1_BASE back.
    settings.com_port_base = port;
}

void ResetOutOfRange(Settings* s) {
    const Settings& d = default_settings;
    if (s->span_index >= MAX_SPANS) s->span_index = d.span_index;
    if (s->ref_level_index >= REF_LEVEL_COUNT) s->ref_level_index = d.ref_level_index;
    if (s->db_per_div < 1 || s->db_per_div > 10) s->db_per_div = d.db_per_div;
    if (s->floor_level > 100) s->floor_level = d.floor_level;
    if (s->document_type >= DOCUMENT_TYPE_COUNT) s->document_type = d.document_type;
    if (s->trigger_level < -100 || s->trigger_level > 100) s->trigger_level = d.trigger_level;
    if (s->trigger_coupling >= COUPLING_COUNT) s->trigger_coupling = d.trigger_coupling;
    if (s->average_type >= AVERAGE_TYPE_COUNT) s->average_type = d.average_type;
    // A stored 1 or 257 becomes 16, while 2 and 256 are kept.
    if (s->average_count < 2 || s->average_count > 256) s->average_count = d.average_count;
    if (s->auto_average > 1) s->auto_average = d.auto_average;
    if (s->thd_enabled > 1) s->thd_enabled = d.thd_enabled;
    if (s->cursor_on_peaks > 1) s->cursor_on_peaks = d.cursor_on_peaks;
    if (s->peaks_enabled > 1) s->peaks_enabled = d.peaks_enabled;
    if (s->peaks_by_frequency > 1) s->peaks_by_frequency = d.peaks_by_frequency;
    if (s->window_type >= WINDOW_COUNT) s->window_type = d.window_type;
    // ref_unit is looked up, not compared with a bound: a negative position means that it is not
    // among the known units.
    if (RefUnitPosition(s->ref_unit) < 0) s->ref_unit = d.ref_unit;
}
