// A change of one setting of the axis, setup or trace menus with everything the menu does after
// its choice: the instrument told, the record stream resynchronised, the average restarted, the
// display redrawn. The menus and the remote commands both change settings through it, so a
// change has one behaviour whoever asks for it. Nothing reaches ORVANTE.CFG before the end.
#pragma once

#include "dsp/spectrum.h"

// The settings, in their menus' order. A value is what the menu shows or picks: the span as
// span_index, the reference level as ref_level_index, the unit as its ref_unit code, the floor
// in dB (-100..0), a switch as 0 or 1, the others as the settings hold them.
enum : int {
    SETTING_SPAN = 0,
    SETTING_REF_LEVEL,
    SETTING_RESOLUTION,
    SETTING_FLOOR,
    SETTING_REF_UNIT,
    SETTING_WINDOW,
    SETTING_AVERAGE_TYPE,
    SETTING_AVERAGE_AUTO,
    SETTING_AVERAGE_COUNT,
    SETTING_THD,
    SETTING_CURSOR_ON_PEAKS,
    SETTING_TRIGGER_LEVEL,
    SETTING_TRIGGER_COUPLING,
    SETTING_PEAKS,
    SETTING_PEAKS_BY_FREQUENCY,
    SETTING_MAX_HOLD,
    SETTING_MIN_HOLD,
    SETTING_REFERENCE_SHOWN,
    SETTING_COUNT
};

// A setting's range, from the settings table (state/settings.h): its field's, the floor shifted
// to the dB shown, the span's the connected model's; 0..1 for the trace tools' switches.
struct SettingRange {
    int lo, hi;
};
SettingRange SettingLimits(int setting);
// Whether the setting may take the value: in its range and, for the unit, one of its codes.
bool SettingAllowed(int setting, int value);

// The setting's current value.
int SettingValue(int setting);

// Stores the value (the caller has checked it with SettingAllowed) and does what the menu
// does after the same choice, also when the value is the one already set (a span chosen again
// is sent again and resynchronises, as in the menu).
void ChangeSetting(Spectrum* spectrum, int setting, int value);
