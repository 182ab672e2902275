// The limit mask on the screen and the noise read-out.
#include "screen/analyst_readout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/fft.h"
#include "dsp/reference.h"
#include "platform/files.h"
#include "screen/analyser_display.h"
#include "screen/measure_readout.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/graphics.h"
#include "ui/mouse.h"
#include "ui/screen_note.h"

namespace {

constexpr int BACKGROUND = LIGHTGRAY;
constexpr int INK = BLACK;
constexpr int MASK_COLOUR = LIGHTMAGENTA;
// The band under the graticule: the noise line above, the verdict below on its left.
constexpr int BAND_LEFT = 56;
// Text is erased as the eight rows bottom - 7 to bottom, so this line covers rows 418 to 425 and
// the verdict 426 to 433. The two touch without overlapping, and either can be redrawn without
// cutting into the other.
constexpr int NOISE_BOTTOM = 425;
constexpr int NOISE_RIGHT = 408;
constexpr int VERDICT_BOTTOM = 433;
constexpr int VERDICT_RIGHT = 236; // the waterfall's legend takes the rest of the line

// The module's only lasting state. LoadMask fills the mask, JudgeShownLevels compares levels with
// it and stores the verdict, and the drawing functions read both. The verdict counts only while
// judged is set, so whatever changes or switches the mask clears that flag. noise_shown belongs to
// the noise line alone.
struct AnalystState {
    bool loaded;
    bool on;
    bool judged;
    char name[64];
    Mask mask;
    MaskVerdict verdict;
    bool noise_shown;
};

AnalystState analyst;

// Coordinates are absolute, so the full-screen viewport must be in force, as the callers set it
// first.
void EraseText(int right, int bottom) {
    setfillstyle(SOLID_FILL, BACKGROUND);
    bar(BAND_LEFT, bottom - 7, right, bottom);
}

void Text(int colour, int bottom, const char* text) {
    setcolor(colour);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    outtextxy(BAND_LEFT, bottom, text);
}

// The graticule row of a level in dB relative to the 0 dB reference (as the trace's rows).
int RowOf(double db, int floor_units, int db_per_div) {
    // Tenths of a dB above -100 dB, the unit floor_units is also in. With floor_units 0 and 10 dB
    // per division, -20 dB gives 800 tenths and row 255 - 160 = 95. Nothing is clamped: levels off
    // the scale give rows outside 0 to 255, which the viewport of DrawMaskLines clips.
    const double tenths = (db + 100.0) * 10.0;
    return (int)std::lround(255.0 - 2.0 * (tenths - floor_units) / db_per_div);
}

} // namespace

// Reads and parses into static buffers, and touches the mask in force only once parsing has
// succeeded. After any failure the former mask, its name and its on state therefore remain, and
// why holds the reason. The static buffers make it unfit for concurrent calls.
int LoadMask(const char* path, char* why, size_t why_size) {
    int status = HOST_INPUT_OK;
    std::FILE* f = HostOpenInputFile(path, MASK_FILE_LIMIT, &status);
    if (f == nullptr) {
        const bool large = status == HOST_INPUT_TOO_LARGE;
        std::snprintf(why, why_size, "%s: %s", path,
                      large ? "larger than a mask file can be" : "cannot be read");
        return large ? MASK_FILE_TOO_LARGE : MASK_FILE_UNREADABLE;
    }
    static char text[MASK_FILE_LIMIT];
    const size_t size = std::fread(text, 1, sizeof text, f);
    // The error flag has to be taken before fclose, after which the stream may not be used.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::snprintf(why, why_size, "%s: cannot be read", path);
        return MASK_FILE_UNREADABLE;
    }
    static Mask read;
    int line = 0;
    const int code = ParseMask(text, size, &read, &line);
    if (code != MASK_OK) {
        // A line number above 0 places the error in the file; otherwise the message concerns the
        // file as a whole.
        if (line > 0)
            std::snprintf(why, why_size, "%s line %d: %s", path, line, MaskErrorText(code));
        else
            std::snprintf(why, why_size, "%s: %s", path, MaskErrorText(code));
        return code;
    }
    analyst.mask = read;
    analyst.loaded = true;
    analyst.on = true;
    // The stored verdict was reached with the former mask.
    analyst.judged = false;
    // Keeps what follows the last slash, "masks/a.txt" giving "a.txt", cut to 63 characters.
    const char* slash = std::strrchr(path, '/');
    std::snprintf(analyst.name, sizeof analyst.name, "%s", slash ? slash + 1 : path);
    // With why_size 0 there is no byte to write; snprintf above copes with that size by itself.
    if (why_size > 0) why[0] = '\0';
    return MASK_OK;
}

bool MaskLoaded() {
    return analyst.loaded;
}
bool MaskOn() {
    return analyst.loaded && analyst.on;
}
// Without a loaded mask the switch stays off. Either way the verdict is dropped, so
// LastMaskVerdict gives null until the next judgement.
void SwitchMask(bool on) {
    analyst.on = on && analyst.loaded;
    analyst.judged = false;
}
const char* MaskName() {
    return analyst.loaded ? analyst.name : "";
}

// levels must hold SPECTRUM_BINS entries, line_hz apart; their product is the width handed to
// JudgeMask.
void JudgeShownLevels(const int16_t* levels, double line_hz) {
    if (!MaskOn()) return;
    JudgeMask(analyst.mask, std::span<const int16_t>(levels, SPECTRUM_BINS),
              line_hz * SPECTRUM_BINS, &analyst.verdict);
    analyst.judged = true;
}

// Points into the module's record, so the next judgement or a reset changes what the caller sees.
const MaskVerdict* LastMaskVerdict() {
    return MaskOn() && analyst.judged ? &analyst.verdict : nullptr;
}

void DrawMaskLines(const int16_t* levels, double line_hz, int floor_units, int db_per_div) {
    (void)levels;
    if (!MaskOn()) return;
    // RowOf divides by this.
    if (db_per_div < 1) db_per_div = 1;
    MouseCall(MOUSE_IRQ_OFF);
    // Makes row 0 the top graticule line and clips at the frame, so limits beyond the scale do not
    // spill over the labels.
    setviewport(grid_x0, grid_y0 - 255, grid_x0 + 511, grid_y0, 1);
    setcolor(MASK_COLOUR);
    // The first pass draws the upper limit, the second the lower one if the mask has it.
    for (int limit = 0; limit < (analyst.mask.has_lower ? 2 : 1); limit++) {
        int last_row = 0;
        bool last = false;
        for (int k = 0; k < SPECTRUM_BINS; k++) {
            double upper, lower;
            if (!MaskLimitsAt(analyst.mask, k * line_hz, &upper, &lower)) {
                // Breaks the line where the mask sets no limit, so that the next stretch starts
                // with a single pixel and is not joined across the gap.
                last = false;
                continue;
            }
            const int row = RowOf(limit == 0 ? upper : lower, floor_units, db_per_div);
            if (last)
                line(k - 1, last_row, k, row);
            else
                putpixel(k, row, MASK_COLOUR);
            last_row = row;
            last = true;
        }
    }
    // Other drawing here uses whole-screen coordinates.
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    MouseCall(MOUSE_IRQ_ON);
}

void DrawMaskVerdict() {
    const MaskVerdict* v = LastMaskVerdict();
    // A saved document's note has the band for its seconds; the next update after it redraws.
    if (v == nullptr || ScreenNoteShown()) return;
    char text[40];
    if (v->judged_lines == 0) {
        std::snprintf(text, sizeof text, "MASK: no line in span");
    } else {
        const double khz = v->worst_hz / 1000.0;
        std::snprintf(text, sizeof text, "%s %+.1fdB %.3fkHz", v->pass ? "PASS" : "FAIL",
                      v->worst_margin_db, khz);
    }
    MouseCall(MOUSE_IRQ_OFF);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    EraseText(VERDICT_RIGHT, VERDICT_BOTTOM);
    Text(v->judged_lines == 0 ? INK : (v->pass ? GREEN : RED), VERDICT_BOTTOM, text);
    MouseCall(MOUSE_IRQ_ON);
}

void EraseMaskVerdict() {
    MouseCall(MOUSE_IRQ_OFF);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    EraseText(VERDICT_RIGHT, VERDICT_BOTTOM);
    MouseCall(MOUSE_IRQ_ON);
}

// Uses the settings in force now, so the spectrum must have been taken with them.
int MeasureShownNoise(const Spectrum& spectrum, NoiseDensity* out) {
    const SpanEntry& span = SelectedSpan();
    NoiseSetup setup;
    setup.window_type = settings.window_type;
    setup.full_scale_hz = LineFrequency(span, SPECTRUM_BINS) * MultiplierFactor(span.multiplier);
    setup.level_average = LevelAverageInForce();
    setup.complex_average = (settings.average_type & AVERAGE_COMPLEX) != 0;
    return MeasureNoiseDensity(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS),
                               setup, out);
}

double NoiseDensityInUnit(const NoiseDensity& d, const char** unit) {
    const int16_t code = settings.ref_unit;
    // A density is an rms figure: the volt units both give volts rms per root hertz.
    const int16_t as = code == REF_UNIT_VPP ? (int16_t)REF_UNIT_VEFF : code;
    *unit =
        code <= REF_UNIT_VEFF ? "V/sqrt(Hz)" : (code == REF_UNIT_DBU ? "dBuV/sqrt(Hz)" : "dBm/Hz");
    if (d.status != NOISE_OK) return NAN;
    return DbInReferenceUnit(d.db_in_1hz, SelectedRefLevel().volts_pp, as);
}

// Unlike the density, the band power keeps the peak-to-peak unit when that is selected. A band
// without a finite power gives NAN, shown as dashes.
double BandPowerInUnit(const Spectrum& spectrum, int16_t cursor1, int16_t cursor2) {
    const double db = BandPowerDb(std::span<const int16_t>(spectrum.spectrum_level, SPECTRUM_BINS),
                                  settings.window_type, cursor1, cursor2);
    if (!std::isfinite(db)) return NAN;
    return DbInReferenceUnit(db, SelectedRefLevel().volts_pp, settings.ref_unit);
}

void DrawNoiseReadout(const Spectrum& spectrum) {
    if (!MeasureReadoutShown() || ScreenNoteShown()) return;
    NoiseDensity d;
    MeasureShownNoise(spectrum, &d);
    const char* unit = "";
    const double density = NoiseDensityInUnit(d, &unit);
    const double band = BandPowerInUnit(spectrum, loop.cursor1_line, loop.cursor2_line);
    // Volt figures can be tiny, so they go out in exponent form: 0.0000123 shows as 1.23e-05,
    // where one decimal would show 0.0.
    const bool volts = settings.ref_unit <= REF_UNIT_VEFF;
    char n[24], b[24], text[80];
    if (std::isfinite(density))
        std::snprintf(n, sizeof n, volts ? "%.2e" : "%.1f", density);
    else
        std::snprintf(n, sizeof n, "----");
    if (std::isfinite(band))
        std::snprintf(b, sizeof b, volts ? "%.2eV" : "%.1f", band);
    else
        std::snprintf(b, sizeof b, "----");
    std::snprintf(text, sizeof text, "N %s%s  BAND %s", n, unit, b);
    MouseCall(MOUSE_IRQ_OFF);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    EraseText(NOISE_RIGHT, NOISE_BOTTOM);
    Text(INK, NOISE_BOTTOM, text);
    MouseCall(MOUSE_IRQ_ON);
    analyst.noise_shown = true;
}

void EraseNoiseReadout() {
    // Without a drawn line the band is left alone, as it may hold other text.
    if (!analyst.noise_shown) return;
    MouseCall(MOUSE_IRQ_OFF);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    EraseText(NOISE_RIGHT, NOISE_BOTTOM);
    MouseCall(MOUSE_IRQ_ON);
    analyst.noise_shown = false;
}

// Clears the record only; the screen is not touched, and with noise_shown false a later
// EraseNoiseReadout does nothing.
void ResetAnalystReadout() {
    analyst = AnalystState{};
}
