// The spectrum display. Nothing is cleared wholesale: a scale label is erased by drawing its old
// text again in the background colour, a read-out field by a bar only when its value changed,
// and the old trace segment by segment just ahead of the new one, with the grid dots put back
// column by column.
#include "screen/analyser_display.h"

#include "screen/analyst_readout.h"
#include "screen/waterfall.h"

#include <cstdio>
#include <cstring>

#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/clock.h"
#include "state/choices.h"
#include "state/loop_state.h"
#include "state/settings.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {
// What the display memory holds before anything was drawn.
constexpr DisplayMemory DISPLAY_MEMORY_START = {0,      0,  0, "", -1, -1, -32767,
                                                -32767, -1, 0, 0,  0,  0,  {}};

// The module's state: what it showed last, and the rows of the trace on the screen.
DisplayMemory display_memory = DISPLAY_MEMORY_START;
int16_t* trace_y = nullptr;
} // namespace

const char* const month_names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

namespace {

constexpr int BACKGROUND = LIGHTGRAY;
constexpr int INK = BLACK;
constexpr int CURSOR_COLOUR = YELLOW;
constexpr int GRID_COLOUR = WHITE;
// The hold and reference traces, in colours the design's trace and grid do not use.
constexpr int TRACE_COLOURS[EXTRA_TRACES] = {LIGHTRED, BLUE, GREEN};
constexpr const char* TRACE_LEGEND[EXTRA_TRACES] = {"MAX", "MIN", "REF"};
// The legend: in the right column below the date, right of the last frequency label (which
// ends at +532); the band above belongs to the measurement read-out.
constexpr int LEGEND_DX = 544;
constexpr int LEGEND_DY = -4; // the first line's text bottom; the others 10 rows lower each

// The span shown before (an index beyond the table reads its last entry, as SelectedSpan does).
const SpanEntry& SpanAt(uint8_t index) {
    return TableEntry(scope_driver.spans, index);
}

// The frequency conversion comes from the driver file; one the driver check would refuse is
// replaced by "%5.1f".
void FormatFrequency(char* out, int size, const char* format, double value) {
    if (CheckFrequencyFormat(format) != nullptr) format = "%5.1f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, size, format, value);
#pragma GCC diagnostic pop
}

// Screen point relative to the graticule origin: (+dx, dy) with dy negative above the bottom line.
int X(int dx) {
    return grid_x0 + dx;
}
int Y(int dy) {
    return grid_y0 + dy;
}

void TextAt(int dx, int dy, int colour, const char* text) {
    setcolor(colour);
    outtextxy(X(dx), Y(dy), text);
}

// An erasing bar between two relative corners.
void EraseBar(int dx1, int dy1, int dx2, int dy2) {
    bar(X(dx1), Y(dy1), X(dx2), Y(dy2));
}

void LineAt(int dx1, int dy1, int dx2, int dy2) {
    line(X(dx1), Y(dy1), X(dx2), Y(dy2));
}

// A label drawn twice: its previous text in the background colour, then the current one.
void Relabel(int dx, int dy, const char* old_text, const char* new_text) {
    TextAt(dx, dy, BACKGROUND, old_text);
    TextAt(dx, dy, INK, new_text);
}

void FormatYLabel(char* text, int size, int s, uint8_t db_per_div, uint8_t floor_level) {
    std::snprintf(text, size, "%3i", s * db_per_div / 20 + floor_level - 100);
}

// Row 1 of the header: the scales and the reference.
void DrawScalesRow(const SpanEntry& old_span, const SpanEntry& span) {
    char old_text[32];
    char text[32];
    TextAt(0, -292, INK, "X:        Hz/DIV");
    std::snprintf(old_text, sizeof old_text, "%c", old_span.multiplier);
    std::snprintf(text, sizeof text, "%c", span.multiplier);
    Relabel(72, -292, old_text, text);
    std::snprintf(old_text, sizeof old_text, "%6.3f", old_span.full_scale / 16.0);
    std::snprintf(text, sizeof text, "%6.3f", span.full_scale / 16.0);
    Relabel(24, -292, old_text, text);
    TextAt(160, -292, INK, "Y:   dB/DIV");
    std::snprintf(old_text, sizeof old_text, "%2i", display_memory.shown_db_per_div);
    std::snprintf(text, sizeof text, "%2i", settings.db_per_div);
    Relabel(184, -292, old_text, text);
    TextAt(352, -292, INK, "Ref(0dB):");
    const char* ref_text = RefLevelText(settings.ref_level_index);
    Relabel(432, -292, display_memory.shown_ref_text, ref_text);
    std::snprintf(display_memory.shown_ref_text, sizeof display_memory.shown_ref_text, "%s",
                  ref_text);
}

// Row 2 of the header: averaging and window.
void DrawAveragingRow() {
    char text[32];
    EraseBar(72, -287, 144, -279);
    std::snprintf(text, sizeof text, "Average: %s",
                  TableEntry(average_type_names, settings.average_type));
    TextAt(0, -279, INK, text);
    EraseBar(288, -287, 328, -279);
    if (settings.auto_average)
        std::snprintf(text, sizeof text, "Average length: AUTO ");
    else
        std::snprintf(text, sizeof text, "Average length: % 3i ", settings.average_count);
    TextAt(160, -279, INK, text);
    EraseBar(440, -287, 528, -279);
    std::snprintf(text, sizeof text, "Weighting: %s",
                  TableEntry(window_names, settings.window_type));
    TextAt(352, -279, INK, text);
}

// Row 3 of the header: the read-out templates with the current multiplier.
void DrawReadoutTemplates(const SpanEntry& span) {
    char text[32];
    EraseBar(56, -274, 64, -266);
    std::snprintf(text, sizeof text, "       %cHz/      dB", span.multiplier);
    TextAt(0, -266, INK, text);
    EraseBar(216, -274, 224, -266);
    TextAt(160, -266, INK, text);
    setcolor(INK);
    LineAt(352, -268, 356, -268);
    LineAt(354, -276, 356, -268);
    LineAt(354, -276, 352, -268);
    EraseBar(416, -274, 424, -266);
    std::snprintf(text, sizeof text, ":      %cHz/      dB", span.multiplier);
    TextAt(360, -266, INK, text);
}

// The right column: THD, ripple, time and date captions.
void DrawRightColumnCaptions() {
    char text[32];
    TextAt(520, -244, INK, "THD");
    TextAt(544, -240, INK, "(  )");
    TextAt(528, -232, INK, "     %");
    if (!(settings.peaks_enabled && settings.cursor_on_peaks)) display_memory.shown_thd = -1;
    TextAt(520, -214, INK, "RIPPLE");
    FormatRipple(text, settings.window_type);
    EraseBar(528, -212, 559, -204);
    TextAt(528, -204, INK, text);
    TextAt(520, -64, INK, "TIME");
    TextAt(520, -34, INK, "DATE");
    display_memory.shown_minute = 255;
    display_memory.shown_day = 255;
}

// The read-out boxes: dashed around cursor 2, solid around cursor 1.
void DrawReadoutBoxes() {
    setcolor(CURSOR_COLOUR);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    rectangle(X(159), Y(-277), X(314), Y(-264));
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    rectangle(X(-1), Y(-277), X(154), Y(-264));
}

// The axis labels: levels right-justified and centred on their grid lines, frequencies centred
// below their division marks, each redrawn over the text it replaces.
void DrawAxisLabels(const SpanEntry& old_span, const SpanEntry& span) {
    char old_text[32];
    char text[32];
    settextjustify(RIGHT_TEXT, CENTER_TEXT);
    for (int s = 0; s <= 240; s += 40) {
        FormatYLabel(old_text, sizeof old_text, s, display_memory.shown_db_per_div,
                     display_memory.shown_floor_level);
        FormatYLabel(text, sizeof text, s, settings.db_per_div, settings.floor_level);
        Relabel(-6, -s, old_text, text);
    }
    TextAt(-6, -258, INK, "dB");
    display_memory.shown_db_per_div = settings.db_per_div;
    display_memory.shown_floor_level = settings.floor_level;

    settextjustify(CENTER_TEXT, TOP_TEXT);
    for (int s = 0; s <= 512; s += 64) {
        FormatFrequency(old_text, sizeof old_text, old_span.freq_format,
                        LineFrequency(old_span, s));
        FormatFrequency(text, sizeof text, span.freq_format, LineFrequency(span, s));
        Relabel(s, 8, old_text, text);
    }
    std::snprintf(old_text, sizeof old_text, "%cHz", old_span.multiplier);
    std::snprintf(text, sizeof text, "%cHz", span.multiplier);
    Relabel(256, 19, old_text, text);
    display_memory.shown_span_index = settings.span_index;
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
}

void DrawFull() {
    const SpanEntry& old_span = SpanAt(display_memory.shown_span_index);
    const SpanEntry& span = SelectedSpan();

    MouseCall(MOUSE_IRQ_OFF);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setfillstyle(SOLID_FILL, BACKGROUND);

    DrawBevel(X(-4), Y(-259), X(516), Y(4), BEVEL_SUNKEN | BEVEL_RIM);
    DrawBevel(X(-43), Y(-314), X(580), Y(33), BEVEL_THIN);
    DrawScalesRow(old_span, span);
    DrawAveragingRow();
    DrawReadoutTemplates(span);
    DrawRightColumnCaptions();
    DrawReadoutBoxes();
    DrawAxisLabels(old_span, span);

    // The dotted right edge and the division marks along the top edge.
    for (int s = 0; s <= 255; s += 5)
        putpixel(X(512), Y(-s), GRID_COLOUR);
    for (int s = 0; s <= 512; s += 32)
        putpixel(X(s), Y(-255), GRID_COLOUR);
    MouseCall(MOUSE_IRQ_ON);
}

// One cursor read-out: frequency field, level field, each erased only when it changed.
void DrawCursorReadout(int dx, int16_t bin, int16_t level, int16_t shown_bin, int16_t shown_level,
                       int level_bar_left, int level_bar_right, bool full, const SpanEntry& span) {
    if (bin != shown_bin || full) {
        if (settings.peaks_enabled && settings.cursor_on_peaks) display_memory.shown_thd = -1;
        EraseBar(dx, -274, dx + 39, -266);
    }
    if (level != shown_level) EraseBar(level_bar_left, -274, level_bar_right, -266);
    char freq[24];
    char text[48];
    FormatFrequency(freq, sizeof freq, span.freq_format, LineFrequency(span, bin));
    std::snprintf(text, sizeof text, "%s    %6.1f", freq, level / 10.0 - 100.0);
    TextAt(dx, -266, INK, text);
}

void DrawDifference(int16_t c1, int16_t c2, int16_t l1, int16_t l2, bool full,
                    const SpanEntry& span) {
    const DisplayMemory& m = display_memory;
    if (m.shown_cursor1 - m.shown_cursor2 != c1 - c2 || full) EraseBar(368, -274, 415, -266);
    if (m.shown_level1 - m.shown_level2 != l1 - l2 || full) EraseBar(448, -274, 495, -266);
    // Width 6 with the precision and conversion of the span's format.
    char format[8] = "%6.1f";
    size_t n = std::strlen(span.freq_format);
    if (n >= 2) {
        format[3] = span.freq_format[n - 2];
        format[4] = span.freq_format[n - 1];
    }
    char freq[24];
    char text[48];
    FormatFrequency(freq, sizeof freq, CheckFrequencyFormat(format) == nullptr ? format : "%6.1f",
                    LineFrequency(span, c1 - c2));
    std::snprintf(text, sizeof text, "%s    %6.1f", freq, (l2 - l1) / 10.0);
    TextAt(368, -266, INK, text);
}

void DrawThd(float thd_percent, int16_t thd_harmonics) {
    int16_t thd = static_cast<int16_t>(thd_percent * 100.0f);
    if (thd == display_memory.shown_thd) return;
    char text[24];
    EraseBar(552, -248, 567, -240);
    EraseBar(520, -240, 567, -232);
    std::snprintf(text, sizeof text, "%2i", thd_harmonics);
    TextAt(552, -240, INK, text);
    std::snprintf(text, sizeof text, "%6.2f", thd_percent);
    TextAt(520, -232, INK, text);
    display_memory.shown_thd = thd;
}

void DrawClock() {
    ClockTime now = ClockNow();
    char text[24];
    if (now.minute != display_memory.shown_minute) {
        display_memory.shown_minute = static_cast<uint8_t>(now.minute);
        std::snprintf(text, sizeof text, "%2d:%02d", now.hour, now.minute);
        EraseBar(536, -62, 575, -54);
        TextAt(536, -54, INK, text);
    }
    if (now.day != display_memory.shown_day) {
        display_memory.shown_day = static_cast<uint8_t>(now.day);
        int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
        std::snprintf(text, sizeof text, "%s,%2d", month_names[month], now.day);
        EraseBar(528, -32, 575, -24);
        TextAt(528, -24, INK, text);
        std::snprintf(text, sizeof text, "%4d", now.year);
        EraseBar(544, -22, 575, -14);
        TextAt(544, -14, INK, text);
    }
}

// The y of a level in graticule coordinates: signed 16-bit arithmetic, truncating division, no
// clamping (the viewport clips).
int16_t TraceRow(int16_t level, int floor_units, int db_per_div) {
    int16_t above_floor = static_cast<int16_t>(level - floor_units);
    int16_t doubled = static_cast<int16_t>(above_floor * 2);
    return static_cast<int16_t>(255 - doubled / db_per_div);
}

// The row of a hold or reference level. A loaded reference can hold any level up to the 16-bit
// limits, where the live trace's 16-bit arithmetic would wrap (+3176.7 dB drawn on the bottom
// row): the row is worked out in full and held within 16 bits, and the viewport clips it.
int16_t ExtraTraceRow(int16_t level, int floor_units, int db_per_div) {
    const int32_t row = 255 - 2 * (static_cast<int32_t>(level) - floor_units) / db_per_div;
    return static_cast<int16_t>(row < -32768 ? -32768 : (row > 32767 ? 32767 : row));
}

// The hold and reference traces of one update. Each is drawn under the live trace and erased
// as it is, segment by segment, but only where it changed; an unchanged segment is drawn again
// only where something erased or drawn over in this update (the old live trace, another
// trace's old segment, a cursor line, a grid dot) may have hit it.
struct ExtraTraces {
    bool any;                     // a trace is on, or one is still on screen
    bool on[EXTRA_TRACES];        // to be drawn
    bool shown[EXTRA_TRACES];     // on screen from the last update
    bool redraw;                  // full redraw: every segment counts as changed
    int16_t y[EXTRA_TRACES][512]; // the new rows
    int16_t hit_low[513];         // per column, the rows something may have hit
    int16_t hit_high[513];
};
ExtraTraces extra;

// The rows of its two columns a segment from (c, a) to (c + 1, b) may set: the half next to
// each end (one row more either way, whatever rounding the line takes).
struct ColumnRows {
    int16_t low, high;
};
ColumnRows SegmentRows(int16_t a, int16_t b, bool second) {
    const int d = b > a ? b - a : a - b;
    const int s = b > a ? 1 : -1;
    int from = second ? a + s * (d / 2) : a;
    int to = second ? b : a + s * ((d + 1) / 2);
    if (from > to) {
        const int t = from;
        from = to;
        to = t;
    }
    return ColumnRows{static_cast<int16_t>(from - 1), static_cast<int16_t>(to + 1)};
}

void Hit(int column, ColumnRows r) {
    if (r.low < extra.hit_low[column]) extra.hit_low[column] = r.low;
    if (r.high > extra.hit_high[column]) extra.hit_high[column] = r.high;
}

// Marks what the segment from (i, a) to (i + 1, b), erased or drawn, may have hit.
void HitSegment(int i, int16_t a, int16_t b) {
    Hit(i, SegmentRows(a, b, false));
    Hit(i + 1, SegmentRows(a, b, true));
}

bool Overlaps(ColumnRows r, int column) {
    return extra.hit_low[column] <= r.high && extra.hit_high[column] >= r.low;
}

// True when a grid dot of the column lies within rows a..b.
bool GridDotWithin(int column, int a, int b) {
    if (a < 0) a = 0;
    if (b > 255) b = 255;
    if (a > b) return false;
    if (column % 32 == 0) return b / 5 * 5 >= a;                  // rows 255 - 5m
    if (column % 4 == 0) return b - (b + 5) % 20 >= a && b >= 15; // rows 255 - 20m
    return false;
}

bool SegmentChanged(int t, int i) {
    const int16_t* old_y = display_memory.shown_trace_y[t];
    return extra.redraw || !extra.on[t] || old_y[i] != extra.y[t][i] ||
           old_y[i + 1] != extra.y[t][i + 1];
}

// Whether segment (i - 1, i) of trace t must be drawn in this update.
bool SegmentDue(int t, int i) {
    if (!extra.shown[t] || SegmentChanged(t, i - 1)) return true;
    const int16_t a = extra.y[t][i - 1], b = extra.y[t][i];
    for (int c = 0; c < 2; c++) {
        const ColumnRows r = SegmentRows(a, b, c == 1);
        if (Overlaps(r, i - 1 + c) || GridDotWithin(i - 1 + c, r.low, r.high)) return true;
    }
    return false;
}

void PrepareExtraTraces(bool full, int floor_units, int db_per_div) {
    static int16_t scratch[TRACE_LINES];
    extra.any = false;
    extra.redraw = full;
    for (int t = 0; t < EXTRA_TRACES; t++) {
        extra.on[t] = TraceShown(t);
        extra.shown[t] = (display_memory.shown_traces >> t) & 1;
        extra.any = extra.any || extra.on[t] || extra.shown[t];
        if (!extra.on[t]) continue;
        const int16_t* levels = TraceLevels(t, SelectedRefLevel().volts_pp, scratch);
        for (int i = 0; i < TRACE_LINES; i++)
            extra.y[t][i] = ExtraTraceRow(levels[i], floor_units, db_per_div);
    }
    if (!extra.any) return;
    for (int c = 0; c <= 512; c++) {
        extra.hit_low[c] = INT16_MAX;
        extra.hit_high[c] = INT16_MIN;
    }
}

// Column i, before the grid: the old segments (i, i + 1) of the traces that changed go, in the
// background colour.
void EraseExtraSegments(int i) {
    if (i == 511) return;
    for (int t = 0; t < EXTRA_TRACES; t++) {
        if (!extra.shown[t] || !SegmentChanged(t, i)) continue;
        const int16_t* old_y = display_memory.shown_trace_y[t];
        line(i, old_y[i], i + 1, old_y[i + 1]);
        HitSegment(i, old_y[i], old_y[i + 1]);
    }
}

// Column i, after the cursors and before the live trace: the segments (i - 1, i) that are due.
// They reach back into column i - 1, over the live segment that ends there, which is then
// drawn again to stay on top where they met.
void DrawExtraSegments(int i) {
    if (i == 0) return;
    bool over_live = false;
    const ColumnRows live =
        i > 1 ? SegmentRows(trace_y[i - 2], trace_y[i - 1], true) : ColumnRows{0, -1};
    for (int t = 0; t < EXTRA_TRACES; t++) {
        if (!extra.on[t] || !SegmentDue(t, i)) continue;
        setcolor(TRACE_COLOURS[t]);
        line(i - 1, extra.y[t][i - 1], i, extra.y[t][i]);
        const ColumnRows r = SegmentRows(extra.y[t][i - 1], extra.y[t][i], false);
        over_live = over_live || (r.low <= live.high && r.high >= live.low);
    }
    if (over_live) {
        setcolor(INK);
        line(i - 2, trace_y[i - 2], i - 1, trace_y[i - 1]);
    }
}

void FinishExtraTraces() {
    uint8_t shown = 0;
    for (int t = 0; t < EXTRA_TRACES; t++) {
        if (!extra.on[t]) continue;
        shown = static_cast<uint8_t>(shown | 1 << t);
        for (int i = 0; i < TRACE_LINES; i++)
            display_memory.shown_trace_y[t][i] = extra.y[t][i];
    }
    display_memory.shown_traces = shown;
}

// The trace, column by column inside the clipping graticule viewport: erase the old cursor
// line and the old segment ahead, put the grid dots back, compute the new y, draw the cursors
// and the new segment behind. The hold and reference traces, when any is on, are woven in.
void DrawTrace(const int16_t* levels, bool full) {
    const int floor_units = 10 * settings.floor_level;
    const int db_per_div = settings.db_per_div != 0 ? settings.db_per_div : 1;
    const int16_t old_c1 = display_memory.shown_cursor1;
    const int16_t old_c2 = display_memory.shown_cursor2;
    PrepareExtraTraces(full, floor_units, db_per_div);
    setviewport(X(0), Y(-255), X(511), Y(0), 1);
    int16_t p = trace_y[0];
    for (int i = 0; i < 512; ++i) {
        MouseCall(MOUSE_IRQ_OFF);
        setcolor(BACKGROUND);
        if (i == old_c1 || i == old_c2) {
            line(i, 0, i, 255);
            if (extra.any) Hit(i, ColumnRows{0, 255});
        }
        if (i != 511) {
            line(i, p, i + 1, trace_y[i + 1]);
            if (extra.any) HitSegment(i, p, trace_y[i + 1]);
            p = trace_y[i + 1];
        }
        if (extra.any) EraseExtraSegments(i);
        if (i % 32 == 0) {
            for (int m = 0; m <= 51; ++m)
                putpixel(i, 255 - 5 * m, GRID_COLOUR);
        } else if (i % 4 == 0) {
            for (int m = 0; m <= 12; ++m)
                putpixel(i, 255 - 20 * m, GRID_COLOUR);
        }
        trace_y[i] = TraceRow(levels[i], floor_units, db_per_div);
        if (i == loop.cursor1_line) {
            setcolor(CURSOR_COLOUR);
            line(i, 0, i, 255);
        }
        if (i == loop.cursor2_line) {
            setcolor(CURSOR_COLOUR);
            setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
            line(i, 0, i, 255);
            setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        }
        if (extra.any) {
            if (i == loop.cursor1_line || i == loop.cursor2_line) Hit(i, ColumnRows{0, 255});
            DrawExtraSegments(i);
        }
        if (i > 0) {
            setcolor(INK);
            line(i - 1, trace_y[i - 1], i, trace_y[i]);
        }
        MouseCall(MOUSE_IRQ_ON);
    }
    if (extra.any) FinishExtraTraces();
}

// The legend of the traces on, in their colours, in the right column; a line is erased when its
// trace goes off.
void DrawLegend(bool full) {
    uint8_t on = 0;
    for (int t = 0; t < EXTRA_TRACES; t++)
        if ((display_memory.shown_traces >> t) & 1) on = static_cast<uint8_t>(on | 1 << t);
    if (on == display_memory.shown_legend && !(full && on)) return;
    for (int t = 0; t < EXTRA_TRACES; t++) {
        const int dy = LEGEND_DY + 10 * t;
        if ((on >> t) & 1)
            TextAt(LEGEND_DX, dy, TRACE_COLOURS[t], TRACE_LEGEND[t]);
        else if ((display_memory.shown_legend >> t) & 1)
            EraseBar(LEGEND_DX, dy - 7, LEGEND_DX + 23, dy);
    }
    display_memory.shown_legend = on;
}

int16_t BinIndex(int16_t line) {
    return line < 0 ? 0 : (line > 511 ? 511 : line);
}

} // namespace

int16_t* AttachTraceRows(int16_t* rows) {
    int16_t* before = trace_y;
    trace_y = rows;
    return before;
}

const int16_t* TraceRows() {
    return trace_y;
}

void ForgetDrawnTrace() {
    if (trace_y != nullptr)
        for (int i = 0; i < 512; ++i)
            trace_y[i] = 255;
}

const DisplayMemory& DisplayMemoryShown() {
    return display_memory;
}

void ClearGraticule() {
    MouseCall(MOUSE_HIDE);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setfillstyle(SOLID_FILL, BACKGROUND);
    bar(X(0), Y(-255), X(511), Y(0));
    MouseCall(MOUSE_SHOW);
}

void ResetDisplayMemory() {
    display_memory = DISPLAY_MEMORY_START;
}

void DrawSpectrum(const Spectrum& spectrum, uint8_t update_only) {
    const int16_t* levels = spectrum.spectrum_level;
    const bool full = update_only == 0;
    if (full) DrawFull();

    const SpanEntry& span = SelectedSpan();
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setfillstyle(SOLID_FILL, BACKGROUND);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setcolor(INK);

    const int16_t c1 = BinIndex(loop.cursor1_line);
    const int16_t c2 = BinIndex(loop.cursor2_line);
    const int16_t l1 = levels[c1];
    const int16_t l2 = levels[c2];

    MouseCall(MOUSE_IRQ_OFF);
    DrawCursorReadout(16, c1, l1, display_memory.shown_cursor1, display_memory.shown_level1, 88,
                      135, full, span);
    DrawCursorReadout(176, c2, l2, display_memory.shown_cursor2, display_memory.shown_level2, 247,
                      295, full, span);
    DrawDifference(c1, c2, l1, l2, full, span);
    DrawThd(spectrum.thd_percent, spectrum.thd_harmonics);
    display_memory.shown_level1 = l1;
    display_memory.shown_level2 = l2;
    DrawClock();
    MouseCall(MOUSE_IRQ_ON);

    if (WaterfallShown()) {
        const int db_per_div = settings.db_per_div != 0 ? settings.db_per_div : 1;
        DrawWaterfall(
            {10 * settings.floor_level, db_per_div, loop.cursor1_line, loop.cursor2_line});
    } else {
        DrawTrace(levels, full);
        DrawMaskLines(levels, LineFrequency(span, 1) * MultiplierFactor(span.multiplier),
                      10 * settings.floor_level, settings.db_per_div);
    }
    display_memory.shown_cursor1 = loop.cursor1_line;
    display_memory.shown_cursor2 = loop.cursor2_line;
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    if (display_memory.shown_traces != 0 || display_memory.shown_legend != 0) {
        MouseCall(MOUSE_IRQ_OFF);
        DrawLegend(full);
        MouseCall(MOUSE_IRQ_ON);
    }
    DrawMaskVerdict();
    DrawNoiseReadout(spectrum);
}
