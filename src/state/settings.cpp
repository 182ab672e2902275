// The settings record, the table of its fields and what the table drives: the defaults, the
// range check, reading and writing a field by name, and the image of ORVANTE.CFG.
#include "state/settings.h"

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "state/instrument.h"
#include "state/ref_units.h"

// A name's position is the window_type value, so the order has to stay; the default, 5, is
// "Hanning". SetSettingText also accepts these texts as input, so rewording one changes what it
// takes.
const char* const window_names[WINDOW_COUNT] = {
    "Bartlett", "Blackman", "Exponent", "Gaussian", "Hamming", "Hanning", "Papoulis", "Rectangle",
};
const char* const average_type_names[AVERAGE_TYPE_COUNT] = {"None", "Power", "Complex", "Pwr+Cpx"};
const char* const coupling_names[COUPLING_COUNT] = {"DC", "HF Reject", "LF Reject", "Noise Rej"};
const char* const document_type_names[DOCUMENT_TYPE_COUNT] = {
    "HPGL landscape",  "HPGL portrait", "PCX trace only",  "PCX head+trace",
    "PCX full screen", "CSV spectrum",  "PNG full screen",
};
const char* const enabled_names[2] = {"DISABLED", "ENABLED"};
const char* const cursor_mode_names[2] = {"FREE", "ON PEAKS"};
const char* const peak_order_names[2] = {"MAGNITUDE", "FREQUENCY"};

namespace {

const char* const switch_names[2] = {"OFF", "ON"};
const char* const com_port_names[COM_PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4"};
const int16_t com_port_codes[COM_PORT_COUNT] = {COM1_BASE, COM2_BASE, COM3_BASE, COM4_BASE};

template <auto M> using FieldType = std::remove_cvref_t<decltype(std::declval<Settings&>().*M)>;

template <auto M> constexpr int32_t GetField(const Settings& s) {
    return s.*M;
}
// The cast cuts a value that does not fit the member without any sign of it, which is why
// SetSetting checks the range before it gets here.
template <auto M> constexpr void SetField(Settings* s, int32_t value) {
    s->*M = static_cast<FieldType<M>>(value);
}

// A field whose width, signedness and accessors come from its member: a plain number, or one
// whose values have names (and codes, where the values are not min, min + 1, ...).
template <auto M>
constexpr SettingField Field(const char* name, uint8_t offset, int32_t min, int32_t max,
                             int32_t default_value) {
    return {name,    offset,  sizeof(FieldType<M>), std::is_signed_v<FieldType<M>>,
            min,     max,     default_value,        0,
            nullptr, nullptr, GetField<M>,          SetField<M>};
}
// Without codes, position i stands for the value min + i. The count comes from the array itself,
// so it follows the names.
template <auto M, size_t N>
constexpr SettingField Field(const char* name, uint8_t offset, int32_t min, int32_t max,
                             int32_t default_value, const char* const (&names)[N]) {
    SettingField f = Field<M>(name, offset, min, max, default_value);
    f.name_count = static_cast<uint8_t>(N);
    f.names = names;
    return f;
}
template <auto M, size_t N>
constexpr SettingField Field(const char* name, uint8_t offset, int32_t min, int32_t max,
                             int32_t default_value, const char* const (&names)[N],
                             const int16_t (&codes)[N]) {
    SettingField f = Field<M, N>(name, offset, min, max, default_value, names);
    f.codes = codes;
    return f;
}

} // namespace

// Order and offsets belong to the file format: the offset places a field's bytes, and the check
// value is taken in table order, so moving a row changes it for the same settings. The port has to
// stay first, because ResetOutOfRange skips row 0.
constexpr SettingField setting_fields[SETTINGS_FIELD_COUNT] = {
    Field<&Settings::com_port_base>("com_port_base", 0, COM4_BASE, COM1_BASE, COM1_BASE,
                                    com_port_names, com_port_codes),
    Field<&Settings::span_index>("span_index", 2, 0, MAX_SPANS - 1, 0),
    Field<&Settings::ref_level_index>("ref_level_index", 3, 0, REF_LEVEL_COUNT - 1, 0),
    Field<&Settings::db_per_div>("db_per_div", 4, 1, 10, 10),
    Field<&Settings::floor_level>("floor_level", 5, 0, 100, 0),
    Field<&Settings::document_type>("document_type", 6, 0, DOCUMENT_TYPE_COUNT - 1,
                                    DOC_HPGL_PORTRAIT, document_type_names),
    Field<&Settings::trigger_level>("trigger_level", 7, -100, 100, 0),
    Field<&Settings::trigger_coupling>("trigger_coupling", 8, 0, COUPLING_COUNT - 1, 0,
                                       coupling_names),
    Field<&Settings::average_type>("average_type", 9, 0, AVERAGE_TYPE_COUNT - 1, 0,
                                   average_type_names),
    Field<&Settings::average_count>("average_count", 10, 2, 256, 16),
    Field<&Settings::auto_average>("auto_average", 12, 0, 1, 0, switch_names),
    Field<&Settings::thd_enabled>("thd_enabled", 13, 0, 1, 0, enabled_names),
    Field<&Settings::cursor_on_peaks>("cursor_on_peaks", 14, 0, 1, 0, cursor_mode_names),
    Field<&Settings::peaks_enabled>("peaks_enabled", 15, 0, 1, 0, enabled_names),
    Field<&Settings::peaks_by_frequency>("peaks_by_frequency", 16, 0, 1, 0, peak_order_names),
    Field<&Settings::window_type>("window_type", 17, 0, WINDOW_COUNT - 1, 5, window_names),
    Field<&Settings::ref_unit>("ref_unit", 18, REF_UNIT_VPP, 600, REF_UNIT_DBU, ref_unit_names,
                               ref_unit_codes),
};

namespace {

// Evaluated at compile time through the rows' own setters. The record starts zeroed, so a member
// without a row would be 0.
constexpr Settings TableDefaults() {
    Settings s{};
    for (const SettingField& f : setting_fields)
        f.set(&s, f.default_value);
    return s;
}

} // namespace

constexpr Settings default_settings = TableDefaults();

// The record before the file is read: the defaults, no port chosen yet.
constinit Settings settings = [] {
    // With constinit this runs at compile time, so static initialisers in other files already find
    // the record filled.
    Settings s = default_settings;
    s.com_port_base = 0;
    return s;
}();

// ---- Reading and writing a field ----------------------------------------------------------

const SettingField* FindSetting(const char* name) {
    // strcmp needs a real string, so null counts as not found. Field names must match in case too,
    // unlike the value names in SetSettingText.
    if (name == nullptr) return nullptr;
    for (const SettingField& f : setting_fields)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

int32_t GetSetting(const Settings& s, const SettingField& field) {
    return field.get(s);
}

int SettingValuePosition(const SettingField& field, int32_t value) {
    if (field.names == nullptr) return -1;
    for (int i = 0; i < field.name_count; i++)
        if ((field.codes != nullptr ? field.codes[i] : field.min + i) == value) return i;
    return -1;
}

// With codes, a value between min and max can still be refused: ref_unit spans 0..600, but 3
// passes only if ref_unit_codes lists it.
bool SettingInRange(const SettingField& field, int32_t value) {
    if (field.codes != nullptr) return SettingValuePosition(field, value) >= 0;
    return value >= field.min && value <= field.max;
}

int SetSetting(Settings* s, const SettingField& field, int32_t value) {
    if (!SettingInRange(field, value)) return SETTING_OUT_OF_RANGE;
    field.set(s, value);
    return SETTING_OK;
}

namespace {

// Changes only A to Z, whatever the locale, so a byte such as the 0xE6 in dBµ is compared as it
// is.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // The loop stops at the end of the shorter text; both must have ended here, so "ON" does not
    // match "ON PEAKS".
    return *a == *b;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Above either base, so ParseWhole's single test refuses the character; a letter a to f in a
    // decimal number gives 10 to 15 and fails there too.
    return 99;
}

// A whole number: optional sign, then decimal digits or 0x and hexadecimal digits, nothing
// else. A number too large for any field is kept as one just past the 32-bit range.
bool ParseWhole(const char* text, int64_t* out) {
    constexpr int64_t TOO_LARGE = int64_t{1} << 32;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // Refuses an empty text, a lone sign and a bare "0x". A leading zero alone does not change the
    // base: "010" is 10, while "-0x10" is -16.
    if (*text == '\0') return false;
    int64_t value = 0;
    for (; *text != '\0'; text++) {
        const int digit = DigitValue(*text);
        if (digit >= base) return false;
        value = value * base + digit;
        // Clamping at each digit keeps a long number from overflowing: the largest intermediate
        // value is 2^32 * 16 + 15. Further digits cannot bring the value back below the limit.
        if (value > TOO_LARGE) value = TOO_LARGE;
    }
    *out = negative ? -value : value;
    return true;
}

} // namespace

int SetSettingText(Settings* s, const SettingField& field, const char* text) {
    if (text == nullptr) return SETTING_BAD_VALUE;
    // Names are tried before numbers, ignoring case: "on peaks" for cursor_on_peaks is position 1,
    // so 0 + 1 stores 1, as the text "1" would.
    for (int i = 0; field.names != nullptr && i < field.name_count; i++)
        if (SameName(field.names[i], text))
            return SetSetting(s, field, field.codes != nullptr ? field.codes[i] : field.min + i);
    int64_t value = 0;
    if (!ParseWhole(text, &value)) return SETTING_BAD_VALUE;
    // Tested while still 64 bits wide: 4294967296 cut to 32 bits would be 0, a value many fields
    // accept.
    if (value < INT32_MIN || value > INT32_MAX) return SETTING_OUT_OF_RANGE;
    return SetSetting(s, field, static_cast<int32_t>(value));
}

int SetSettingByName(Settings* s, const char* name, const char* text) {
    const SettingField* field = FindSetting(name);
    if (field == nullptr) return SETTING_UNKNOWN;
    return SetSettingText(s, *field, text);
}

const char* SettingValueName(const SettingField& field, int32_t value) {
    const int position = SettingValuePosition(field, value);
    return position >= 0 ? field.names[position] : nullptr;
}

int FormatSetting(const SettingField& field, int32_t value, char* out, size_t n) {
    const char* name = SettingValueName(field, value);
    const int length = name != nullptr ? std::snprintf(out, n, "%s", name)
                                       : std::snprintf(out, n, "%ld", static_cast<long>(value));
    // snprintf returns the length the whole text needs, without the terminator, so "FREE" needs n
    // of at least 5. After SETTING_NO_ROOM, out may hold a cut text.
    return length >= 0 && static_cast<size_t>(length) < n ? SETTING_OK : SETTING_NO_ROOM;
}

// ---- Defaults, the range check and the file image ----------------------------------------

void SetDefaultSettings(uint16_t port) {
    settings = default_settings;
    settings.com_port_base = port;
}

// Repairs field by field: an average_count of 300 goes back to 16, and the valid settings beside
// it are kept.
void ResetOutOfRange(Settings* s) {
    for (int i = 1; i < SETTINGS_FIELD_COUNT; i++) { // from 1: the port stays as it is
        const SettingField& f = setting_fields[i];
        if (!SettingInRange(f, f.get(*s))) f.set(s, f.default_value);
    }
}

// The value is sign-extended before the XOR, so a negative one reaches the upper half too. From 0,
// a value of 1 gives 2; -1 gives 0xFFFFFFFE, which is cut to 0xFFFE and XORed to 0xEFDF.
void ChecksumStep(uint32_t* acc, int16_t value) {
    *acc ^= static_cast<uint32_t>(static_cast<int32_t>(value));
    *acc <<= 1;
    // The upper bits are cut only when bit 16 is set, so a result can be wider than 16 bits:
    // 0x8000 with -1 gives 0xFFFEFFFE and stays so. EncodeSettings therefore stores four bytes.
    if (*acc & 0x10000u) {
        *acc &= 0xFFFFu;
        *acc ^= 0x1021u;
    }
}

namespace {

// The field as the file holds it, a signed 16-bit number: a one-byte field sign-extended from
// its byte, whatever the field's own type.
int16_t StoredValue(const Settings& s, const SettingField& f) {
    // A trigger_level of -100 has the bits 0xFF9C, keeps the byte 0x9C and becomes -100 again. An
    // unsigned byte of 156 also gives -100, so the check value does not depend on a field's
    // signedness.
    const auto bits = static_cast<uint16_t>(f.get(s));
    return f.width == 1 ? static_cast<int8_t>(static_cast<uint8_t>(bits))
                        : static_cast<int16_t>(bits);
}

} // namespace

uint32_t SettingsCheckValue(const Settings& s) {
    uint32_t acc = 0;
    for (const SettingField& f : setting_fields)
        ChecksumStep(&acc, StoredValue(s, f));
    return acc;
}

// Bytes go out low first whatever the machine: an average_count of 256 is stored as 0x00, 0x01. A
// byte that no field covers keeps what the caller had in it.
void EncodeSettings(const Settings& s, uint8_t out[SETTINGS_FILE_SIZE]) {
    for (const SettingField& f : setting_fields) {
        const auto bits = static_cast<uint16_t>(StoredValue(s, f));
        out[f.offset] = static_cast<uint8_t>(bits);
        if (f.width == 2) out[f.offset + 1] = static_cast<uint8_t>(bits >> 8);
    }
    const uint32_t check = SettingsCheckValue(s);
    for (int i = 0; i < 4; i++)
        out[SETTINGS_IMAGE_SIZE + i] = static_cast<uint8_t>(check >> (8 * i));
}

// Neither checks ranges nor compares the check value: the fields hold what the bytes say, ready
// for the caller to compare stored_check with SettingsCheckValue and to run ResetOutOfRange.
void DecodeSettings(const uint8_t in[SETTINGS_FILE_SIZE], Settings* s, uint32_t* stored_check) {
    for (const SettingField& f : setting_fields) {
        int32_t value = in[f.offset];
        if (f.width == 2) value |= in[f.offset + 1] << 8;
        if (f.is_signed)
            value = f.width == 1 ? static_cast<int8_t>(value) : static_cast<int16_t>(value);
        f.set(s, value);
    }
    *stored_check = 0;
    // The cast comes before the shift because a byte promoted to int and shifted by 24 could reach
    // the sign bit.
    for (int i = 0; i < 4; i++)
        *stored_check |= static_cast<uint32_t>(in[SETTINGS_IMAGE_SIZE + i]) << (8 * i);
}
