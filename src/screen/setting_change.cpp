// One setting changed as its menu changes it.
#include "screen/setting_change.h"

#include "dsp/fft.h"
#include "dsp/normalisation.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "screen/analyser_display.h"
#include "screen/level_checks.h"
#include "screen/scope_settings.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/ref_units.h"
#include "state/settings.h"

namespace {

// The field of the settings table behind each setting (nullptr for the trace tools, which are
// not saved), and what the value shown is more than the field holds (the floor is kept as
// floor + 100).
struct SettingPlace {
    const char* field;
    int shown_offset;
};
constexpr SettingPlace setting_places[SETTING_COUNT] = {
    {"span_index", 0},
    {"ref_level_index", 0},
    {"db_per_div", 0},
    {"floor_level", -100},
    {"ref_unit", 0},
    {"window_type", 0},
    {"average_type", 0},
    {"auto_average", 0},
    {"average_count", 0},
    {"thd_enabled", 0},
    {"cursor_on_peaks", 0},
    {"trigger_level", 0},
    {"trigger_coupling", 0},
    {"peaks_enabled", 0},
    {"peaks_by_frequency", 0},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
};

const SettingField* FieldOf(int setting) {
    if (setting < 0 || setting >= SETTING_COUNT || !setting_places[setting].field) return nullptr;
    return FindSetting(setting_places[setting].field);
}

// The window is applied here, not in the instrument: the record already on its way is shown
// with the new window. Only when none is on its way (stopped) is one asked for; a second request
// would keep one more record in flight from then on.
void ChangeWindow(Spectrum* spectrum) {
    BuildWindow(spectrum, settings.window_type);
    DrawSpectrum(*spectrum, 0);
    ResetAverage();
    loop.skip_processing = true;
    if (!request_outstanding) RequestRecord();
}

} // namespace

SettingRange SettingLimits(int setting) {
    // The span's range is the connected model's, not the largest table's.
    if (setting == SETTING_SPAN)
        return {0, scope_driver.span_count > 0 ? scope_driver.span_count - 1 : 0};
    const SettingField* field = FieldOf(setting);
    if (!field) return {0, 1};
    const int offset = setting_places[setting].shown_offset;
    return {int(field->min) + offset, int(field->max) + offset};
}

bool SettingAllowed(int setting, int value) {
    const SettingRange range = SettingLimits(setting);
    if (value < range.lo || value > range.hi) return false;
    const SettingField* field = FieldOf(setting);
    return !field || SettingInRange(*field, value - setting_places[setting].shown_offset);
}

int SettingValue(int setting) {
    switch (setting) {
    case SETTING_MAX_HOLD:
        return CurrentTraceTools().max_on;
    case SETTING_MIN_HOLD:
        return CurrentTraceTools().min_on;
    case SETTING_REFERENCE_SHOWN:
        return CurrentTraceTools().reference_on;
    default: {
        const SettingField* field = FieldOf(setting);
        return field ? int(GetSetting(settings, *field)) + setting_places[setting].shown_offset : 0;
    }
    }
}

void ChangeSetting(Spectrum* spectrum, int setting, int value) {
    // The value goes into the record through the table; then what the menu does after it.
    if (const SettingField* field = FieldOf(setting))
        SetSetting(&settings, *field, value - setting_places[setting].shown_offset);
    switch (setting) {
    case SETTING_SPAN:
        ApplyScopeSettings(spectrum, SCOPE_HORIZONTAL);
        // The curve's bins follow the span.
        ApplyNormalisation(spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan()));
        DrawSpectrum(*spectrum, 0);
        CheckOverload();
        ResetAverage();
        loop.skip_processing = true;
        break;
    case SETTING_REF_LEVEL:
        ApplyScopeSettings(spectrum, SCOPE_VERTICAL);
        DrawSpectrum(*spectrum, 0);
        CheckOverload();
        ResetAverage();
        loop.skip_processing = true;
        break;
    case SETTING_RESOLUTION:
    case SETTING_FLOOR:
    case SETTING_AVERAGE_TYPE:
    case SETTING_AVERAGE_COUNT:
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_REF_UNIT:
        BuildReferenceTexts(settings.ref_unit);
        RemindTerminator(TERMINATOR_IN_MENU);
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_WINDOW:
        ChangeWindow(spectrum);
        break;
    case SETTING_AVERAGE_AUTO:
        ResetAverage();
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_TRIGGER_LEVEL:
    case SETTING_TRIGGER_COUPLING:
        ApplyScopeSettings(spectrum, SCOPE_TRIGGER);
        loop.skip_processing = true;
        break;
    case SETTING_PEAKS_BY_FREQUENCY:
        DetectPeaks(spectrum, settings.peaks_enabled, settings.peaks_by_frequency);
        loop.cursor1_peak = 0;
        loop.cursor2_peak = 0;
        break;
    case SETTING_MAX_HOLD:
        SwitchMaxHold(value != 0);
        DrawSpectrum(*spectrum, 1);
        break;
    case SETTING_MIN_HOLD:
        SwitchMinHold(value != 0);
        DrawSpectrum(*spectrum, 1);
        break;
    case SETTING_REFERENCE_SHOWN:
        ShowReference(value != 0);
        DrawSpectrum(*spectrum, 1);
        break;
    default: // the switches the next record shows: THD, cursors on peaks, the peaks detector
        break;
    }
}
