// A settings change sent to the instrument, with the record that completes it processed.
#pragma once

#include "dsp/spectrum.h"

// Sends the item's commands (SCOPE_ codes of link/dialogue.h) and resynchronises; the fifth
// record is processed into spectrum, starting a new average, and the next record is requested.
// After a failed resynchronisation the link is left lost for the main loop to see.
void ApplyScopeSettings(Spectrum* spectrum, int item);
