// The help box: a table of the main screen's keys and buttons, shown in a text box.
#include "screen/help_box.h"

#include <cstdio>

#include "ui/message_box.h"

const HelpRow help_rows[] = {
    {"F1", "STOP / START", "stop, or restart with a fresh average"},
    {"F2", "AVG RST", "start the average afresh"},
    {"F3", "X AXIS (Hz)", "frequency span menu"},
    {"F4", "Y AXIS (dB)", "reference level, resolution, floor, unit"},
    {"F5", "SETUP", "window, averaging, THD, cursors, trigger, peaks"},
    {"F6", "", "trace menu: holds, reference trace, limit mask"},
    {"F7", "", "peak search: highest peak, then each next lower"},
    {"F8", "HARDCOPY", "save the next document, or choose its type"},
    {"Up", "CURSOR SELECT", "make the other cursor the active one"},
    {"Left", "CURSOR LEFT", "move the active cursor left (held, faster)"},
    {"Right", "CURSOR RIGHT", "move the active cursor right (held, faster)"},
    {"Esc", "Esc", "end the program: Y ends it, N goes on"},
    {"F9", "", "measurement read-out on or off (THD, SINAD, ...)"},
    {"F12", "", "waterfall of the last 256 records on or off"},
    {"F10 ?", "", "this help"},
    {"F11", "", "the window on the whole screen, or back (window only)"},
    {"Click", "", "on the graticule: the active cursor to that line"},
};
const int HELP_ROW_COUNT = sizeof help_rows / sizeof help_rows[0];

namespace {

const char* const notes[] = {
    "",
    "Menus: Up, Down, PgUp, PgDn move; Enter or 1 to 8 choose; Esc goes back.",
    "Numbers: digits, + and -, Delete; Enter accepts, Esc keeps the old value.",
};
constexpr int NOTE_COUNT = sizeof notes / sizeof notes[0];

} // namespace

int HelpLines(char (*text)[76], int max) {
    int n = 0;
    auto add = [&](const char* a, const char* b, const char* c) {
        if (n < max) std::snprintf(text[n++], 76, "%-7s%-15s%s", a, b, c);
    };
    add("KEY", "BUTTON", "DOES");
    for (int i = 0; i < HELP_ROW_COUNT; ++i)
        add(help_rows[i].keys, help_rows[i].button, help_rows[i].does);
    for (int i = 0; i < NOTE_COUNT && n < max; ++i)
        std::snprintf(text[n++], 76, "%s", notes[i]);
    return n;
}

void ShowHelp() {
    char text[TEXT_BOX_MAX_LINES][76];
    const char* lines[TEXT_BOX_MAX_LINES];
    const int n = HelpLines(text, TEXT_BOX_MAX_LINES);
    for (int i = 0; i < n; ++i)
        lines[i] = text[i];
    ShowTextBox(BOX_CENTRE_X, BOX_CENTRE_Y, "KEYS AND BUTTONS", lines, n);
}
