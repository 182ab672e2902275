// The setup menu tree. Every choice changes the settings at once; a trigger change goes to the
// instrument, a window change asks for a record to show it with. Nothing reaches ORVANTE.CFG
// before the normal end.
#include "screen/setup_menu.h"
#include "screen/level_checks.h"
#include "screen/scope_settings.h"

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

SetupMenuState setup_menus = {0, 0, 0, 0};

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
    settings.window_type = static_cast<uint8_t>(chosen);
    BuildWindow(spectrum, settings.window_type);
    DrawSpectrum(*spectrum, 0);
    ResetAverage();
    loop.skip_processing = true;
    // The window is applied here, not in the instrument: the record already on its way is shown
    // with the new window. Only when none is on its way (stopped) is one asked for; a second
    // request would keep one more record in flight from then on.
    if (!request_outstanding) RequestRecord();
    return true;
}

} // namespace

void ResetSetupMenus() {
    setup_menus = SetupMenuState{0, 0, 0, 0};
}

int AverageMenu(const Spectrum& spectrum) {
    for (;;) {
        int16_t item = OptionList(&average_list, setup_menus.average_menu_item);
        if (item < 0) return item;
        setup_menus.average_menu_item = item;
        switch (item) {
        case AVERAGE_TYPE: {
            int16_t chosen = OptionList(&average_type_list, settings.average_type);
            if (chosen < 0) break;
            settings.average_type = static_cast<uint8_t>(chosen);
            DrawSpectrum(spectrum, 0);
            return 0;
        }
        case AVERAGE_AUTO:
            settings.auto_average = settings.auto_average == 1 ? 0 : 1;
            ResetAverage();
            DrawSpectrum(spectrum, 0);
            return 0;
        case AVERAGE_COUNT: {
            int32_t value = settings.average_count;
            if (NumericEntry(MENU_ENTRY_X, MENU_ENTRY_Y, 3, 0, 2, 256, &value,
                             "NUMBER OF AVERAGES") != EventValue(EVENT_ENTER))
                break;
            settings.average_count = static_cast<uint16_t>(value);
            DrawSpectrum(spectrum, 0);
            return 0;
        }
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
            int32_t value = settings.trigger_level;
            if (NumericEntry(MENU_ENTRY_X, MENU_ENTRY_Y, 3, 0, -100, 100, &value,
                             TRIGGER_LEVEL_TITLE) != EventValue(EVENT_ENTER))
                continue;
            settings.trigger_level = static_cast<int8_t>(value);
            ApplyScopeSettings(spectrum, SCOPE_TRIGGER);
            loop.skip_processing = true;
            return 0;
        }
        if (item == TRIGGER_COUPLING) {
            int16_t chosen = OptionList(&coupling_list, settings.trigger_coupling);
            if (chosen < 0) continue;
            settings.trigger_coupling = static_cast<uint8_t>(chosen);
            BuildCouplingItem();
            ApplyScopeSettings(spectrum, SCOPE_TRIGGER);
            loop.skip_processing = true;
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
            settings.peaks_enabled = Toggled(settings.peaks_enabled);
            return 0;
        }
        if (item == PEAKS_ORDER) {
            settings.peaks_by_frequency = settings.peaks_by_frequency == 1 ? 0 : 1;
            DetectPeaks(spectrum, settings.peaks_enabled, settings.peaks_by_frequency);
            loop.cursor1_peak = 0;
            loop.cursor2_peak = 0;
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
            if (AverageMenu(*spectrum) == 0) return;
            break;
        case SETUP_THD:
            settings.thd_enabled = Toggled(settings.thd_enabled);
            return;
        case SETUP_CURSORS:
            settings.cursor_on_peaks = Toggled(settings.cursor_on_peaks);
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
