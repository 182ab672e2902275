// The HPGL plot writer. The plot holds values, not pixels: an initialisation line for the
// orientation, the user's template verbatim, then the header labels, the axis labels, the trace
// as one polyline of 512 points, the two cursor lines and the title. Every label ends with byte
// 21, which the template makes the label terminator. The file is written byte for byte as
// formatted, with no line-end translation.
#include "doc/plot.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doc/document.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "screen/analyser_display.h"
#include "state/choices.h"
#include "state/instrument.h"
#include "state/loop_state.h"
#include "state/settings.h"

const char PLOT_MICRO_DRAWING[] = "pu;pr-2,-4;pd;pr1.3,2,.8,2,.5,1.5,0,1,0,-1;\n\rar1.5,0,180;\n\r"
                                  "pr0,1,0,-1;\n\rar1.5,0,80;\n\rpa;";

namespace {

// Rotation and P2 (plotter units) per orientation flag: portrait, landscape.
struct Orientation {
    int rotation;
    int p2_x, p2_y;
};
constexpr Orientation orientations[2] = {{90, 7620, 5715}, {0, 10160, 7620}};

constexpr int16_t DBU_UNIT = 2; // ref_unit of dBµ: its µ is drawn with the pen
constexpr int TRACE_HEIGHT_MAX = 2047;

// The output with its one error flag: once a write has failed nothing more is written.
struct PlotOutput {
    HostDocFile file;
    char* buffer; // PLOT_BUFFER_SIZE bytes
    bool failed;
};

void Put(PlotOutput* out, const char* data, size_t n) {
    if (out->failed) return;
    if (!HostDocWrite(&out->file, data, n)) out->failed = true;
}

// Formats one statement into the work buffer and writes it as one block.
void Say(PlotOutput* out, const char* format, ...) {
    if (out->failed) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out->buffer, PLOT_BUFFER_SIZE, format, args);
    va_end(args);
    if (n < 0) {
        out->failed = true;
        return;
    }
    if (n >= PLOT_BUFFER_SIZE) n = PLOT_BUFFER_SIZE - 1;
    Put(out, out->buffer, static_cast<size_t>(n));
}

// Copies the template unchanged, in reads of the work buffer's size.
void CopyTemplate(PlotOutput* out, std::FILE* from) {
    for (;;) {
        size_t got = std::fread(out->buffer, 1, PLOT_BUFFER_SIZE, from);
        if (got == 0) return;
        Put(out, out->buffer, got);
        if (out->failed) return;
    }
}

double LevelDb(const int16_t* levels, int bin) {
    return levels[bin] / 10.0 - 100.0;
}

// The header block: cursor read-outs, averaging, scales, window, reference, THD, ripple, time,
// date and the frequency unit.
void WriteHeaderBlock(PlotOutput* out, const Spectrum& spectrum, const ClockTime& now) {
    const int16_t* levels = spectrum.spectrum_level;
    const SpanEntry& span = SelectedSpan();
    const char m = span.multiplier;
    const int c1 = loop.cursor1_line, c2 = loop.cursor2_line;
    char format[100];

    std::snprintf(format, sizeof format, "pu0,270;lb  %s%%cHz/%%6.1fdB\x15\n", span.freq_format);
    Say(out, format, LineFrequency(span, c1), m, LevelDb(levels, c1));
    Say(out, "pu0,285;lbAverage: %s\x15\n", TableEntry(average_type_names, settings.average_type));
    Say(out, "pu0,300;lbX: %6.3f%cHz/DIV\x15\n", span.full_scale / 16.0, m);

    std::snprintf(format, sizeof format, "pu160,270;lb  %s%%cHz/%%6.1fdB\x15\n", span.freq_format);
    Say(out, format, LineFrequency(span, c2), m, LevelDb(levels, c2));
    if (settings.auto_average)
        Say(out, "pu160,285;lbAverage length: AUTO\x15\n");
    else
        Say(out, "pu160,285;lbAverage length: % 3i\x15\n",
            static_cast<int>(settings.average_count));
    Say(out, "pu160,300;lbY: %2idB/DIV\x15\n", static_cast<int>(settings.db_per_div));

    // The difference: 6 wide with the span's precision and conversion (the format's fourth
    // character on); frequency of cursor 1 minus cursor 2, level of cursor 2 minus cursor 1.
    // A format the driver file allows can still give no valid conversion here ("%-+#f" gives
    // "%6.#f"): checked as the display checks its own, with the display's fallback.
    const char* precision = std::strlen(span.freq_format) > 3 ? span.freq_format + 3 : "1f";
    char difference[24];
    std::snprintf(difference, sizeof difference, "%%6.%s", precision);
    if (CheckFrequencyFormat(difference) != nullptr)
        std::snprintf(difference, sizeof difference, "%s", "%6.1f");
    std::snprintf(format, sizeof format, "pu358,270;lb: %s%%cHz/%%6.1fdB\x15\n", difference);
    Say(out, format, LineFrequency(span, c1 - c2), m, (levels[c2] - levels[c1]) / 10.0);
    Say(out, "pu352,285;lbWeighting: %s\x15\n", TableEntry(window_names, settings.window_type));

    char ref[REF_TEXT_SIZE];
    std::memcpy(ref, RefLevelText(settings.ref_level_index), REF_TEXT_SIZE);
    ref[REF_TEXT_SIZE - 1] = 0;
    const bool micro = settings.ref_unit == DBU_UNIT;
    if (micro && ref[0] != 0) ref[std::strlen(ref) - 1] = 0; // the pen draws the µ instead
    Say(out, "pu352,300;lbRef(0dB):%s\x15\n", ref);
    if (micro) Put(out, PLOT_MICRO_DRAWING, sizeof PLOT_MICRO_DRAWING - 1);

    Say(out, "pu522,240;lbTHD: %6.2f%%\x15\n", static_cast<double>(spectrum.thd_percent));
    Say(out, "pu522,240;cp+2,-.7;sr.333,.8;lb(%2i)\x15\nsr.5,1;",
        static_cast<int>(spectrum.thd_harmonics));
    Say(out, "pu522,220;lbRIPPLE: +/-%3.1fdB\x15\n;",
        static_cast<double>(WindowRipple(settings.window_type)));
    Say(out, "pu522,60;lbTIME: %2d:%02d\x15\n;", now.hour, now.minute);
    const int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
    Say(out, "pu522,40;lbDATE: %s,%2d %4d\x15\n;", month_names[month], now.day, now.year);
    Say(out, "pu256,-20;cp-1.5,0;lb%cHz\x15\n;", m);
}

// The level scale at the seven division lines and the frequency at the nine marks.
void WriteAxisLabels(PlotOutput* out) {
    for (int y = 0; y <= 240 && !out->failed; y += 40)
        Say(out, "pu0,%d;cp-5,0;lb%4d\x15\n;", y,
            settings.floor_level - 100 + y * settings.db_per_div / 20);
    const SpanEntry& span = SelectedSpan();
    for (int x = 0; x <= 512 && !out->failed; x += 64) {
        Say(out, "pu%d,-10;cp-2.5,0;lb", x);
        Say(out, span.freq_format, span.full_scale * x / 512.0);
        Say(out, "\x15\n;");
    }
}

// The trace in the eight times finer scale, then the cursor lines across the trace area.
// One trace of 512 levels in the eight times finer scale, with the pen, as one polyline whose
// first point appears twice; the statement is left open for what follows.
void WritePolyline(PlotOutput* out, int pen, const int16_t* levels) {
    const int h0 = PlotTraceHeight(levels[0]);
    Say(out, "sp%d;\nsc-400,5760,-200,3000;\npu0,%d;\npd0,%d", pen, h0, h0);
    for (int k = 0; k < SPECTRUM_BINS && !out->failed; k++)
        Say(out, ",%d,%d", 8 * k, PlotTraceHeight(levels[k]));
}

void WriteTraceAndCursors(PlotOutput* out, const int16_t* levels) {
    WritePolyline(out, 3, levels);
    Say(out, ";\nsc-50,720,-25,375;\nsp2;\nlt3,1;\npu%d,0;pd%d,255;\n", loop.cursor1_line,
        loop.cursor1_line);
    Say(out, "lt2,1;\npu%d,0;pd%d,255;\n", loop.cursor2_line, loop.cursor2_line);
}

// The hold and reference traces that are on, after everything else, solid, each with a pen of
// its own and in the trace's scale; the scale and the pen are put back as the plot left them.
void WriteExtraTraces(PlotOutput* out) {
    static constexpr int pens[EXTRA_TRACES] = {4, 6, 7};
    static int16_t scratch[TRACE_LINES];
    bool any = false;
    for (int t = 0; t < EXTRA_TRACES && !out->failed; t++) {
        if (!TraceShown(t)) continue;
        if (!any) Say(out, "lt;\n"); // solid again after the dashed cursor line
        any = true;
        WritePolyline(out, pens[t], TraceLevels(t, SelectedRefLevel().volts_pp, scratch));
        Say(out, ";\n");
    }
    if (any) Say(out, "sc-50,720,-25,375;\nsp0;\n");
}

} // namespace

int PlotTraceHeight(int16_t level) {
    const int db_per_div = settings.db_per_div ? settings.db_per_div : 1;
    const int h = ((level - 10 * settings.floor_level) * 16) / db_per_div;
    return h < 0 ? 0 : (h > TRACE_HEIGHT_MAX ? TRACE_HEIGHT_MAX : h);
}

int16_t WritePlot(const Spectrum& spectrum, const char* path, uint8_t orientation) {
    const ClockTime now = ClockNow();
    PlotOutput out = {{}, static_cast<char*>(std::malloc(PLOT_BUFFER_SIZE)), false};
    if (!out.buffer) return PLOT_NO_MEMORY;
    std::FILE* header = HostOpenInputFile(PLOT_TEMPLATE_NAME);
    if (!header) {
        std::free(out.buffer);
        return PLOT_NO_TEMPLATE;
    }
    if (HostDocCreate(path, &out.file) != HOST_DOC_OK) {
        std::fclose(header);
        std::free(out.buffer);
        return PLOT_CANNOT_CREATE;
    }

    const Orientation& o = orientations[orientation & 1];
    Say(&out, "in;ro%d;df;sc-50,720,-25,375;ip0,0,%d,%d;\n", o.rotation, o.p2_x, o.p2_y);
    CopyTemplate(&out, header);
    WriteHeaderBlock(&out, spectrum, now);
    WriteAxisLabels(&out);
    WriteTraceAndCursors(&out, spectrum.spectrum_level);
    Say(&out, "sp5;\npu416,320;\nsr1.5,3;lb%s\x15\nsp1;\nsr.5,1;\npu560,320;\nlb%s\x15\n",
        scope_driver.model, "REV. 1.2");
    Say(&out, "sp0;\n");
    WriteExtraTraces(&out);

    // A plot that failed while writing is kept as far as it was written.
    if (!PublishDocument(&out.file, path, true)) out.failed = true;
    std::fclose(header);
    std::free(out.buffer);
    return out.failed ? PLOT_WRITE_FAILED : PLOT_OK;
}
