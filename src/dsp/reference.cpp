// Reference levels and units, the overload caution and the terminator reminders.
#include "dsp/reference.h"

#include <cmath>
#include <cstdio>

#include "app/settings.h"
#include "link/drivers.h"
// By design the reference texts draw on the toolkit: the caution and the terminator reminders are
// message boxes.
#include "ui/message_box.h"

const RefLevel ref_level_table[REF_LEVEL_COUNT] = {
    {0.04f, "5E-3"}, {0.08f, "1E-2"}, {0.16f, "2E-2"}, {0.4f, "5E-2"}, {0.8f, "1E-1"},
    {1.6f, "2E-1"},  {4.0f, "5E-1"},  {8.0f, "1E0"},   {16.0f, "2E0"}, {40.0f, "5E0"},
    {80.0f, "1E1"},  {160.0f, "2E1"}, {400.0f, "5E1"},
};

char ref_level_text[REF_LEVEL_COUNT][REF_TEXT_SIZE];

const char* const TERMINATOR_STARTUP_TEXT =
    "The selected unit require an adequate %iohm terminator at scope input!";
const char* const TERMINATOR_MENU_TEXT =
    "This unit require an adequate %iohm terminator at scope input!";
const char* const PRESS_ESC_TEXT = "Press Esc to continue.";
const char* const CAUTION_TEXT = "CAUTION! Signals above %.1fdB @ max frequency";
const char* const CAUTION_LINE2_TEXT = "may damage the oscilloscope!!! Press Esc to continue.";

void FormatReference(char* text, float v) {
    const int16_t unit = settings.ref_unit;
    const int pos = RefUnitPosition(unit);
    const double volts = v;
    if (unit == 2) {
        const double value = 20.0 * std::log10((volts / 2.0) / std::sqrt(2.0) / 0.000001);
        std::snprintf(text, REF_TEXT_SIZE, "%+6.1f%s", value, ref_unit_names[pos]);
    } else if (unit > 2 && pos >= 0) {
        const double value = 10.0 * std::log10(volts * volts / 8.0 / 0.001 / unit);
        std::snprintf(text, REF_TEXT_SIZE, "%+5.1f%s", value, ref_unit_names[pos]);
    } else {
        double value = unit == 1 ? volts / (2.0 * std::sqrt(2.0)) : volts;
        const char* name = unit == 1 ? "eff" : "p-p";
        const char* scale = "V";
        if (value < 1.0) {
            value *= 1000.0;
            scale = "mV";
        }
        std::snprintf(text, REF_TEXT_SIZE, "%5.1f%s(%s)", value, scale, name);
    }
}

void BuildReferenceTexts() {
    for (int i = 0; i < REF_LEVEL_COUNT; i++)
        FormatReference(ref_level_text[i], ref_level_table[i].volts_pp);
}

// The caution test in double precision; c is the margin in dB.
static bool Overload(double* c) {
    *c = 0.0;
    if (settings.span_index >= MAX_SPANS || settings.ref_level_index >= REF_LEVEL_COUNT)
        return false;
    const SpanEntry& span = scope_driver.spans[settings.span_index];
    float f = span.full_scale;
    if (span.multiplier == 'K')
        f = (float)((double)f * 1000.0);
    else if (span.multiplier == 'M')
        f = (float)((double)f * 1000000.0);
    const float half = (float)((double)ref_level_table[settings.ref_level_index].volts_pp / 2.0);
    float vmax = 212.132f;
    if (f > 100000.0f) {
        float d;
        if (f < 1000000.0f)
            d = (float)(((double)f / 100000.0 - 1.0) * 20.0 / 9.0);
        else
            d = (float)(((double)f / 1000000.0 - 1.0) * 20.0 / 9.0 + 20.0);
        vmax = (float)((double)vmax / std::pow(10.0, (double)d / 20.0));
        if (vmax < 13.0f) vmax = 13.0f;
    }
    *c = 20.0 * std::log10((double)vmax / (double)half);
    return vmax <= half;
}

bool OverloadDue(float* margin_db) {
    double c;
    const bool due = Overload(&c);
    if (margin_db != nullptr) *margin_db = (float)c;
    return due;
}

void CheckOverload() {
    double c;
    if (!Overload(&c)) return;
    char line[81];
    std::snprintf(line, sizeof line, CAUTION_TEXT, c);
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, line, CAUTION_LINE2_TEXT);
}

bool RemindTerminator(uint8_t where) {
    if (settings.ref_unit <= 2) return false;
    char line[88];
    if (where == TERMINATOR_AT_STARTUP)
        std::snprintf(line, 81, TERMINATOR_STARTUP_TEXT, (int)settings.ref_unit);
    else
        std::snprintf(line, sizeof line, TERMINATOR_MENU_TEXT, (int)settings.ref_unit);
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, line, PRESS_ESC_TEXT);
    return true;
}
