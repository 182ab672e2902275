// The overload caution and the terminator reminders, as message boxes.
#include "screen/level_checks.h"

#include <cstdio>

#include "dsp/reference.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/settings.h"
#include "ui/message_box.h"

const char* const TERMINATOR_STARTUP_TEXT =
    "The selected unit require an adequate %iohm terminator at scope input!";
const char* const TERMINATOR_MENU_TEXT =
    "This unit require an adequate %iohm terminator at scope input!";
const char* const PRESS_ESC_TEXT = "Press Esc to continue.";
const char* const CAUTION_TEXT = "CAUTION! Signals above %.1fdB @ max frequency";
const char* const CAUTION_LINE2_TEXT = "may damage the oscilloscope!!! Press Esc to continue.";

void CheckOverload() {
    double margin;
    if (!OverloadDue(SpanTopHz(SelectedSpan()), SelectedRefLevel().volts_pp, &margin)) return;
    char line[81];
    std::snprintf(line, sizeof line, CAUTION_TEXT, margin);
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, line, CAUTION_LINE2_TEXT);
}

bool RemindTerminator(uint8_t where) {
    if (settings.ref_unit <= 2) return false;
    char line[88];
    if (where == TERMINATOR_AT_STARTUP)
        std::snprintf(line, 81, TERMINATOR_STARTUP_TEXT, (int)settings.ref_unit);
    else
        std::snprintf(line, sizeof line, TERMINATOR_MENU_TEXT, (int)settings.ref_unit);
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, line, PRESS_ESC_TEXT);
    return true;
}
