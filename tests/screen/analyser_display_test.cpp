// The spectrum display: header texts and read-outs, scales, grid, cursors and the trace, in a
// full redraw and in an update, read back from the framebuffer.
#include "screen/analyser_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/screen_probe.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/traces.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/clock.h"
#include "state/loop_state.h"
#include "state/settings.h"

namespace {

using probe::CountColour;
using probe::Pixel;
using probe::TextLeftBottom;
using probe::TextNear;

constexpr int X0 = grid_x0;
constexpr int Y0 = grid_y0;
constexpr int GREY = LIGHTGRAY;

class SpectrumDisplayTest : public ::testing::Test {
  protected:
    Spectrum spectrum{};
    int16_t trace[512];
    int16_t levels[512];

    void SetUp() override {
        probe::OpenHeadlessGraphics();
        SetDefaultSettings(COM1_BASE);
        settings.span_index = 0;
        settings.db_per_div = 10;
        settings.floor_level = 0;
        settings.average_type = 1;
        settings.average_count = 16;
        settings.auto_average = 0;
        settings.window_type = WINDOW_HANNING;
        settings.peaks_enabled = 1;
        settings.cursor_on_peaks = 0;
        settings.ref_level_index = 0;
        std::memset(&scope_driver, 0, sizeof scope_driver);
        std::strcpy(scope_driver.model, "TEST");
        SetSpan(0, 500, 'K', "%5.1f");
        SetSpan(1, 20, 'M', "%5.2f");
        scope_driver.span_count = 2;
        BuildReferenceTexts(settings.ref_unit);
        ResetMainLoopState();
        ResetDisplayMemory();
        spectrum.thd_percent = 0;
        spectrum.thd_harmonics = 0;
        spectrum.spectrum_level = levels; // the display draws what the tests put in levels
        for (int i = 0; i < 512; ++i)
            trace[i] = 255;
        AttachTraceRows(trace);
        Flat(600);
        ClearScreen();
    }
    void TearDown() override {
        AttachTraceRows(nullptr);
        closegraph();
    }

    static void SetSpan(int i, float full_scale, char multiplier, const char* format) {
        scope_driver.spans[i].full_scale = full_scale;
        scope_driver.spans[i].multiplier = multiplier;
        std::snprintf(scope_driver.spans[i].freq_format, sizeof scope_driver.spans[i].freq_format,
                      "%s", format);
    }
    static void ClearScreen() {
        setviewport(0, 0, 639, 479, 1);
        setfillstyle(SOLID_FILL, GREY);
        bar(0, 0, 639, 479);
    }
    void Flat(int16_t level) {
        for (int16_t& l : levels)
            l = level;
    }
};

// Texts drawn left and bottom at (+dx, dy) from the graticule origin.
bool HeaderText(const std::string& text, int dx, int dy, int colour = BLACK) {
    return TextLeftBottom(text, colour, X0 + dx, Y0 + dy);
}

TEST_F(SpectrumDisplayTest, FullRedrawShowsHeaderScalesAndReadouts) {
    loop.cursor1_line = 100;
    loop.cursor2_line = 50;
    levels[100] = 1000; // 0 dB
    levels[50] = 800;   // -20 dB
    spectrum.thd_percent = 10.0f;
    spectrum.thd_harmonics = 3;
    ClockTime before = ClockNow();
    DrawSpectrum(spectrum, 0);
    ClockTime after = ClockNow();

    // Row 1: the per-division value at +24 and the multiplier at +72 complete "X: ...Hz/DIV".
    EXPECT_TRUE(HeaderText("X: 31.250KHz/DIV", 0, -292));
    EXPECT_TRUE(HeaderText("Y: 10dB/DIV", 160, -292));
    EXPECT_TRUE(HeaderText(std::string("Ref(0dB): ") + RefLevelText(0), 352, -292));
    // Row 2.
    EXPECT_TRUE(HeaderText("Average: Power", 0, -279));
    EXPECT_TRUE(HeaderText("Average length:  16", 160, -279));
    EXPECT_TRUE(HeaderText("Weighting: Hanning", 352, -279));
    // Row 3: cursor 1 at bin 100 (97.66 KHz, 0 dB), cursor 2 at bin 50 (48.83 KHz, -20 dB), the
    // difference: frequency of cursor 1 minus cursor 2, level of cursor 2 minus cursor 1.
    EXPECT_TRUE(HeaderText("   97.7KHz/   0.0dB", 0, -266));
    EXPECT_TRUE(HeaderText("   48.8KHz/ -20.0dB", 160, -266));
    EXPECT_TRUE(HeaderText(":  48.8KHz/ -20.0dB", 360, -266));
    // Right column.
    EXPECT_TRUE(HeaderText("THD", 520, -244));
    EXPECT_TRUE(HeaderText("( 3)", 544, -240));
    EXPECT_TRUE(HeaderText(" 10.00%", 520, -232));
    EXPECT_TRUE(HeaderText("RIPPLE", 520, -214));
    EXPECT_TRUE(HeaderText("\xF1"
                           "0.7dB",
                           528, -204));
    EXPECT_TRUE(HeaderText("TIME", 520, -64));
    EXPECT_TRUE(HeaderText("DATE", 520, -34));
    auto clock_shown = [](const ClockTime& t) {
        static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        char time[16], date[16], year[16];
        std::snprintf(time, sizeof time, "%2d:%02d", t.hour, t.minute);
        std::snprintf(date, sizeof date, "%s,%2d", months[t.month - 1], t.day);
        std::snprintf(year, sizeof year, "%4d", t.year);
        return HeaderText(time, 536, -54) && HeaderText(date, 528, -24) &&
               HeaderText(year, 544, -14);
    };
    EXPECT_TRUE(clock_shown(before) || clock_shown(after));

    // Frequency labels centred below the graticule: 0, 62.5, ... 500 and the unit.
    for (int s = 0; s <= 512; s += 64) {
        char text[16];
        std::snprintf(text, sizeof text, "%5.1f", s * 500.0 / 512.0);
        EXPECT_TRUE(TextNear(text, BLACK, X0 + s - 20, Y0 + 8, 2)) << text;
    }
    EXPECT_TRUE(TextNear("KHz", BLACK, X0 + 256 - 12, Y0 + 19, 2));
    EXPECT_TRUE(TextNear("dB", BLACK, X0 - 6 - 16, Y0 - 258 - 4, 2));

    // The dotted right edge and the division marks along the top.
    for (int s = 0; s <= 255; s += 5)
        EXPECT_EQ(Pixel(X0 + 512, Y0 - s), WHITE) << s;
    for (int s = 0; s <= 512; s += 32)
        EXPECT_EQ(Pixel(X0 + s, Y0 - 255 - 0), WHITE) << s;
    // The read-out boxes: solid around cursor 1, dashed around cursor 2.
    EXPECT_EQ(CountColour(YELLOW, X0 - 1, Y0 - 277, X0 + 154, Y0 - 277), 156);
    int dashed = CountColour(YELLOW, X0 + 159, Y0 - 277, X0 + 314, Y0 - 277);
    EXPECT_GT(dashed, 40);
    EXPECT_LT(dashed, 156);
}

struct YScaleCase {
    uint8_t db_per_div;
    uint8_t floor_level;
    int labels[7];
};

TEST_F(SpectrumDisplayTest, YLabelsFollowResolutionAndFloor) {
    const YScaleCase cases[] = {
        {10, 0, {-100, -80, -60, -40, -20, 0, 20}},
        {1, 100, {0, 2, 4, 6, 8, 10, 12}},
        {5, 60, {-40, -30, -20, -10, 0, 10, 20}},
    };
    for (const YScaleCase& c : cases) {
        settings.db_per_div = c.db_per_div;
        settings.floor_level = c.floor_level;
        DrawSpectrum(spectrum, 0);
        for (int k = 0; k < 7; ++k) {
            char text[8];
            std::snprintf(text, sizeof text, "%3i", c.labels[k]);
            int width = 8 * static_cast<int>(std::strlen(text));
            // Right-justified at x - 6, centred on the grid line.
            EXPECT_TRUE(TextNear(text, BLACK, X0 - 6 - width, Y0 - 40 * k - 4, 2))
                << int(c.db_per_div) << " dB/div, label " << text;
        }
    }
}

TEST_F(SpectrumDisplayTest, FullRedrawAfterChangesLeavesNothingOfTheOldScreen) {
    // The old screen: one span, scale, reference, averaging, window, cursors and trace.
    loop.cursor1_line = 200;
    loop.cursor2_line = 300;
    levels[200] = 1100;
    DrawSpectrum(spectrum, 0);
    DrawSpectrum(spectrum, 1);

    // Everything changes, then a full redraw.
    settings.span_index = 1;
    settings.db_per_div = 1;
    settings.floor_level = 100;
    settings.ref_level_index = 5;
    settings.average_type = 3;
    settings.auto_average = 1;
    settings.window_type = WINDOW_RECTANGLE;
    loop.cursor1_line = 20;
    loop.cursor2_line = 480;
    spectrum.thd_percent = 1.5f;
    Flat(1003);
    levels[20] = 1010;
    DrawSpectrum(spectrum, 0);
    probe::Region dirty = probe::Snapshot(0, 0, 639, 479);

    // The same state drawn once on an empty screen.
    ClearScreen();
    ResetDisplayMemory();
    for (int16_t& t : trace)
        t = 255;
    DrawSpectrum(spectrum, 0);
    probe::Region clean = probe::Snapshot(0, 0, 639, 479);

    EXPECT_EQ(probe::Differences(dirty, clean), 0);
    EXPECT_TRUE(HeaderText("X:  1.250MHz/DIV", 0, -292));
    EXPECT_TRUE(HeaderText("Average length: AUTO", 160, -279));
    EXPECT_TRUE(HeaderText("Weighting: Rectangle", 352, -279));
    EXPECT_TRUE(HeaderText("\xF1"
                           "2.0dB",
                           528, -204));
}

TEST_F(SpectrumDisplayTest, UpdateChangesOnlyReadoutsThdClockAndGraticule) {
    loop.cursor1_line = 100;
    loop.cursor2_line = 50;
    DrawSpectrum(spectrum, 0);
    probe::Region before = probe::Snapshot(0, 0, 639, 479);

    loop.cursor1_line = 300;
    loop.cursor2_line = 310;
    levels[300] = 900;
    levels[310] = 700;
    for (int i = 400; i < 450; ++i)
        levels[i] = 1200;
    spectrum.thd_percent = 42.0f;
    spectrum.thd_harmonics = 5;
    DrawSpectrum(spectrum, 1);
    probe::Region after = probe::Snapshot(0, 0, 639, 479);

    struct Box {
        int l, t, r, b;
    };
    const Box allowed[] = {
        {X0 + 16, Y0 - 274, X0 + 495, Y0 - 266},  // read-outs
        {X0 + 520, Y0 - 248, X0 + 567, Y0 - 232}, // THD
        {X0 + 528, Y0 - 62, X0 + 575, Y0 - 14},   // time and date
        {X0, Y0 - 255, X0 + 511, Y0},             // graticule
    };
    int changed = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            size_t i = static_cast<size_t>(y) * 640 + x;
            if (before.pixels[i] == after.pixels[i]) continue;
            ++changed;
            bool inside = false;
            for (const Box& b : allowed)
                inside = inside || (x >= b.l && x <= b.r && y >= b.t && y <= b.b);
            if (!inside) ++outside;
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(HeaderText("  293.0KHz/ -10.0dB", 0, -266));
    EXPECT_TRUE(HeaderText("  302.7KHz/ -30.0dB", 160, -266));
    EXPECT_TRUE(HeaderText(":  -9.8KHz/ -20.0dB", 360, -266));
    EXPECT_TRUE(HeaderText("( 5)", 544, -240));
    EXPECT_TRUE(HeaderText(" 42.00%", 520, -232));
}

TEST_F(SpectrumDisplayTest, ReadoutFieldsAreErasedOnlyWhenTheirValueChanged) {
    loop.cursor1_line = 100;
    loop.cursor2_line = 50;
    spectrum.thd_percent = 10.0f;
    DrawSpectrum(spectrum, 0);
    // Marks on blank pixels above the glyph rows of each field: an erasing bar removes them.
    const int mark_y = Y0 - 274;
    auto mark = [&](int dx) { putpixel(X0 + dx, mark_y, RED); };
    auto marked = [&](int dx) { return Pixel(X0 + dx, mark_y) == RED; };
    mark(20);  // cursor 1 frequency
    mark(90);  // cursor 1 level
    mark(180); // cursor 2 frequency
    mark(250); // cursor 2 level
    mark(370); // difference frequency
    mark(450); // difference level
    putpixel(X0 + 560, Y0 - 236, RED);

    // Cursor 1 moves onto a bin of the same level: only its frequency field is cleared (and the
    // difference's frequency, which changed with it).
    loop.cursor1_line = 101;
    spectrum.thd_percent = 10.004f; // the same hundredths: THD is not redrawn
    DrawSpectrum(spectrum, 1);
    EXPECT_FALSE(marked(20));
    EXPECT_TRUE(marked(90));
    EXPECT_TRUE(marked(180));
    EXPECT_TRUE(marked(250));
    EXPECT_FALSE(marked(370));
    EXPECT_TRUE(marked(450));
    EXPECT_EQ(Pixel(X0 + 560, Y0 - 236), RED);

    // Now the level under cursor 2 changes.
    mark(20);
    mark(370);
    levels[50] = 700;
    spectrum.thd_percent = 10.01f;
    DrawSpectrum(spectrum, 1);
    EXPECT_TRUE(marked(20));
    EXPECT_TRUE(marked(90));
    EXPECT_TRUE(marked(180));
    EXPECT_FALSE(marked(250));
    EXPECT_TRUE(marked(370));
    EXPECT_FALSE(marked(450));
    EXPECT_NE(Pixel(X0 + 560, Y0 - 236), RED);
}

struct TraceCase {
    uint8_t db_per_div;
    uint8_t floor_level;
    int16_t level;
    int16_t y;
};

TEST_F(SpectrumDisplayTest, TraceHeightsAreNotClamped) {
    const TraceCase cases[] = {
        {10, 0, 1000, 55},    // 0 dB on a -100 dB floor
        {1, 100, 1000, 255},  // 0 dB on a 0 dB floor
        {10, 0, -500, 355},   // below the floor: beyond the bottom line
        {10, 0, 2000, -145},  // above the top line
        {3, 0, 1001, -412},   // 2002 / 3 truncates to 667
        {3, 10, 99, 255},     // -2 / 3 truncates toward zero, to 0
        {10, 0, 20000, 2808}, // 40000 wraps to -25536 in 16 bits
        {0, 0, 1000, -1745},  // no resolution: taken as 1 dB/div, never a division by zero
    };
    for (const TraceCase& c : cases) {
        settings.db_per_div = c.db_per_div;
        settings.floor_level = c.floor_level;
        Flat(c.level);
        DrawSpectrum(spectrum, 1);
        EXPECT_EQ(trace[0], c.y) << c.level;
        EXPECT_EQ(trace[511], c.y) << c.level;
    }
}

TEST_F(SpectrumDisplayTest, TraceOutsideTheGraticuleIsClipped) {
    DrawSpectrum(spectrum, 0);
    probe::Region below = probe::Snapshot(X0 - 4, Y0 + 1, X0 + 516, Y0 + 30);
    probe::Region above = probe::Snapshot(X0 - 4, Y0 - 263, X0 + 516, Y0 - 256);
    loop.cursor1_line = loop.cursor2_line = 600; // no cursor line in the way
    for (int16_t level : {int16_t(-500), int16_t(3000), int16_t(-500)}) {
        Flat(level);
        DrawSpectrum(spectrum, 1);
        // Nothing of the trace in the graticule, and nothing outside it.
        EXPECT_EQ(CountColour(BLACK, X0, Y0 - 255, X0 + 511, Y0), 0) << level;
        EXPECT_EQ(probe::Differences(below, probe::Snapshot(X0 - 4, Y0 + 1, X0 + 516, Y0 + 30)), 0);
        EXPECT_EQ(probe::Differences(above, probe::Snapshot(X0 - 4, Y0 - 263, X0 + 516, Y0 - 256)),
                  0);
    }
    // A segment that leaves the graticule is cut at its edge: at 10 dB/div a fall from 0 dB to
    // far below the floor still reaches the bottom line.
    Flat(-500);
    levels[100] = 1000;
    DrawSpectrum(spectrum, 1);
    EXPECT_EQ(Pixel(X0 + 100, Y0 - 255 + 55), BLACK);
    EXPECT_GT(CountColour(BLACK, X0 + 99, Y0 - 1, X0 + 101, Y0), 0);
}

TEST_F(SpectrumDisplayTest, UpdateErasesTheOldTraceAndRestoresTheGrid) {
    loop.cursor1_line = 64;
    loop.cursor2_line = 130;
    DrawSpectrum(spectrum, 0);
    // An old trace with a comb of peaks and its cursors elsewhere.
    for (int i = 0; i < 512; ++i)
        levels[i] = static_cast<int16_t>(i % 9 == 0 ? 1200 : 300);
    DrawSpectrum(spectrum, 1);
    loop.cursor1_line = 200;
    loop.cursor2_line = 201;
    Flat(700);
    DrawSpectrum(spectrum, 1);
    probe::Region dirty = probe::Snapshot(X0, Y0 - 255, X0 + 511, Y0);

    ClearScreen();
    ResetDisplayMemory();
    for (int16_t& t : trace)
        t = 255;
    DrawSpectrum(spectrum, 0);
    probe::Region clean = probe::Snapshot(X0, Y0 - 255, X0 + 511, Y0);
    EXPECT_EQ(probe::Differences(dirty, clean), 0);

    // The grid: vertical lines every 32 columns dotted every 5 pixels, horizontal lines every 20
    // pixels dotted every 4 columns; the trace (y 115) and the cursors lie over it.
    const int trace_row = 255 - (700 * 2) / 10;
    for (int i = 0; i < 512; ++i) {
        if (i == 200 || i == 201) continue;
        for (int y = 0; y <= 255; ++y) {
            if (y >= trace_row - 1 && y <= trace_row + 1) continue;
            bool dot = (i % 32 == 0 && (255 - y) % 5 == 0) || (i % 4 == 0 && (255 - y) % 20 == 0);
            ASSERT_EQ(Pixel(X0 + i, Y0 - 255 + y) == WHITE, dot) << i << "," << y;
        }
    }
    EXPECT_EQ(CountColour(BLACK, X0, Y0 - 255 + trace_row, X0 + 511, Y0 - 255 + trace_row), 512);
}

TEST_F(SpectrumDisplayTest, CursorLinesMoveWithoutTraces) {
    loop.cursor1_line = 100;
    loop.cursor2_line = 300;
    Flat(-500); // the trace stays out of sight
    DrawSpectrum(spectrum, 0);
    auto yellow = [](int i) { return CountColour(YELLOW, X0 + i, Y0 - 255, X0 + i, Y0); };
    EXPECT_EQ(yellow(100), 256); // solid
    EXPECT_GT(yellow(300), 64);  // dashed
    EXPECT_LT(yellow(300), 256);

    loop.cursor1_line = 101;
    loop.cursor2_line = 0;
    DrawSpectrum(spectrum, 1);
    EXPECT_EQ(yellow(100), 0);
    EXPECT_EQ(yellow(300), 0);
    EXPECT_EQ(yellow(101), 256);
    EXPECT_GT(yellow(0), 64);
    EXPECT_EQ(CountColour(YELLOW, X0, Y0 - 255, X0 + 511, Y0), yellow(0) + 256);
}

TEST_F(SpectrumDisplayTest, FrequencyFormatFromTheDriverFileIsUsedOnlyWhenItIsANumber) {
    SetSpan(0, 500, 'K', "%n%s%");
    loop.cursor1_line = 100;
    DrawSpectrum(spectrum, 0);
    EXPECT_TRUE(TextNear(" 62.5", BLACK, X0 + 64 - 20, Y0 + 8, 2));
    EXPECT_TRUE(HeaderText("   97.7KHz/", 0, -266));

    SetSpan(0, 500, 'K', "%5.0f");
    ClearScreen();
    ResetDisplayMemory();
    DrawSpectrum(spectrum, 0);
    EXPECT_TRUE(TextNear("  125", BLACK, X0 + 128 - 20, Y0 + 8, 2));
    EXPECT_TRUE(HeaderText("     98KHz/", 0, -266));
    EXPECT_TRUE(HeaderText(":    98KHz/", 360, -266));
}

// Hold and reference traces drawn update after update, only where they changed or were hit,
// end as a fresh drawing of the same traces shows them: the live trace on top everywhere,
// nothing left behind, at most the order of two extra traces where they cross differing. Off
// again, they and their legend are gone.
TEST_F(SpectrumDisplayTest, ExtraTracesDrawnBitByBitLookAsDrawnAfresh) {
    ResetTraceTools();
    SwitchMaxHold(true);
    SwitchMinHold(true);
    uint32_t seed = 3;
    auto grass = [&](int16_t* out) {
        for (int k = 0; k < 512; ++k) {
            seed = seed * 1103515245u + 12345u;
            out[k] = static_cast<int16_t>(350 + (seed >> 16) % 200 + (k % 100 == 50 ? 500 : 0));
        }
    };
    grass(levels);
    StoreReference(levels, ref_level_table[0].volts_pp);
    loop.cursor1_line = 60;
    loop.cursor2_line = 200;
    for (int n = 0; n < 12; ++n) {
        grass(levels);
        UpdateHolds(levels, 0);
        if (n == 6) loop.cursor1_line = 61;
        DrawSpectrum(spectrum, n == 0 ? 0 : 1);
    }
    const probe::Region drawn = probe::Snapshot(X0, Y0 - 255, X0 + 511, Y0);
    EXPECT_TRUE(TextLeftBottom("MAX", LIGHTRED, X0 + 544, Y0 - 4));
    EXPECT_TRUE(TextLeftBottom("MIN", BLUE, X0 + 544, Y0 + 6));
    EXPECT_TRUE(TextLeftBottom("REF", GREEN, X0 + 544, Y0 + 16));

    ClearScreen();
    ResetDisplayMemory();
    for (int16_t& t : trace)
        t = 255;
    DrawSpectrum(spectrum, 0);
    const probe::Region fresh = probe::Snapshot(X0, Y0 - 255, X0 + 511, Y0);
    auto extra = [](int c) { return c == LIGHTRED || c == BLUE || c == GREEN; };
    int order = 0;
    for (size_t i = 0; i < drawn.pixels.size(); ++i) {
        const int a = drawn.pixels[i], b = fresh.pixels[i];
        const int x = X0 + static_cast<int>(i % 512), y = Y0 - 255 + static_cast<int>(i / 512);
        ASSERT_EQ(a == BLACK, b == BLACK) << x << "," << y;
        if (a != b) {
            ASSERT_TRUE(extra(a) && extra(b)) << x << "," << y << ": " << a << " " << b;
            ++order;
        }
    }
    EXPECT_GT(CountColour(LIGHTRED, X0, Y0 - 255, X0 + 511, Y0), 300);
    EXPECT_GT(CountColour(BLUE, X0, Y0 - 255, X0 + 511, Y0), 300);
    EXPECT_GT(CountColour(GREEN, X0, Y0 - 255, X0 + 511, Y0), 100);
    EXPECT_LT(order, 40);

    SwitchMaxHold(false);
    SwitchMinHold(false);
    ShowReference(false);
    DrawSpectrum(spectrum, 1);
    for (int c : {LIGHTRED, BLUE, GREEN})
        EXPECT_EQ(CountColour(c, 0, 0, 639, 479), 0) << c;
}

// A reference at the 16-bit limits stands far off the graticule: above it at the top limit,
// below it at the bottom one, never wrapped onto a row inside (the live trace's 16-bit rows
// would put +3176.7 dB on the -100 dB row).
TEST_F(SpectrumDisplayTest, AReferenceAtTheLevelLimitsIsNotWrappedIntoTheGraticule) {
    for (int16_t limit : {int16_t{32767}, int16_t{-32768}}) {
        ResetTraceTools();
        for (int k = 0; k < 512; ++k)
            levels[k] = limit;
        StoreReference(levels, ref_level_table[0].volts_pp);
        for (int k = 0; k < 512; ++k)
            levels[k] = 500; // the live trace at -50 dB
        DrawSpectrum(spectrum, 0);
        EXPECT_EQ(CountColour(GREEN, X0, Y0 - 255, X0 + 511, Y0), 0) << limit;
    }
    ResetTraceTools();
}

} // namespace
