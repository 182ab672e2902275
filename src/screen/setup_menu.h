// The setup menu (F5): weighting window, averaging, THD, cursor mode, trigger and the peaks
// detector, as a tree of option lists and numeric entries.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "state/settings.h"

// The item each menu opens at, for the whole run (not saved): normally the one chosen last.
struct SetupMenuState {
    int16_t setup_menu_item;
    int16_t average_menu_item;
    int16_t trigger_menu_item;
    int16_t peaks_menu_item;
};
const SetupMenuState& SetupMenuMemory();

// A state item's text: the buffer of 21 bytes holds up to 20 characters.
constexpr int MENU_ITEM_SIZE = 21;

// Back to the state of program start.
void ResetSetupMenus();

// F5. Returns to the main loop after a change or after Esc in the setup menu itself.
void SetupMenu(Spectrum* spectrum);

// The sub-menus: 0 when a setting was changed, negative when the user left with Esc.
int AverageMenu(Spectrum* spectrum);
int TriggerMenu(Spectrum* spectrum);
int PeaksMenu(Spectrum* spectrum);
