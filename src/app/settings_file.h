// The 24-byte ORVANTE.CFG file that keeps the settings record between runs.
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
// SaveSettings in two halves, for the normal end, whose error must come after the closing
// banner: the write alone (0, or -1 on failure), and the error message.
int StoreSettings();
void PrintSaveError();
