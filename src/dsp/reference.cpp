// Reference levels in the chosen unit, and the overload test.
#include "dsp/reference.h"

#include <cmath>
#include <cstdio>

namespace {

// The 13 reference rows as texts in the current unit.
char ref_level_text[REF_LEVEL_COUNT][REF_TEXT_SIZE];

} // namespace

const char* RefLevelText(unsigned row) {
    return TableEntry(ref_level_text, row);
}

void FormatReference(char* text, float v, int16_t unit) {
    const int pos = RefUnitPosition(unit);
    const double volts = v;
    // A sine's rms is its peak-to-peak value over 2 sqrt 2, taken here against 1 microvolt: 2 V
    // reads +117.0.
    if (unit == 2) {
        const double value = 20.0 * std::log10((volts / 2.0) / std::sqrt(2.0) / 0.000001);
        std::snprintf(text, REF_TEXT_SIZE, "%+6.1f%s", value, ref_unit_names[pos]);
    } else if (unit > 2 && pos >= 0) {
        // Here unit is itself the load in ohms, and volts squared over 8 is the sine's mean
        // square: 2 V into 50 ohms reads +10.0 against 1 mW.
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

double DbInReferenceUnit(double db, float volts_pp, int16_t unit) {
    const double vpp = volts_pp;
    if (unit == REF_UNIT_VPP) return vpp * std::pow(10.0, db / 20.0);
    if (unit == REF_UNIT_VEFF) return vpp / (2.0 * std::sqrt(2.0)) * std::pow(10.0, db / 20.0);
    if (unit == REF_UNIT_DBU) return 20.0 * std::log10(vpp / 2.0 / std::sqrt(2.0) / 1e-6) + db;
    // A unit of zero or below has no resistance to divide by, so 50 ohms stands in.
    const double ohms = unit > 0 ? unit : 50;
    return 10.0 * std::log10(vpp * vpp / 8.0 / 0.001 / ohms) + db;
}

// Must run again whenever the unit changes, since RefLevelText only hands out the stored rows.
void BuildReferenceTexts(int16_t unit) {
    for (int i = 0; i < REF_LEVEL_COUNT; i++)
        FormatReference(ref_level_text[i], ref_level_table[i].volts_pp, unit);
}

// The caution test in double precision.
bool OverloadDue(float top_hz, float volts_pp, double* margin_db) {
    const float f = top_hz;
    const float half = (float)((double)volts_pp / 2.0);
    float vmax = 212.132f;
    // The limit falls linearly in dB over each decade: 0 to 20 dB up to 1 MHz, then on from 20, so
    // both pieces meet. At 550 kHz d is 10 dB and vmax about 67 V.
    if (f > 100000.0f) {
        float d;
        if (f < 1000000.0f)
            d = (float)(((double)f / 100000.0 - 1.0) * 20.0 / 9.0);
        else
            d = (float)(((double)f / 1000000.0 - 1.0) * 20.0 / 9.0 + 20.0);
        vmax = (float)((double)vmax / std::pow(10.0, (double)d / 20.0));
        if (vmax < 13.0f) vmax = 13.0f;
    }
    // The margin is zero exactly at the limit, which already counts as overload, and negative
    // beyond it.
    if (margin_db != nullptr) *margin_db = 20.0 * std::log10((double)vmax / (double)half);
    return vmax <= half;
}
