// The settings record every layer reads, its defaults and the range of each field. The
// ORVANTE.CFG file that keeps it belongs to the start-up (app/settings_file.h).
#pragma once
#include <cstdint>

#include "platform/com_ports.h"

struct Settings {
    uint16_t com_port_base; // one of the base addresses of com_ports.h
    uint8_t span_index;
    uint8_t ref_level_index;
    uint8_t db_per_div;
    uint8_t floor_level;
    uint8_t document_type;
    int8_t trigger_level;
    uint8_t trigger_coupling;
    uint8_t average_type;
    uint16_t average_count;
    uint8_t auto_average;
    uint8_t thd_enabled;
    uint8_t cursor_on_peaks;
    uint8_t peaks_enabled;
    uint8_t peaks_by_frequency;
    uint8_t window_type;
    int16_t ref_unit;
};

extern Settings settings;

// How many choices the fields that index a table have (the tables are in state/choices.h,
// dsp/window.h, state/document_types.h and the menus).
constexpr int REF_LEVEL_COUNT = 13;   // ref_level_index
constexpr int COUPLING_COUNT = 4;     // trigger_coupling
constexpr int AVERAGE_TYPE_COUNT = 4; // average_type
constexpr int WINDOW_COUNT = 8;       // window_type

// The record every field of which is its default, with com_port_base = COM1_BASE.
extern const Settings default_settings;

// Sets every field to its default, with com_port_base = port.
void SetDefaultSettings(uint16_t port);

// Sets each field that holds a value no menu offers back to its default, so that no table is
// indexed past its end. span_index is only bounded by the largest span table: the start-up
// fits it to the connected model. The port is left as it is.
void ResetOutOfRange(Settings* s);
