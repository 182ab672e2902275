// The axis menus: the frequency span menu (F3) and the Y-axis menu (F4) with the reference
// level, the resolution, the floor and the reference unit.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "ui/option_list.h"

// The centre of every menu box and the corner of every numeric entry of the menus.
constexpr int16_t MENU_CENTRE_X = 320;
constexpr int16_t MENU_CENTRE_Y = 253;
constexpr int16_t MENU_ENTRY_X = 224;
constexpr int16_t MENU_ENTRY_Y = 142;

// What the axis menus remember between openings for the whole run (not saved).
struct AxisMenuState {
    int16_t y_menu_item; // Y-axis menu item selected at its opening: the last chosen, 0 after a
                         // unit change
};
const AxisMenuState& AxisMenuMemory();

// Points the frequency span list at the model's labels (in the order of its driver file) and
// sets its item count (at start-up, once the model is known).
void SetSpanListCount(uint8_t count);

// The numeric entry of a setting (SETTING_ of screen/setting_change.h) within its range, with
// that many digits; the change is made as ChangeSetting makes it. False after Esc.
bool EnterSetting(Spectrum* spectrum, int8_t digits, int setting, const char* title);

// Back to the state of program start (the memories of the last selections).
void ResetAxisMenus();

// F3: picks one of the model's spans; the instrument gets the new time base and the stream is
// resynchronised, the display is redrawn and the average restarts.
void SpanMenu(Spectrum* spectrum);

// F4: the 0 dB reference level, the resolution, the floor and the unit of the reference.
void YAxisMenu(Spectrum* spectrum);
