// The 24-byte ORVANTE.CFG file: the 17 fields little-endian in
// their own widths, then a 32-bit check value.
#include "app/settings_file.h"

#include <cstdio>

#include "platform/files.h"

namespace {

constexpr const char* CFG_NAME = "ORVANTE.CFG";
constexpr int FIELD_COUNT = 17;
constexpr int IMAGE_SIZE = 20;
constexpr int FILE_SIZE = SETTINGS_FILE_SIZE;

// Width in bytes of each field, in file order.
constexpr int field_width[FIELD_COUNT] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2};

// The fields in file order as signed 16-bit values: one-byte fields sign-extended from 8 bits.
void FieldValues(const Settings& s, int16_t v[FIELD_COUNT]) {
    v[0] = static_cast<int16_t>(s.com_port_base);
    v[1] = static_cast<int8_t>(s.span_index);
    v[2] = static_cast<int8_t>(s.ref_level_index);
    v[3] = static_cast<int8_t>(s.db_per_div);
    v[4] = static_cast<int8_t>(s.floor_level);
    v[5] = static_cast<int8_t>(s.document_type);
    v[6] = s.trigger_level;
    v[7] = static_cast<int8_t>(s.trigger_coupling);
    v[8] = static_cast<int8_t>(s.average_type);
    v[9] = static_cast<int16_t>(s.average_count);
    v[10] = static_cast<int8_t>(s.auto_average);
    v[11] = static_cast<int8_t>(s.thd_enabled);
    v[12] = static_cast<int8_t>(s.cursor_on_peaks);
    v[13] = static_cast<int8_t>(s.peaks_enabled);
    v[14] = static_cast<int8_t>(s.peaks_by_frequency);
    v[15] = static_cast<int8_t>(s.window_type);
    v[16] = s.ref_unit;
}

uint32_t Checksum(const Settings& s) {
    int16_t v[FIELD_COUNT];
    FieldValues(s, v);
    uint32_t acc = 0;
    for (int16_t value : v)
        ChecksumStep(&acc, value);
    return acc;
}

} // namespace

void EncodeSettings(const Settings& s, uint8_t out[SETTINGS_FILE_SIZE]) {
    int16_t v[FIELD_COUNT];
    FieldValues(s, v);
    int pos = 0;
    for (int i = 0; i < FIELD_COUNT; i++) {
        uint16_t u = static_cast<uint16_t>(v[i]);
        out[pos++] = static_cast<uint8_t>(u);
        if (field_width[i] == 2) out[pos++] = static_cast<uint8_t>(u >> 8);
    }
    uint32_t check = Checksum(s);
    for (int i = 0; i < 4; i++)
        out[IMAGE_SIZE + i] = static_cast<uint8_t>(check >> (8 * i));
}

namespace {

void Decode(const uint8_t in[IMAGE_SIZE], Settings* s) {
    auto word = [in](int at) { return static_cast<uint16_t>(in[at] | (in[at + 1] << 8)); };
    s->com_port_base = word(0);
    s->span_index = in[2];
    s->ref_level_index = in[3];
    s->db_per_div = in[4];
    s->floor_level = in[5];
    s->document_type = in[6];
    s->trigger_level = static_cast<int8_t>(in[7]);
    s->trigger_coupling = in[8];
    s->average_type = in[9];
    s->average_count = word(10);
    s->auto_average = in[12];
    s->thd_enabled = in[13];
    s->cursor_on_peaks = in[14];
    s->peaks_by_frequency = in[16];
    s->peaks_enabled = in[15];
    s->window_type = in[17];
    s->ref_unit = static_cast<int16_t>(word(18));
}

// A file whose port is none of the four is damaged as a whole (24 zero bytes, what a power cut
// often leaves, pass the check value); the other fields are brought into range one by one.
bool IsPort(uint16_t base) {
    return ComPortNumber(base) != 0;
}

bool cfg_follows_links = true;

} // namespace

void ChecksumStep(uint32_t* acc, int16_t value) {
    *acc ^= static_cast<uint32_t>(static_cast<int32_t>(value));
    *acc <<= 1;
    if (*acc & 0x10000u) {
        *acc &= 0xFFFFu;
        *acc ^= 0x1021u;
    }
}

void SetSettingsFileFollowsLinks(bool follow) {
    cfg_follows_links = follow;
}

void LoadSettings() {
    bool failed = true;
    // A file longer than 24 bytes is read for its first 24; the rest is ignored.
    uint8_t image[FILE_SIZE];
    size_t got = 0;
    if (HostReadFileStart(CFG_NAME, image, FILE_SIZE, &got, cfg_follows_links) == HOST_INPUT_OK &&
        got == static_cast<size_t>(FILE_SIZE)) {
        Settings read;
        Decode(image, &read);
        uint32_t stored = image[20] | (image[21] << 8) | (image[22] << 16) |
                          (static_cast<uint32_t>(image[23]) << 24);
        if (stored == Checksum(read) && IsPort(read.com_port_base)) {
            ResetOutOfRange(&read);
            settings = read;
            failed = false;
        }
    }
    if (failed) {
        std::printf("WARNING!\nFile ORVANTE.CFG do not exist or corrupted.\nCOM1 set by "
                    "default.\nUse /1,/2,/3 or /4 switches to select COM1,COM2,COM3 or COM4\n"
                    "\a\a\a");
        std::fflush(stdout);
        SetDefaultSettings(COM1_BASE);
    }
}

int StoreSettings() {
    uint8_t image[FILE_SIZE];
    EncodeSettings(settings, image);
    // Never written in place: the old file stays whole until the new one is complete on disk.
    return HostWriteFileAtomically(CFG_NAME, image, FILE_SIZE, cfg_follows_links) == 0 ? 0 : -1;
}

void PrintSaveError() {
    std::printf("ERROR:Can't write ORVANTE.CFG file.\n\a\a\a");
    std::fflush(stdout);
}

void SaveSettings() {
    if (StoreSettings() != 0) PrintSaveError();
}
