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

// The numeric entries' ranges; the others follow their tables.
constexpr SettingRange RESOLUTION_RANGE = {1, 10};
constexpr SettingRange FLOOR_RANGE = {-100, 0};
constexpr SettingRange AVERAGE_COUNT_RANGE = {2, 256};
constexpr SettingRange TRIGGER_LEVEL_RANGE = {-100, 100};
// The floor is kept as floor + 100.
constexpr int FLOOR_OFFSET = 100;

uint8_t Bit(int value) {
    return value != 0 ? 1 : 0;
}

// The window is applied here, not in the instrument: the record already on its way is shown
// with the new window. Only when none is on its way (stopped) is one asked for; a second request
// would keep one more record in flight from then on.
void ChangeWindow(Spectrum* spectrum, int value) {
    settings.window_type = static_cast<uint8_t>(value);
    BuildWindow(spectrum, settings.window_type);
    DrawSpectrum(*spectrum, 0);
    ResetAverage();
    loop.skip_processing = true;
    if (!request_outstanding) RequestRecord();
}

} // namespace

SettingRange SettingLimits(int setting) {
    switch (setting) {
    case SETTING_SPAN:
        return {0, scope_driver.span_count > 0 ? scope_driver.span_count - 1 : 0};
    case SETTING_REF_LEVEL:
        return {0, REF_LEVEL_COUNT - 1};
    case SETTING_RESOLUTION:
        return RESOLUTION_RANGE;
    case SETTING_FLOOR:
        return FLOOR_RANGE;
    case SETTING_WINDOW:
        return {0, WINDOW_COUNT - 1};
    case SETTING_AVERAGE_TYPE:
        return {0, AVERAGE_TYPE_COUNT - 1};
    case SETTING_AVERAGE_COUNT:
        return AVERAGE_COUNT_RANGE;
    case SETTING_TRIGGER_LEVEL:
        return TRIGGER_LEVEL_RANGE;
    case SETTING_TRIGGER_COUPLING:
        return {0, COUPLING_COUNT - 1};
    case SETTING_REF_UNIT:
        return {ref_unit_codes[0], ref_unit_codes[REF_UNIT_COUNT - 1]};
    default:
        return {0, 1};
    }
}

int SettingValue(int setting) {
    switch (setting) {
    case SETTING_SPAN:
        return settings.span_index;
    case SETTING_REF_LEVEL:
        return settings.ref_level_index;
    case SETTING_RESOLUTION:
        return settings.db_per_div;
    case SETTING_FLOOR:
        return settings.floor_level - FLOOR_OFFSET;
    case SETTING_REF_UNIT:
        return settings.ref_unit;
    case SETTING_WINDOW:
        return settings.window_type;
    case SETTING_AVERAGE_TYPE:
        return settings.average_type;
    case SETTING_AVERAGE_AUTO:
        return settings.auto_average;
    case SETTING_AVERAGE_COUNT:
        return settings.average_count;
    case SETTING_THD:
        return settings.thd_enabled;
    case SETTING_CURSOR_ON_PEAKS:
        return settings.cursor_on_peaks;
    case SETTING_TRIGGER_LEVEL:
        return settings.trigger_level;
    case SETTING_TRIGGER_COUPLING:
        return settings.trigger_coupling;
    case SETTING_PEAKS:
        return settings.peaks_enabled;
    case SETTING_PEAKS_BY_FREQUENCY:
        return settings.peaks_by_frequency;
    case SETTING_MAX_HOLD:
        return CurrentTraceTools().max_on;
    case SETTING_MIN_HOLD:
        return CurrentTraceTools().min_on;
    case SETTING_REFERENCE_SHOWN:
        return CurrentTraceTools().reference_on;
    default:
        return 0;
    }
}

void ChangeSetting(Spectrum* spectrum, int setting, int value) {
    switch (setting) {
    case SETTING_SPAN:
        settings.span_index = static_cast<uint8_t>(value);
        ApplyScopeSettings(spectrum, SCOPE_HORIZONTAL);
        // The curve's bins follow the span.
        ApplyNormalisation(spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan()));
        DrawSpectrum(*spectrum, 0);
        CheckOverload();
        ResetAverage();
        loop.skip_processing = true;
        break;
    case SETTING_REF_LEVEL:
        settings.ref_level_index = static_cast<uint8_t>(value);
        ApplyScopeSettings(spectrum, SCOPE_VERTICAL);
        DrawSpectrum(*spectrum, 0);
        CheckOverload();
        ResetAverage();
        loop.skip_processing = true;
        break;
    case SETTING_RESOLUTION:
        settings.db_per_div = static_cast<uint8_t>(value);
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_FLOOR:
        settings.floor_level = static_cast<uint8_t>(value + FLOOR_OFFSET);
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_REF_UNIT:
        settings.ref_unit = static_cast<int16_t>(value);
        BuildReferenceTexts(settings.ref_unit);
        RemindTerminator(TERMINATOR_IN_MENU);
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_WINDOW:
        ChangeWindow(spectrum, value);
        break;
    case SETTING_AVERAGE_TYPE:
        settings.average_type = static_cast<uint8_t>(value);
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_AVERAGE_AUTO:
        settings.auto_average = Bit(value);
        ResetAverage();
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_AVERAGE_COUNT:
        settings.average_count = static_cast<uint16_t>(value);
        DrawSpectrum(*spectrum, 0);
        break;
    case SETTING_THD:
        settings.thd_enabled = Bit(value);
        break;
    case SETTING_CURSOR_ON_PEAKS:
        settings.cursor_on_peaks = Bit(value);
        break;
    case SETTING_TRIGGER_LEVEL:
        settings.trigger_level = static_cast<int8_t>(value);
        ApplyScopeSettings(spectrum, SCOPE_TRIGGER);
        loop.skip_processing = true;
        break;
    case SETTING_TRIGGER_COUPLING:
        settings.trigger_coupling = static_cast<uint8_t>(value);
        ApplyScopeSettings(spectrum, SCOPE_TRIGGER);
        loop.skip_processing = true;
        break;
    case SETTING_PEAKS:
        settings.peaks_enabled = Bit(value);
        break;
    case SETTING_PEAKS_BY_FREQUENCY:
        settings.peaks_by_frequency = Bit(value);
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
    default:
        break;
    }
}
