// The scope description files: DRIVERS.LST and one driver file per model, read into
// scope_driver (state/instrument.h).
#pragma once
#include <cstdint>

#include "state/instrument.h"

// The identification query kept while identifying (escapes applied).
extern char scope_id_req[21];

// Error bits of the description-file reader; the start-up error set keeps them as they are.
enum : int {
    DRIVERS_NO_LIST = 0x04,    // DRIVERS.LST cannot be opened
    DRIVERS_BAD_LIST = 0x08,   // DRIVERS.LST lacks Scope_Id_Req or EOM
    DRIVERS_BAD_DRIVER = 0x10, // the driver file lacks a key or holds a value it must refuse
    DRIVERS_NO_DRIVER = 0x40,  // the driver file cannot be opened
};

// Opens DRIVERS.LST and reads the identification query and EOM: 0, DRIVERS_NO_LIST or
// DRIVERS_BAD_LIST.
int ReadDriverList();
bool FindDriverLine(const char* answer, char* file_name /* 13 bytes */);
// Reads the driver file into scope_driver: 0, DRIVERS_NO_DRIVER or DRIVERS_BAD_DRIVER.
int LoadDriverFile(const char* file_name);
// Closes DRIVERS.LST when it is still open.
void CloseDriverList();
// True when the last DRIVERS_NO_LIST or DRIVERS_NO_DRIVER came from a file that is there but
// larger than any description file can be (HOST_INPUT_LIMIT bytes).
bool DescriptionFileTooLarge();

// Checks of the texts used as printf formats, run by LoadDriverFile (and the frequency one by
// the display before it uses a span's format); nullptr when the format is safe, else why not.
// A trigger format holds exactly one floating-point conversion followed by exactly one %s (%%
// anywhere), and its text for any trigger value from -200 to 200 V with the longest coupling
// keyword fits in TRIGGER_COMMAND_MAX characters. A frequency format is one floating-point
// conversion (flags, width, precision, f e g E G) and nothing else, and prints any frequency in
// at most FREQUENCY_TEXT_MAX characters.
constexpr int TRIGGER_COMMAND_MAX = 79;
constexpr int FREQUENCY_TEXT_MAX = 24;
const char* CheckTriggerFormat(const char* format);
const char* CheckFrequencyFormat(const char* format);
