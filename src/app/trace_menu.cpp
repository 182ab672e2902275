// The trace menu and the peak search. The traces themselves are kept by the trace tools and
// drawn by the display; this is where the user switches them, stores and loads the reference.
#include "app/trace_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/extra_documents.h"
#include "doc/reference_csv.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "platform/directories.h"
#include "screen/analyser_display.h"
#include "screen/analyst_readout.h"
#include "screen/axis_menus.h"
#include "screen/level_checks.h"
#include "state/choices.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/message_box.h"
#include "ui/option_list.h"

namespace {

// The module's state: the menu's item chosen last, selected when it opens.
struct TraceMenuState {
    int16_t item;
};
TraceMenuState trace_menu = {0};

enum : int16_t {
    ITEM_MAX_HOLD = 0,
    ITEM_MIN_HOLD = 1,
    ITEM_STORE = 2,
    ITEM_REFERENCE = 3,
    ITEM_LOAD = 4,
    ITEM_CLEAR = 5,
    ITEM_LOAD_MASK = 6,
    ITEM_MASK = 7,
};

char max_item[24];
char min_item[24];
char reference_item[24];
char mask_item[24];

OptionListDef trace_list = {MENU_CENTRE_X,
                            MENU_CENTRE_Y,
                            8,
                            "TRACE MENU",
                            {max_item, min_item, "Store reference", reference_item,
                             "Load reference", "Clear holds", "Load mask", mask_item}};

const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

void ShowError(const char* line1) {
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_ERROR, line1, PRESS_ESC_TEXT);
}

bool IsCsvName(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string ext = name.substr(name.size() - 4);
    return ext == ".CSV" || ext == ".csv";
}

// The CSV documents in DOC, newest first, every one of them.
std::vector<std::string> CsvDocuments() {
    std::vector<std::string> names;
    std::vector<std::pair<long long, std::string>> found;
    if (HostListFiles(DOC_DIR, &names) != 0) return {};
    for (const std::string& name : names)
        if (IsCsvName(name))
            found.emplace_back(HostFileChangeTime((std::string(DOC_DIR) + "/" + name).c_str()),
                               name);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    names.clear();
    for (const auto& f : found)
        names.push_back(f.second);
    return names;
}

// Lists the CSV files of DOC, newest first, under the title; the chosen one's path, or false
// when there is none (said with the error box) or the list was left. More files than a list
// holds come in pages, each but the last ending in an item that opens the next, older page.
bool ChooseCsv(const char* title, const char* none, std::string* path) {
    const std::vector<std::string> names = CsvDocuments();
    if (names.empty()) {
        ShowError(none);
        return false;
    }
    constexpr size_t PAGE = OPTION_LIST_MAX_ITEMS - 1; // one item for the next page
    const size_t pages =
        names.size() <= size_t{OPTION_LIST_MAX_ITEMS} ? 1 : (names.size() + PAGE - 1) / PAGE;
    for (size_t page = 0; page < pages; page++) {
        const size_t first = page * PAGE;
        const bool last = page + 1 == pages;
        const size_t count = last ? names.size() - first : PAGE;
        char paged_title[48];
        if (pages > 1)
            std::snprintf(paged_title, sizeof paged_title, "%.14s %d/%d", title,
                          static_cast<int>(page + 1), static_cast<int>(pages));
        OptionListDef list = {MENU_CENTRE_X,
                              MENU_CENTRE_Y,
                              static_cast<uint8_t>(count + (last ? 0 : 1)),
                              pages > 1 ? paged_title : title,
                              {}};
        for (size_t i = 0; i < count; i++)
            list.items[i] = names[first + i].c_str();
        if (!last) list.items[count] = "Older files ...";
        const int16_t chosen = OptionList(&list, 0);
        if (chosen < 0) return false;
        if (static_cast<size_t>(chosen) == count) continue; // the next page
        *path = std::string(DOC_DIR) + "/" + names[first + static_cast<size_t>(chosen)];
        return true;
    }
    return false;
}

void LoadReference() {
    std::string path;
    if (!ChooseCsv("LOAD REFERENCE", "No CSV spectrum document in DOC.", &path)) return;
    static ReferenceCsv read;
    const int16_t result = ReadReferenceCsv(path.c_str(), LineFrequencyHz(1), &read);
    char line[96];
    switch (result) {
    case REFERENCE_CSV_OK:
        StoreReference(read.level, read.volts_pp);
        return;
    case REFERENCE_CSV_OTHER_SPAN:
        std::snprintf(line, sizeof line, "ERROR: %s is of another span.", path.c_str());
        break;
    case REFERENCE_CSV_NOT_SPECTRUM:
        std::snprintf(line, sizeof line, "ERROR: %s is no spectrum document.", path.c_str());
        break;
    default:
        std::snprintf(line, sizeof line, "ERROR reading %s", path.c_str());
        break;
    }
    ShowError(line);
}

// Lists the CSV files of DOC and takes the chosen one as the limit mask; a file that is no mask
// is refused with its line named, and the mask in force (if any) stays.
void LoadMaskFromDoc() {
    std::string path;
    if (!ChooseCsv("LOAD MASK", "No CSV file in DOC.", &path)) return;
    char why[160];
    if (LoadMask(path.c_str(), why, sizeof why) == MASK_OK) return;
    std::printf("Mask not loaded: %s\n", why);
    std::fflush(stdout);
    char line[96];
    std::snprintf(line, sizeof line, "ERROR: %.88s", why);
    ShowError(line);
}

} // namespace

void TraceMenu(Spectrum* spectrum) {
    const TraceTools& t = CurrentTraceTools();
    std::snprintf(max_item, sizeof max_item, "Max hold %s", OnOff(t.max_on));
    std::snprintf(min_item, sizeof min_item, "Min hold %s", OnOff(t.min_on));
    std::snprintf(reference_item, sizeof reference_item, "Reference %s", OnOff(t.reference_on));
    std::snprintf(mask_item, sizeof mask_item, "Mask %s", OnOff(MaskOn()));
    const bool mask_was_on = MaskOn();
    const int16_t item = OptionList(&trace_list, trace_menu.item);
    if (item < 0) return;
    trace_menu.item = item;
    switch (item) {
    case ITEM_MAX_HOLD:
        SwitchMaxHold(!t.max_on);
        break;
    case ITEM_MIN_HOLD:
        SwitchMinHold(!t.min_on);
        break;
    case ITEM_STORE:
        StoreReference(spectrum->spectrum_level, SelectedRefLevel().volts_pp);
        break;
    case ITEM_REFERENCE:
        ShowReference(!t.reference_on);
        break;
    case ITEM_LOAD:
        LoadReference();
        break;
    case ITEM_CLEAR:
        ClearHolds();
        break;
    case ITEM_LOAD_MASK:
        LoadMaskFromDoc();
        break;
    case ITEM_MASK:
        if (!MaskLoaded())
            ShowError("No mask loaded: choose Load mask first.");
        else
            SwitchMask(!MaskOn());
        break;
    default:
        break;
    }
    // A mask switched off or replaced leaves its lines on the graticule: cleared, then redrawn.
    if (mask_was_on) {
        EraseMaskVerdict();
        ClearGraticule();
        DrawSpectrum(*spectrum, 0);
        return;
    }
    DrawSpectrum(*spectrum, 1);
}

void PeakSearch(Spectrum* spectrum) {
    // A search steps down from the peak it found last while the active cursor is still there;
    // a cursor moved or switched since starts it again at the highest.
    const int16_t line = loop.active_cursor ? loop.cursor2_line : loop.cursor1_line;
    if (line != CurrentTraceTools().search_bin) RestartPeakSearch();
    PeakEntry found;
    if (!NextSearchPeak(spectrum->spectrum_level, spectrum->peak_table, spectrum->peak_count,
                        settings.peaks_enabled != 0, &found))
        return;
    if (settings.cursor_on_peaks) {
        // The cursors sit on peak-table entries: the one at the line found, if there is one.
        uint8_t& peak = loop.active_cursor ? loop.cursor2_peak : loop.cursor1_peak;
        for (int i = 0; i < spectrum->peak_count && i < MAX_PEAKS; i++)
            if (spectrum->peak_table[i].bin == found.bin) peak = static_cast<uint8_t>(i);
        loop.cursor1_line = spectrum->peak_table[loop.cursor1_peak].bin;
        loop.cursor2_line = spectrum->peak_table[loop.cursor2_peak].bin;
        if (settings.thd_enabled && settings.peaks_enabled)
            MeasureThd(spectrum, loop.cursor1_peak, loop.cursor2_peak);
    } else {
        (loop.active_cursor ? loop.cursor2_line : loop.cursor1_line) = found.bin;
    }
    DrawSpectrum(*spectrum, 1);
}
