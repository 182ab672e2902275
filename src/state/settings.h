// The settings record every layer reads, and the table that describes each of its fields once:
// its name, its place in ORVANTE.CFG, its range, its default and the names of its values. The
// file's image, the range check, the menus' and documents' value names and everything that
// reads or writes a setting by name (a control server, a measurement stream) go through the
// table. Reading and writing the file itself belongs to the start-up (app/settings_file.h).
//
// Results: the steps that can fail return an int from the SETTING_ codes below, 0 for success;
// a lookup returns nullptr (or -1 for a position) when it finds nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/com_ports.h"
#include "state/document_types.h"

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

// How many choices the fields that index a table have.
constexpr int REF_LEVEL_COUNT = 13;   // ref_level_index
constexpr int COUPLING_COUNT = 4;     // trigger_coupling
constexpr int AVERAGE_TYPE_COUNT = 4; // average_type
constexpr int WINDOW_COUNT = 8;       // window_type

// The names of the values of the fields that choose from a list, in value order: the menus'
// list items and the words of the header panel, the documents and the report.
extern const char* const window_names[WINDOW_COUNT];               // "Bartlett" ... "Rectangle"
extern const char* const average_type_names[AVERAGE_TYPE_COUNT];   // "None" ... "Pwr+Cpx"
extern const char* const coupling_names[COUPLING_COUNT];           // "DC" ... "Noise Rej"
extern const char* const document_type_names[DOCUMENT_TYPE_COUNT]; // "HPGL landscape" ...
extern const char* const enabled_names[2];                         // "DISABLED", "ENABLED"
extern const char* const cursor_mode_names[2];                     // "FREE", "ON PEAKS"
extern const char* const peak_order_names[2];                      // "MAGNITUDE", "FREQUENCY"

// ---- The field table --------------------------------------------------------------------

// The file ORVANTE.CFG: the 17 fields little-endian in their own widths at their offsets (a
// 20-byte image), then the 32-bit check value.
constexpr int SETTINGS_FIELD_COUNT = 17;
constexpr int SETTINGS_IMAGE_SIZE = 20;
constexpr int SETTINGS_FILE_SIZE = 24;

// One field of the record. A value is an int32_t whatever the field's own type. A field either
// takes every whole number from min to max, or (codes != nullptr) only the name_count codes
// listed, min and max being the smallest and largest of them. Names, when there are any, name
// the values in order: names[i] is the value codes[i], or min + i without codes.
struct SettingField {
    const char* name; // the record's field name, as documents, server and stream use it
    uint8_t offset;   // in ORVANTE.CFG
    uint8_t width;    // bytes in the file, 1 or 2
    bool is_signed;   // the field's own type is signed (the check value sign-extends anyway)
    int32_t min, max; // the range
    int32_t default_value;
    uint8_t name_count;       // how many values have names (0: a plain number)
    const char* const* names; // nullptr for a plain number
    const int16_t* codes;     // nullptr when the values are min, min + 1, ...
    int32_t (*get)(const Settings& s);
    void (*set)(Settings* s, int32_t value); // stores the value as it is, unchecked
};

// The fields in file order; the port is the first.
extern const SettingField setting_fields[SETTINGS_FIELD_COUNT];

enum : int {
    SETTING_OK = 0,
    SETTING_OUT_OF_RANGE = 1, // a value outside the field's range (or none of its codes)
    SETTING_BAD_VALUE = 2,    // text that is neither a number nor one of the field's names
    SETTING_UNKNOWN = 3,      // no field of that name
    SETTING_NO_ROOM = 4,      // the text of a value is longer than the space given for it
};

// The field of that name (exact, as in the table), nullptr when there is none.
const SettingField* FindSetting(const char* name);

// The field's value in s.
int32_t GetSetting(const Settings& s, const SettingField& field);
// Whether value is one the field may hold.
bool SettingInRange(const SettingField& field, int32_t value);
// Stores value in s. Returns SETTING_OK, or SETTING_OUT_OF_RANGE (s unchanged).
int SetSetting(Settings* s, const SettingField& field, int32_t value);
// Stores the value the text gives: one of the field's names (ASCII case ignored) or a whole
// number, decimal or 0x-hexadecimal, with an optional sign. Returns SETTING_OK,
// SETTING_BAD_VALUE or SETTING_OUT_OF_RANGE (s unchanged on failure).
int SetSettingText(Settings* s, const SettingField& field, const char* text);
// The same for the field of that name; SETTING_UNKNOWN when there is none.
int SetSettingByName(Settings* s, const char* name, const char* text);

// The position of value in the field's list of names (0 .. name_count - 1), -1 when the value
// has no name.
int SettingValuePosition(const SettingField& field, int32_t value);
// The name of value, nullptr when it has none.
const char* SettingValueName(const SettingField& field, int32_t value);
// Writes the value as text into out (n bytes): its name, or the number in decimal when it has
// none. Returns SETTING_OK, or SETTING_NO_ROOM (out then holds the text cut short).
int FormatSetting(const SettingField& field, int32_t value, char* out, size_t n);

// ---- Defaults, the range check and the file image ----------------------------------------

// The record every field of which is its default, with com_port_base = COM1_BASE.
extern const Settings default_settings;

// Sets every field to its default, with com_port_base = port.
void SetDefaultSettings(uint16_t port);

// Sets each field that holds a value outside its range back to its default, so that no table
// is indexed past its end. span_index is only bounded by the largest span table: the start-up
// fits it to the connected model. The port is left as it is.
void ResetOutOfRange(Settings* s);

// One step of the check value: value (sign-extended to 32 bits) XORed into acc, acc shifted left
// once, and, when bit 16 is then set, the upper half cleared and 0x1021 XORed in.
void ChecksumStep(uint32_t* acc, int16_t value);
// The check value over the 17 fields in file order, each as a signed 16-bit number (a one-byte
// field sign-extended from its byte).
uint32_t SettingsCheckValue(const Settings& s);
// The 24 bytes of ORVANTE.CFG for s.
void EncodeSettings(const Settings& s, uint8_t out[SETTINGS_FILE_SIZE]);
// The record the first 20 bytes of a file hold, unchecked, and the check value stored after
// them.
void DecodeSettings(const uint8_t in[SETTINGS_FILE_SIZE], Settings* s, uint32_t* stored_check);
