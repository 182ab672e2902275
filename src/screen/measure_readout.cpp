// The measurement read-out in the right column: a caption and a value per figure, in the
// display's text style, each row erased by a bar and redrawn only when its text changed.
#include "screen/measure_readout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "dsp/fft.h"
#include "dsp/reference.h"
#include "screen/analyser_display.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

constexpr int BACKGROUND = LIGHTGRAY;
constexpr int INK = BLACK;
constexpr int ROWS = 14;
constexpr int ROW_CHARS = 7; // the column's width: +520 to +575, short of the frame at +580
constexpr int LEFT = 520;    // as the THD and RIPPLE captions
// Text bottoms, relative to the graticule's origin: a caption and its value per figure, in the
// band from below the ripple value (-204) to above the TIME caption (-64).
constexpr int16_t ROW_DY[ROWS] = {-192, -184, -174, -166, -156, -148, -138,
                                  -130, -120, -112, -102, -94,  -84,  -76};
constexpr int16_t BAND_TOP = -199, BAND_BOTTOM = -76;

struct ReadoutState {
    bool shown;
    char text[ROWS][ROW_CHARS + 1]; // what each row shows, "" for nothing
};

ReadoutState readout;

// The row's text: erased and redrawn only when it changed.
void ShowRow(int row, const char* text) {
    char fitted[ROW_CHARS + 1];
    std::snprintf(fitted, sizeof fitted, "%.*s", ROW_CHARS, text); // cut to the row
    if (std::strcmp(fitted, readout.text[row]) == 0) return;
    const int y = grid_y0 + ROW_DY[row];
    bar(grid_x0 + LEFT, y - 7, grid_x0 + LEFT + 8 * ROW_CHARS - 1, y);
    if (fitted[0] != 0) {
        setcolor(INK);
        outtextxy(grid_x0 + LEFT, y, fitted);
    }
    std::memcpy(readout.text[row], fitted, sizeof fitted);
}

// A number with the given decimals and suffix, in at most seven characters: fewer decimals
// where the number needs the room, "-------" where even none fit.
void Fixed(char* out, double value, int decimals, const char* suffix) {
    for (int d = decimals; d >= 0; d--) {
        const int n = std::snprintf(out, ROW_CHARS + 1, "%*.*f%s",
                                    ROW_CHARS - (int)std::strlen(suffix), d, value, suffix);
        if (n <= ROW_CHARS) return;
    }
    std::snprintf(out, ROW_CHARS + 1, "-------");
}

// The level caption and value in the reference unit: volts (mV below 1 V) or dB.
void LevelTexts(double db, char* caption, char* value) {
    const double v = DbInReferenceUnit(db, SelectedRefLevel().volts_pp, settings.ref_unit);
    switch (settings.ref_unit) {
    case REF_UNIT_VPP:
    case REF_UNIT_VEFF:
        std::snprintf(caption, ROW_CHARS + 1, "A %s",
                      settings.ref_unit == REF_UNIT_VPP ? "p-p" : "eff");
        if (v < 0.99995)
            Fixed(value, v * 1000.0, 1, "mV");
        else
            Fixed(value, v, 3, "V");
        break;
    case REF_UNIT_DBU:
        std::snprintf(caption, ROW_CHARS + 1, "A dB\xE6");
        Fixed(value, v, 2, "");
        break;
    default:
        std::snprintf(caption, ROW_CHARS + 1, "A dBm");
        Fixed(value, v, 2, "");
        break;
    }
}

} // namespace

int16_t LevelAverageInForce() {
    if ((settings.average_type & AVERAGE_POWER) == 0) return 1;
    if (!settings.auto_average) return static_cast<int16_t>(settings.average_count);
    // Automatic averaging of both kinds averages levels only once the length reached 256.
    if (settings.average_type == AVERAGE_BOTH && loop.auto_length != 256) return 1;
    return loop.auto_length > 1 ? loop.auto_length : 1;
}

int16_t MeasureShownSpectrum(const Spectrum& spectrum, Measurement* out) {
    const MeasureSetup setup{settings.window_type, SpanTopHz(SelectedSpan()),
                             LevelAverageInForce()};
    const size_t lines = spectrum.spectrum_level != nullptr ? SPECTRUM_BINS : 0;
    return MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, lines), setup, out);
}

bool MeasureReadoutShown() {
    return readout.shown;
}

void ResetMeasureReadout() {
    readout = ReadoutState{};
}

void ToggleMeasureReadout(const Spectrum& spectrum) {
    if (readout.shown) {
        MouseCall(MOUSE_IRQ_OFF);
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        setfillstyle(SOLID_FILL, BACKGROUND);
        bar(grid_x0 + LEFT, grid_y0 + BAND_TOP, grid_x0 + LEFT + 8 * ROW_CHARS - 1,
            grid_y0 + BAND_BOTTOM);
        MouseCall(MOUSE_IRQ_ON);
        ResetMeasureReadout();
        return;
    }
    readout.shown = true;
    DrawMeasureReadout(spectrum);
}

void DrawMeasureReadout(const Spectrum& spectrum) {
    if (!readout.shown) return;
    Measurement m;
    MeasureShownSpectrum(spectrum, &m);
    const bool tone = m.status == MEASURE_OK;
    const SpanEntry& span = SelectedSpan();

    char caption[ROWS / 2][ROW_CHARS + 1] = {"", "", "THD   %", "THD+N %", "SINAD", "SNR", "ENOB"};
    char value[ROWS / 2][ROW_CHARS + 1] = {};
    std::snprintf(caption[0], ROW_CHARS + 1, "F0 %s",
                  span.multiplier == 'K' ? "KHz" : (span.multiplier == 'M' ? "MHz" : "Hz"));
    char unused[ROW_CHARS + 1];
    LevelTexts(0.0, caption[1], unused);
    if (tone) {
        const double f = m.fundamental_hz / MultiplierFactor(span.multiplier);
        Fixed(value[0], f, f < 10.0 ? 4 : (f < 100.0 ? 3 : 2), "");
        LevelTexts(m.fundamental_db, caption[1], value[1]);
        Fixed(value[2], m.thd_percent, 3, "");
        Fixed(value[3], m.thd_n_percent, 3, "");
        Fixed(value[4], m.sinad_db, 1, "dB");
        Fixed(value[5], m.snr_db, 1, "dB");
        Fixed(value[6], m.enob_bits, 2, "bit");
    } else {
        std::snprintf(value[0], ROW_CHARS + 1, "NO TONE");
    }

    MouseCall(MOUSE_IRQ_OFF);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setfillstyle(SOLID_FILL, BACKGROUND);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    for (int i = 0; i < ROWS / 2; i++) {
        ShowRow(2 * i, caption[i]);
        ShowRow(2 * i + 1, value[i]);
    }
    MouseCall(MOUSE_IRQ_ON);
}
