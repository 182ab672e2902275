// The persisted settings and the 24-byte ORVANTE.CFG file.
#pragma once
#include <cstdint>

#include "platform/com_ports.h"

struct Settings {
    uint16_t com_port_base;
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

// com_port_base is one of the base addresses of com_ports.h.

// The file: the 17 fields little-endian in their own widths, then the 32-bit check value.
constexpr int SETTINGS_FILE_SIZE = 24;
void EncodeSettings(const Settings& s, uint8_t out[SETTINGS_FILE_SIZE]);

// Sets every field to its default, with com_port_base = port.
void SetDefaultSettings(uint16_t port);
void LoadSettings();
// Writes ORVANTE.CFG and prints the error message when that fails.
void SaveSettings();
// SaveSettings in two halves, for the normal end, whose error must come after the closing
// banner: the write alone (0, or -1 on failure), and the error message.
int StoreSettings();
void PrintSaveError();
void ChecksumStep(uint32_t* acc, int16_t value);
