// The setup menu tree. Every choice changes the settings at once; a trigger change goes to the
// instrument, a window change asks for a record to show it with. Nothing reaches ORVANTE.CFG
// before the normal end.
#include "screen/setup_menu.h"
#include "screen/level_checks.h"
#include "screen/scope_settings.h"
#include "screen/setting_change.h"

#include <cstdio>

#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/peaks.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "screen/analyser_display.h"
#include "screen/axis_menus.h"
#include "state/choices.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/event_code.h"
#include "ui/numeric_entry.h"
#include "ui/option_list.h"

namespace {

// The module's state: the item each menu opens at.
SetupMenuState setup_menus = {0, 0, 0, 0};

} // namespace

const SetupMenuState& SetupMenuMemory() {
    return setup_menus;
}

namespace {

enum : int16_t {
    SETUP_WINDOWS = 0,
    SETUP_AVERAGE = 1,
    SETUP_THD = 2,
    SETUP_CURSORS = 3,
    SETUP_TRIGGER = 4,
    SETUP_PEAKS = 5,
};
enum : int16_t { AVERAGE_TYPE = 0, AVERAGE_AUTO = 1, AVERAGE_COUNT = 2 };
enum : int16_t { TRIGGER_LEVEL = 0, TRIGGER_COUPLING = 1 };
enum : int16_t { PEAKS_STATUS = 0, PEAKS_ORDER = 1 };

const char* const TRIGGER_LEVEL_TITLE = "Trigger Level [%]";

// The state items, built when their menu opens.
char thd_item[MENU_ITEM_SIZE];
char cursor_item[MENU_ITEM_SIZE];
char peaks_item[MENU_ITEM_SIZE];
char coupling_item[MENU_ITEM_SIZE];
char status_item[MENU_ITEM_SIZE];
char order_item[MENU_ITEM_SIZE];

OptionListDef setup_list = {
    MENU_CENTRE_X,
    MENU_CENTRE_Y,
    6,
    "SETUP MENU",
    {"Weighting windows", "Average menu", thd_item, cursor_item, "Trigger menu", peaks_item}};
OptionListDef window_list = {MENU_CENTRE_X, MENU_CENTRE_Y, WINDOW_COUNT, "WEIGHTING WINDOWS", {}};
OptionListDef average_list = {MENU_CENTRE_X,
                              MENU_CENTRE_Y,
                              3,
                              "AVERAGE MENU",
                              {"Average type", "Auto averaging", "Number of averages"}};
OptionListDef average_type_list = {
    MENU_CENTRE_X, MENU_CENTRE_Y, AVERAGE_TYPE_COUNT, "SPECTRUM AVERAGING", {}};
OptionListDef trigger_list = {
    MENU_CENTRE_X, MENU_CENTRE_Y, 2, "TRIGGER MENU", {TRIGGER_LEVEL_TITLE, coupling_item}};
OptionListDef coupling_list = {MENU_CENTRE_X, MENU_CENTRE_Y, COUPLING_COUNT, "TRIGGER TYPE", {}};
OptionListDef peaks_list = {
    MENU_CENTRE_X, MENU_CENTRE_Y, 2, "PEAKS DETECTOR MENU", {status_item, order_item}};

void BuildItem(char* item, const char* prefix, const char* state) {
    std::snprintf(item, MENU_ITEM_SIZE, "%s%s", prefix, state);
}

const char* Enabled(uint8_t on) {
    return TableEntry(enabled_names, on);
}

// 0 becomes 1, anything else 0.
uint8_t Toggled(uint8_t v) {
    return v == 0 ? 1 : 0;
}

void BuildCouplingItem() {
    BuildItem(coupling_item, "Coupling  ", TableEntry(coupling_names, settings.trigger_coupling));
}

// False when the user left the list with Esc.
bool ChooseWindow(Spectrum* spectrum) {
    int16_t chosen = OptionList(&window_list, settings.window_type);
    if (chosen < 0) return false;
    ChangeSetting(spectrum, SETTING_WINDOW, chosen);
    return true;
}

} // namespace

void ResetSetupMenus() {
    setup_menus = SetupMenuState{0, 0, 0, 0};
}

int AverageMenu(Spectrum* spectrum) {
    for (;;) {
        int16_t item = OptionList(&average_list, setup_menus.average_menu_item);
        if (item < 0) return item;
        setup_menus.average_menu_item = item;
        switch (item) {
        case AVERAGE_TYPE: {
            int16_t chosen = OptionList(&average_type_list, settings.average_type);
            if (chosen < 0) break;
            ChangeSetting(spectrum, SETTING_AVERAGE_TYPE, chosen);
            return 0;
        }
        case AVERAGE_AUTO:
            ChangeSetting(spectrum, SETTING_AVERAGE_AUTO, settings.auto_average == 1 ? 0 : 1);
            return 0;
        case AVERAGE_COUNT:
            if (!EnterSetting(spectrum, 3, SETTING_AVERAGE_COUNT, "NUMBER OF AVERAGES")) break;
            return 0;
        default:
            break;
        }
    }
}

int TriggerMenu(Spectrum* spectrum) {
    for (;;) {
        BuildCouplingItem();
        int16_t item = OptionList(&trigger_list, setup_menus.trigger_menu_item);
        if (item < 0) return item;
        setup_menus.trigger_menu_item = item;
        if (item == TRIGGER_LEVEL) {
            if (!EnterSetting(spectrum, 3, SETTING_TRIGGER_LEVEL, TRIGGER_LEVEL_TITLE)) continue;
            return 0;
        }
        if (item == TRIGGER_COUPLING) {
            int16_t chosen = OptionList(&coupling_list, settings.trigger_coupling);
            if (chosen < 0) continue;
            ChangeSetting(spectrum, SETTING_TRIGGER_COUPLING, chosen);
            BuildCouplingItem();
            setup_menus.trigger_menu_item = TRIGGER_LEVEL;
        }
    }
}

int PeaksMenu(Spectrum* spectrum) {
    for (;;) {
        BuildItem(status_item, "Status     ", Enabled(settings.peaks_enabled));
        // 1 shows FREQUENCY, any other value MAGNITUDE.
        BuildItem(order_item, "Ordered by ", peak_order_names[settings.peaks_by_frequency == 1]);
        int16_t item = OptionList(&peaks_list, setup_menus.peaks_menu_item);
        if (item < 0) return item;
        setup_menus.peaks_menu_item = item;
        if (item == PEAKS_STATUS) {
            ChangeSetting(spectrum, SETTING_PEAKS, Toggled(settings.peaks_enabled));
            return 0;
        }
        if (item == PEAKS_ORDER) {
            ChangeSetting(spectrum, SETTING_PEAKS_BY_FREQUENCY,
                          settings.peaks_by_frequency == 1 ? 0 : 1);
            return 0;
        }
    }
}

void SetupMenu(Spectrum* spectrum) {
    for (int i = 0; i < WINDOW_COUNT; i++)
        window_list.items[i] = window_names[i];
    for (int i = 0; i < AVERAGE_TYPE_COUNT; i++)
        average_type_list.items[i] = average_type_names[i];
    for (int i = 0; i < COUPLING_COUNT; i++)
        coupling_list.items[i] = coupling_names[i];
    BuildItem(thd_item, "THD comp.  ", Enabled(settings.thd_enabled));
    BuildItem(cursor_item, "Cursors    ", TableEntry(cursor_mode_names, settings.cursor_on_peaks));
    BuildItem(peaks_item, "Peaks det. ", Enabled(settings.peaks_enabled));
    for (;;) {
        int16_t item = OptionList(&setup_list, setup_menus.setup_menu_item);
        if (item < 0) return;
        setup_menus.setup_menu_item = item;
        switch (item) {
        case SETUP_WINDOWS:
            if (ChooseWindow(spectrum)) return;
            break;
        case SETUP_AVERAGE:
            if (AverageMenu(spectrum) == 0) return;
            break;
        case SETUP_THD:
            ChangeSetting(spectrum, SETTING_THD, Toggled(settings.thd_enabled));
            return;
        case SETUP_CURSORS:
            ChangeSetting(spectrum, SETTING_CURSOR_ON_PEAKS, Toggled(settings.cursor_on_peaks));
            return;
        case SETUP_TRIGGER:
            if (TriggerMenu(spectrum) == 0) return;
            break;
        case SETUP_PEAKS:
            if (PeaksMenu(spectrum) == 0) return;
            break;
        default:
            break;
        }
    }
}
