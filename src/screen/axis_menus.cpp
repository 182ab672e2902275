// The axis menus. Each choice changes the settings at once, tells the instrument what concerns
// it and redraws the spectrum display; nothing reaches ORVANTE.CFG before the normal end.
#include "screen/axis_menus.h"
#include "screen/level_checks.h"
#include "screen/scope_settings.h"
#include "screen/setting_change.h"

#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/reference.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "screen/analyser_display.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/event_code.h"
#include "ui/numeric_entry.h"

namespace {

// The module's state: what the menus remember, and the span list the model's labels fill.
AxisMenuState axis_menus = {0};
OptionListDef span_list = {MENU_CENTRE_X, MENU_CENTRE_Y, 0, "FREQUENCY SPAN", {}};

enum : int16_t {
    Y_ITEM_REF_LEVEL = 0,
    Y_ITEM_RESOLUTION = 1,
    Y_ITEM_FLOOR = 2,
    Y_ITEM_UNIT = 3,
};

const char* const RESOLUTION_TITLE = "Resolution [dB/DIV]";
const char* const FLOOR_TITLE = "Floor Level [dB]";

OptionListDef y_axis_list = {MENU_CENTRE_X,
                             MENU_CENTRE_Y,
                             4,
                             "Y-AXIS MENU",
                             {"0dB Ref. Level", RESOLUTION_TITLE, FLOOR_TITLE, "0dB Ref. Unit"}};

// The items are pointed at the reference texts each time before the list opens.
OptionListDef ref_level_list = {
    MENU_CENTRE_X, MENU_CENTRE_Y, REF_LEVEL_COUNT, "0dB Ref. Level", {}};

OptionListDef ref_unit_list = {MENU_CENTRE_X, MENU_CENTRE_Y, REF_UNIT_COUNT, "0dB Ref. Unit", {}};

// What a Y-axis item did: the menu closes, or opens again.
enum : int { Y_CLOSE = 0, Y_AGAIN = 1 };

int ChooseRefLevel(Spectrum* spectrum) {
    for (int i = 0; i < REF_LEVEL_COUNT; i++)
        ref_level_list.items[i] = RefLevelText(static_cast<unsigned>(i));
    int16_t chosen = OptionList(&ref_level_list, settings.ref_level_index);
    if (chosen < 0) return Y_AGAIN;
    ChangeSetting(spectrum, SETTING_REF_LEVEL, chosen);
    return Y_CLOSE;
}

int EnterLevel(Spectrum* spectrum, int8_t digits, int setting, const char* title) {
    return EnterSetting(spectrum, digits, setting, title) ? Y_CLOSE : Y_AGAIN;
}

int ChooseUnit(Spectrum* spectrum) {
    // A code that is none of the list's opens the list on Volts(p-p), the unit it is shown in.
    int position = RefUnitPosition(settings.ref_unit);
    int16_t chosen = OptionList(&ref_unit_list, static_cast<int16_t>(position < 0 ? 0 : position));
    if (chosen < 0) return Y_AGAIN;
    ChangeSetting(spectrum, SETTING_REF_UNIT, ref_unit_codes[chosen]);
    axis_menus.y_menu_item = Y_ITEM_REF_LEVEL;
    return Y_AGAIN;
}

} // namespace

bool EnterSetting(Spectrum* spectrum, int8_t digits, int setting, const char* title) {
    int32_t value = SettingValue(setting);
    const SettingRange range = SettingLimits(setting);
    if (NumericEntry(MENU_ENTRY_X, MENU_ENTRY_Y, digits, 0, range.lo, range.hi, &value, title) !=
        EventValue(EVENT_ENTER))
        return false;
    ChangeSetting(spectrum, setting, value);
    return true;
}

void SetSpanListCount(uint8_t count) {
    if (count > MAX_SPANS) count = MAX_SPANS;
    span_list.count = count;
    for (int i = 0; i < count; i++)
        span_list.items[i] = scope_driver.span_labels[i];
}

const AxisMenuState& AxisMenuMemory() {
    return axis_menus;
}

void ResetAxisMenus() {
    axis_menus.y_menu_item = 0;
}

void SpanMenu(Spectrum* spectrum) {
    const int count = span_list.count;
    // The list shows the spans in the driver file's order; span_index counts from its last line.
    int16_t position =
        OptionList(&span_list, static_cast<int16_t>(count - 1 - settings.span_index));
    if (position < 0) return;
    ChangeSetting(spectrum, SETTING_SPAN, count - 1 - position);
}

void YAxisMenu(Spectrum* spectrum) {
    for (int i = 0; i < REF_UNIT_COUNT; i++)
        ref_unit_list.items[i] = ref_unit_names[i];
    for (;;) {
        int16_t item = OptionList(&y_axis_list, axis_menus.y_menu_item);
        if (item < 0) return;
        axis_menus.y_menu_item = item;
        int next = Y_AGAIN;
        switch (item) {
        case Y_ITEM_REF_LEVEL:
            next = ChooseRefLevel(spectrum);
            break;
        case Y_ITEM_RESOLUTION:
            next = EnterLevel(spectrum, 2, SETTING_RESOLUTION, RESOLUTION_TITLE);
            break;
        case Y_ITEM_FLOOR:
            next = EnterLevel(spectrum, 3, SETTING_FLOOR, FLOOR_TITLE);
            break;
        case Y_ITEM_UNIT:
            next = ChooseUnit(spectrum);
            break;
        default:
            break;
        }
        if (next == Y_CLOSE) return;
    }
}
