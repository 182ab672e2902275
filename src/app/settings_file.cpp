// The 24-byte ORVANTE.CFG file: the 17 fields little-endian in
// their own widths, then a 32-bit check value.
#include "app/settings_file.h"

#include <cstdio>

#include "platform/files.h"

namespace {

constexpr const char* CFG_NAME = "ORVANTE.CFG";

// A file whose port is none of the four is damaged as a whole (24 zero bytes, what a power cut
// often leaves, pass the check value); the other fields are brought into range one by one.
bool IsPort(uint16_t base) {
    return ComPortNumber(base) != 0;
}

bool cfg_follows_links = true;

} // namespace

void SetSettingsFileFollowsLinks(bool follow) {
    cfg_follows_links = follow;
}

void LoadSettings() {
    bool failed = true;
    // A file longer than 24 bytes is read for its first 24; the rest is ignored.
    uint8_t image[SETTINGS_FILE_SIZE];
    size_t got = 0;
    if (HostReadFileStart(CFG_NAME, image, SETTINGS_FILE_SIZE, &got, cfg_follows_links) ==
            HOST_INPUT_OK &&
        got == static_cast<size_t>(SETTINGS_FILE_SIZE)) {
        Settings read;
        uint32_t stored = 0;
        DecodeSettings(image, &read, &stored);
        if (stored == SettingsCheckValue(read) && IsPort(read.com_port_base)) {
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
    uint8_t image[SETTINGS_FILE_SIZE];
    EncodeSettings(settings, image);
    // Never written in place: the old file stays whole until the new one is complete on disk.
    return HostWriteFileAtomically(CFG_NAME, image, SETTINGS_FILE_SIZE, cfg_follows_links) == 0
               ? SETTINGS_FILE_OK
               : SETTINGS_FILE_NOT_WRITTEN;
}

void PrintSaveError() {
    std::printf("ERROR:Can't write ORVANTE.CFG file.\n\a\a\a");
    std::fflush(stdout);
}

void SaveSettings() {
    if (StoreSettings() != 0) PrintSaveError();
}
