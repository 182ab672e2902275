// The 24-byte ORVANTE.CFG file that keeps the settings record between runs.
//
// Results: StoreSettings returns a SETTINGS_FILE_ code, 0 for success; LoadSettings and
// SaveSettings report on the console and return nothing.
#pragma once
#include <cstdint>

#include "state/settings.h"

// The file's bytes are those of EncodeSettings (state/settings.h).

void LoadSettings();
// Whether ORVANTE.CFG may be read and written through a symbolic link (it may, unless the
// working directory is one where others could have planted the link).
void SetSettingsFileFollowsLinks(bool follow);
// Writes ORVANTE.CFG and prints the error message when that fails.
void SaveSettings();
enum : int {
    SETTINGS_FILE_OK = 0,
    SETTINGS_FILE_NOT_WRITTEN = 1, // the old file, if any, is left whole
};

// SaveSettings in two halves, for the normal end, whose error must come after the closing
// banner: the write alone, and the error message. Returns SETTINGS_FILE_OK or
// SETTINGS_FILE_NOT_WRITTEN.
int StoreSettings();
void PrintSaveError();
