// The help box (F10 and ?): every key and button of the main screen and what it does, and how
// the menus and number boxes are worked.
#pragma once

// One row of the help: the key (or keys), the button's name as its picture shows it (empty for a
// key without a button), and what it does. A command added on a key of its own adds one row.
struct HelpRow {
    const char* keys;
    const char* button;
    const char* does;
};
extern const HelpRow help_rows[];
extern const int HELP_ROW_COUNT;

// The help's lines as the box shows them: the column heads, a line per row, then the notes.
// Writes at most max lines of at most 75 characters each into text (line i at text + 76 * i) and
// returns how many.
int HelpLines(char (*text)[76], int max);

// Shows the help box until Esc.
void ShowHelp();
