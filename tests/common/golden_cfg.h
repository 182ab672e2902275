// ORVANTE.CFG as the program writes it, byte for byte, and what it prints about the file.
#pragma once

#include <cstdint>
#include <vector>

namespace golden_cfg {

// The defaults with COM1.
inline const std::vector<uint8_t> kDefaultsCom1 = {0xf8, 0x03, 0x00, 0x00, 0x0a, 0x00, 0x01, 0x00,
                                                   0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0x00, 0x05, 0x02, 0x00, 0xda, 0xd6, 0x00, 0x00};
// The defaults with COM1 and the trigger level at -50.
inline const std::vector<uint8_t> kTriggerMinus50 = {
    0xf8, 0x03, 0x00, 0x00, 0x0a, 0x00, 0x01, 0xce, 0x00, 0x00, 0x10, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x02, 0x00, 0x9c, 0x31, 0x00, 0x00};

// A file missing, short or changed.
inline const char* const kWarning =
    "WARNING!\nFile ORVANTE.CFG do not exist or corrupted.\nCOM1 set by default.\nUse /1,/2,/3 or "
    "/4 switches to select COM1,COM2,COM3 or COM4\n\a\a\a";
// A file that cannot be written.
inline const char* const kWriteError = "ERROR:Can't write ORVANTE.CFG file.\n\a\a\a";

} // namespace golden_cfg
