// Option lists: the modal 256 x 256 menu box with eight visible rows, a scroll bar, number
// buttons and Enter, Esc, page and cursor buttons.
#pragma once
#include <cstdint>

// The most items one list holds (the longest list of the program has 21).
constexpr int OPTION_LIST_MAX_ITEMS = 32;

struct OptionListDef {
    int16_t centre_x; // wanted centre of the box
    int16_t centre_y;
    uint8_t count;                            // number of items, 1 .. OPTION_LIST_MAX_ITEMS
    const char* title;                        // zero-terminated; up to 22 characters are shown
    const char* items[OPTION_LIST_MAX_ITEMS]; // in display order; up to 20 characters are shown
};

// Shows the list with item `selected` chosen (n or more means the last). Returns the chosen
// item's index on Enter or a number button, -1 on Esc (also for a list without items), -2 when
// there is no memory for the screen under the box (nothing drawn).
int16_t OptionList(const OptionListDef* def, int16_t selected);
