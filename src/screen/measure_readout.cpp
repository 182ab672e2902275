// The measurement read-out in the right column: a caption and a value per figure, in the
// display's text style, each row erased by a bar and redrawn only when its text changed.
#include "screen/measure_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "dsp/fft.h"
#include "dsp/reference.h"
#include "dsp/window.h"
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

// The sine fit of the records shown, and who wants it.
struct FitState {
    unsigned wanted;
    SineFitAverage average;
};

FitState fit_state;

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

// A number with the given decimals, prefix and suffix, in at most seven characters: fewer
// decimals where the number needs the room, "-------" where even none fit or there is none.
void Fixed(char* out, double value, int decimals, const char* suffix, const char* prefix = "") {
    const int width = ROW_CHARS - (int)std::strlen(suffix) - (int)std::strlen(prefix);
    for (int d = decimals; d >= 0 && std::isfinite(value); d--) {
        const int n =
            std::snprintf(out, ROW_CHARS + 1, "%s%*.*f%s", prefix, width, d, value, suffix);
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
    const int16_t spectral =
        MeasureLevels(std::span<const int16_t>(spectrum.spectrum_level, lines), setup, out);
    const SineFit& fit = fit_state.average.fit;
    if (FitWanted() && fit_state.average.started && fit.status == FIT_OK) {
        const int line = std::clamp((int)std::lround(fit.line), 0, SPECTRUM_BINS - 1);
        const double norm_db =
            lines != 0 ? -(spectrum.level_correction[line] - spectrum.window_correction) / 10.0
                       : 0.0;
        return MeasureFromFit(fit, setup.full_scale_hz / SPECTRUM_BINS, norm_db, out);
    }
    if (spectral == MEASURE_OK && !SpectrumFiguresHold(*out, settings.window_type, (int)lines)) {
        ClearMeasurement(out, MEASURE_NOT_VALID);
    }
    return out->status;
}

void SetFitWanted(unsigned who, bool wanted) {
    fit_state.wanted = wanted ? fit_state.wanted | who : fit_state.wanted & ~who;
    if (fit_state.wanted == 0) fit_state.average.started = false;
}

bool FitWanted() {
    return fit_state.wanted != 0;
}

void FitShownRecord(const Spectrum& spectrum, const uint8_t* record, int16_t len, uint8_t mode,
                    uint8_t auto_avg, float gain) {
    if (!FitWanted() || record == nullptr || spectrum.spectrum_level == nullptr) return;
    // The guess: the highest line above line 0, which a tone next to DC keeps too.
    int peak = 1;
    for (int k = 2; k < SPECTRUM_BINS; k++)
        if (spectrum.spectrum_level[k] > spectrum.spectrum_level[peak]) peak = k;
    float samples[FIT_POINTS];
    for (int j = 0; j < FIT_POINTS; j++)
        samples[j] = static_cast<float>(static_cast<int8_t>(record[j])) * gain;
    SineFitFeed(&fit_state.average, std::span<const float>(samples, FIT_POINTS), len, mode,
                auto_avg, SineFitSetup{(double)peak, (double)SPECTRUM_BINS});
}

const char* MeasureStatusText(int16_t status) {
    switch (status) {
    case MEASURE_OK:
        return "ok";
    case MEASURE_SEVERAL_TONES:
        return "several tones";
    case MEASURE_TOO_NOISY:
        return "too noisy";
    case MEASURE_NOT_VALID:
        return "not valid here";
    default:
        return "no tone";
    }
}

const char* MeasureMethodText(int16_t method) {
    return method == MEASURE_BY_FIT ? "sine fit" : "spectrum";
}

bool MeasureReadoutShown() {
    return readout.shown;
}

void ResetMeasureReadout() {
    readout = ReadoutState{};
    SetFitWanted(FIT_WANTED_READOUT, false);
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
    SetFitWanted(FIT_WANTED_READOUT, true);
    DrawMeasureReadout(spectrum);
}

void DrawMeasureReadout(const Spectrum& spectrum) {
    if (!readout.shown) return;
    Measurement m;
    MeasureShownSpectrum(spectrum, &m);
    const bool figures = m.status == MEASURE_OK || m.status == MEASURE_TOO_NOISY;
    const SpanEntry& span = SelectedSpan();

    char caption[ROWS / 2][ROW_CHARS + 1] = {"", "", "THD   %", "THD+N %", "SINAD", "SNR", "ENOB"};
    char value[ROWS / 2][ROW_CHARS + 1] = {};
    // The first caption names the method: FIT (the sine fit) or FFT (the spectrum).
    std::snprintf(caption[0], ROW_CHARS + 1, "%s %s", m.method == MEASURE_BY_FIT ? "FIT" : "FFT",
                  span.multiplier == 'K' ? "KHz" : (span.multiplier == 'M' ? "MHz" : "Hz"));
    char unused[ROW_CHARS + 1];
    LevelTexts(0.0, caption[1], unused);
    if (figures) {
        const double f = m.fundamental_hz / MultiplierFactor(span.multiplier);
        Fixed(value[0], f, f < 10.0 ? 4 : (f < 100.0 ? 3 : 2), "");
        LevelTexts(m.fundamental_db, caption[1], value[1]);
        if (m.clipped) std::snprintf(value[1], ROW_CHARS + 1, "CLIPPED");
        if (std::isnan(m.thd_percent) && std::isfinite(m.thd_upper_percent))
            Fixed(value[2], m.thd_upper_percent, 3, "", "<");
        else
            Fixed(value[2], m.thd_percent, 3, "");
        Fixed(value[3], m.thd_n_percent, 3, "");
        Fixed(value[4], m.sinad_db, 1, "dB");
        Fixed(value[5], m.snr_db, 1, "dB");
        Fixed(value[6], m.enob_bits, 2, "bit");
    } else {
        const char* what = m.status == MEASURE_SEVERAL_TONES ? "2 TONES"
                           : m.status == MEASURE_NOT_VALID   ? "INVALID"
                                                             : "NO TONE";
        std::snprintf(value[0], ROW_CHARS + 1, "%s", what);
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
