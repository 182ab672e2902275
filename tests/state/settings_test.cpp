// The table of the settings' fields: the file image each field makes, the range check, the
// names, and reading and writing a field by name.
#include "state/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/golden_cfg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compares the raw bytes of the two records, so a difference in a field that the table failed to
// list would still show. Any padding in the record takes part in the comparison too.
bool Same(const Settings& a, const Settings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The encoder is handed just the record, so the check value that the tests later read out of this
// image is one that EncodeSettings put there itself.
Bytes Encoded(const Settings& s) {
    uint8_t image[SETTINGS_FILE_SIZE];
    EncodeSettings(s, image);
    return Bytes(image, image + SETTINGS_FILE_SIZE);
}

// DecodeSettings gets a bare pointer and no length, so the image passed here must be a whole file
// of SETTINGS_FILE_SIZE bytes. The check value stored in the file comes back through the second
// argument, for the caller to compare.
Settings Decoded(const Bytes& image, uint32_t* check) {
    Settings s{};
    DecodeSettings(image.data(), &s, check);
    return s;
}

// Every value worth storing in a field: its ends, its default and each of its codes.
std::vector<int32_t> ValuesOf(const SettingField& f) {
    // A default that equals an end, or a code that equals either, appears twice; that costs a
    // repeated round and changes no result.
    std::vector<int32_t> values = {f.min, f.max, f.default_value};
    // Fields without a code list have a null pointer here, so the test for null has to come before
    // the first use of codes[i].
    for (int i = 0; f.codes != nullptr && i < f.name_count; i++)
        values.push_back(f.codes[i]);
    return values;
}

TEST(SettingsTableTest, TheTwoKnownFilesAreWrittenAndReadByteForByte) {
    Settings minus50 = default_settings;
    minus50.trigger_level = -50;
    const struct {
        const char* what;
        Settings record;
        const Bytes& file;
    } cases[] = {
        {"defaults with COM1", default_settings, golden_cfg::kDefaultsCom1},
        {"trigger level -50", minus50, golden_cfg::kTriggerMinus50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing and reading are each held against fixed bytes. A round trip alone would still
        // pass if the encoder and the decoder shared the same mistake, such as two swapped fields.
        EXPECT_EQ(Encoded(c.record), c.file);
        uint32_t check = 0;
        EXPECT_TRUE(Same(Decoded(c.file, &check), c.record));
        EXPECT_EQ(check, SettingsCheckValue(c.record));
    }
}

// Each value of each field lands at the field's offset, little-endian in its width, leaves every
// other byte of the image as the defaults have it, and reads back as the same record.
TEST(SettingsTableTest, EveryFieldRoundTripsAtItsOffset) {
    // The image of the untouched defaults is the reference for the bytes that a change to one
    // field must leave alone.
    const Bytes base = Encoded(default_settings);
    for (const SettingField& f : setting_fields) {
        for (int32_t value : ValuesOf(f)) {
            SCOPED_TRACE(std::string(f.name) + " = " + std::to_string(value));
            Settings s = default_settings;
            // Stops the test on a refusal, since the image made below would then still hold the
            // default and the later failures would mislead.
            ASSERT_EQ(SetSetting(&s, f, value), SETTING_OK);
            const Bytes image = Encoded(s);
            // The cast gives the two's complement pattern, so negative values can be compared
            // bytewise: -50 becomes 0xFFCE, low byte 0xCE first and 0xFF after it. A one-byte
            // field uses just the low byte.
            const auto bits = static_cast<uint16_t>(value);
            EXPECT_EQ(image[f.offset], bits & 0xFF);
            if (f.width == 2) {
                EXPECT_EQ(image[f.offset + 1], bits >> 8);
            }
            // The loop ends at the image size and not at the file size, because the check value
            // outside the fields rightly changes along with the field.
            for (int at = 0; at < SETTINGS_IMAGE_SIZE; at++)
                if (at < f.offset || at >= f.offset + f.width) {
                    EXPECT_EQ(image[at], base[at]) << at;
                }
            uint32_t check = 0;
            const Settings back = Decoded(image, &check);
            EXPECT_TRUE(Same(back, s));
            // The signed value must return, not its bit pattern: a stored -100 has to read as -100
            // and not as 65436 or 156.
            EXPECT_EQ(GetSetting(back, f), value);
            EXPECT_EQ(check, SettingsCheckValue(s));
        }
    }
}

// The fields tile the 20-byte image in file order, and the widths are those of the record.
TEST(SettingsTableTest, FieldsFillTheImageInOrderWithoutGapOrOverlap) {
    int next = 0;
    for (const SettingField& f : setting_fields) {
        SCOPED_TRACE(f.name);
        // A gap makes the offset larger than the expected position, and an overlap or a field out
        // of order makes it smaller.
        EXPECT_EQ(f.offset, next);
        EXPECT_TRUE(f.width == 1 || f.width == 2);
        next = f.offset + f.width;
    }
    // Catches fields missing at the end of the table, which the comparisons inside the loop can't
    // notice.
    EXPECT_EQ(next, SETTINGS_IMAGE_SIZE);
}

// A byte of 128 or more counts as negative in the check value whatever the field's type: the
// span index 200 enters as -56 (the value worked out by hand from the step).
TEST(SettingsTableTest, CheckValueSignExtendsUnsignedBytes) {
    Settings s = default_settings;
    // Written straight into the record because SetSetting would refuse it: the range of this field
    // ends below 21.
    s.span_index = 200;
    EXPECT_EQ(SettingsCheckValue(s), 0x8D61u);
}

TEST(SettingsTableTest, NamesAreUniqueAndEachDefaultIsInRange) {
    std::set<std::string> fields;
    for (const SettingField& f : setting_fields) {
        SCOPED_TRACE(f.name);
        // The set reports false in second when the name is already there, which is how a duplicate
        // is found.
        EXPECT_TRUE(fields.insert(f.name).second);
        // Compares addresses, so the lookup must return the entry of the table itself and not a
        // copy. The range test below relies on this to recognise the first entry.
        EXPECT_EQ(FindSetting(f.name), &f);
        EXPECT_TRUE(SettingInRange(f, f.default_value));
        EXPECT_EQ(GetSetting(default_settings, f), f.default_value);
        // Text is matched ignoring case, so names must differ in more than case.
        std::set<std::string> values;
        for (int i = 0; f.names != nullptr && i < f.name_count; i++) {
            std::string lower = f.names[i];
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(values.insert(lower).second) << f.names[i];
        }
    }
    // A leading part of "window_type" must not match; the lookup takes whole names.
    EXPECT_EQ(FindSetting("window"), nullptr);
    EXPECT_EQ(FindSetting(""), nullptr);
    EXPECT_EQ(FindSetting(nullptr), nullptr);
}

TEST(SettingsTableTest, ValuesOutsideTheRangeAreRefusedAndLeaveTheRecord) {
    // Many rows sit one step past a limit. Others fall between permitted codes: ref_unit takes 2
    // and 50 but not 3. The count 65536 would be 0 after a cut to 16 bits, so the range check has
    // to see the full 32-bit value.
    const struct {
        const char* field;
        int32_t value;
    } cases[] = {
        {"com_port_base", 0},   {"com_port_base", 0x3F9},  {"com_port_base", 0x2F0},
        {"span_index", 21},     {"span_index", -1},        {"ref_level_index", 13},
        {"db_per_div", 0},      {"db_per_div", 11},        {"floor_level", 101},
        {"floor_level", -1},    {"document_type", 7},      {"trigger_level", -101},
        {"trigger_level", 101}, {"trigger_coupling", 4},   {"average_type", 4},
        {"average_count", 1},   {"average_count", 257},    {"average_count", 65536},
        {"auto_average", 2},    {"thd_enabled", 2},        {"cursor_on_peaks", 2},
        {"peaks_enabled", -1},  {"peaks_by_frequency", 2}, {"window_type", 8},
        {"ref_unit", 3},        {"ref_unit", 601},         {"ref_unit", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        const SettingField* f = FindSetting(c.field);
        // The pointer is dereferenced just below, so a misspelt field name must end the test here.
        ASSERT_NE(f, nullptr);
        Settings s = default_settings;
        EXPECT_FALSE(SettingInRange(*f, c.value));
        EXPECT_EQ(SetSetting(&s, *f, c.value), SETTING_OUT_OF_RANGE);
        EXPECT_TRUE(Same(s, default_settings));
        // ResetOutOfRange brings the field back to its default (the port it leaves alone).
        f->set(&s, c.value);
        // The bad value was stored through the field's own setter, which bypasses the range check
        // of SetSetting; otherwise there would be nothing to reset.
        ResetOutOfRange(&s);
        if (f != &setting_fields[0]) {
            EXPECT_TRUE(Same(s, default_settings));
        } else {
            // For the port the stored number has to survive as it is: 0x2F0 stays 0x2F0 and
            // doesn't turn into the default 0x3F8.
            EXPECT_EQ(GetSetting(s, *f), static_cast<uint16_t>(c.value));
        }
    }
}

TEST(SettingsTableTest, TextGivesANameOrANumber) {
    // Text that is neither a name nor a number gives SETTING_BAD_VALUE, while a well-formed number
    // that isn't permitted gives SETTING_OUT_OF_RANGE, even with too many digits for any integer
    // type. A leading zero doesn't mean octal: "012" is 12, not 10.
    const struct {
        const char* field;
        const char* text;
        int status;
        int32_t value; // the field's value after it (the default when refused)
    } cases[] = {
        {"window_type", "Hamming", SETTING_OK, 4},
        {"window_type", "RECTANGLE", SETTING_OK, 7},
        {"window_type", "7", SETTING_OK, 7},
        {"window_type", "Hann", SETTING_BAD_VALUE, 5},
        {"window_type", "Hanning ", SETTING_BAD_VALUE, 5},
        {"trigger_coupling", "hf reject", SETTING_OK, 1},
        {"ref_unit", "dBm(Z=600ohm)", SETTING_OK, 600},
        {"ref_unit", "dB\xE6", SETTING_OK, 2},
        {"ref_unit", "50", SETTING_OK, 50},
        {"ref_unit", "51", SETTING_OUT_OF_RANGE, 2},
        {"com_port_base", "com3", SETTING_OK, 0x3E8},
        {"com_port_base", "0x2F8", SETTING_OK, 0x2F8},
        {"com_port_base", "0x", SETTING_BAD_VALUE, 0x3F8},
        {"trigger_level", "-100", SETTING_OK, -100},
        {"trigger_level", "+7", SETTING_OK, 7},
        {"trigger_level", "-", SETTING_BAD_VALUE, 0},
        {"average_count", "256", SETTING_OK, 256},
        {"average_count", "012", SETTING_OK, 12},
        {"average_count", "1e2", SETTING_BAD_VALUE, 16},
        {"average_count", "", SETTING_BAD_VALUE, 16},
        {"average_count", "99999999999999999999", SETTING_OUT_OF_RANGE, 16},
        {"average_count", "-99999999999999999999", SETTING_OUT_OF_RANGE, 16},
        {"auto_average", "on", SETTING_OK, 1},
        {"peaks_by_frequency", "FREQUENCY", SETTING_OK, 1},
        {"cursor_on_peaks", "ON PEAKS", SETTING_OK, 1},
        {"document_type", "PNG full screen", SETTING_OK, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- \"" + c.text + "\"");
        Settings s = default_settings;
        EXPECT_EQ(SetSettingByName(&s, c.field, c.text), c.status);
        // Checked for refused text as well, so a failed call can't leave a half-parsed number
        // behind.
        EXPECT_EQ(GetSetting(s, *FindSetting(c.field)), c.value);
    }
    // One record serves both failing calls, and the final comparison shows that neither of them
    // touched it.
    Settings s = default_settings;
    EXPECT_EQ(SetSettingByName(&s, "no_such_setting", "1"), SETTING_UNKNOWN);
    EXPECT_EQ(SetSettingByName(&s, "db_per_div", nullptr), SETTING_BAD_VALUE);
    EXPECT_TRUE(Same(s, default_settings));
}

TEST(SettingsTableTest, ValuesAreWrittenAsTheirNamesOrAsNumbers) {
    const struct {
        const char* field;
        int32_t value;
        const char* text;
    } cases[] = {
        {"window_type", 5, "Hanning"},    {"average_type", 3, "Pwr+Cpx"},
        {"ref_unit", 75, "dBm(Z=75ohm)"}, {"com_port_base", 0x2E8, "COM4"},
        {"thd_enabled", 1, "ENABLED"},    {"trigger_level", -50, "-50"},
        {"average_count", 256, "256"},    {"ref_unit", 3, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingField& f = *FindSetting(c.field);
        // Room for the longest text in the table above, "dBm(Z=75ohm)", which takes 12 characters
        // and the terminator.
        char text[20];
        EXPECT_EQ(FormatSetting(f, c.value, text, sizeof text), SETTING_OK);
        EXPECT_STREQ(text, c.text);
        // What is written reads back as the same value.
        Settings s = default_settings;
        // Formatting doesn't check the range, so ref_unit 3 comes out as "3" although the field
        // can't hold it. Such a value has no way back and skips the read-back.
        if (SettingInRange(f, c.value)) {
            EXPECT_EQ(SetSettingText(&s, f, text), SETTING_OK);
            EXPECT_EQ(GetSetting(s, f), c.value);
        }
    }
    char small[4];
    // Four bytes hold three characters and the terminator. The call reports the lack of room yet
    // still leaves a terminated string, cut from "Hanning" to "Han".
    EXPECT_EQ(FormatSetting(*FindSetting("window_type"), 5, small, sizeof small), SETTING_NO_ROOM);
    EXPECT_STREQ(small, "Han");
}

} // namespace
