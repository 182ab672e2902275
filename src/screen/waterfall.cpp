// The waterfall.
#include "screen/waterfall.h"

#include <cstdio>
#include <cstring>

#include "screen/analyser_display.h"
#include "ui/graphics.h"
#include "ui/mouse.h"
#include "ui/screen_note.h"

namespace {

// Dark to bright: black, the blues, the greens, yellow, the reds, magenta, white.
constexpr uint8_t SCALE[WATERFALL_COLOURS] = {
    BLACK, BLUE, LIGHTBLUE, CYAN, LIGHTCYAN, GREEN, LIGHTGREEN, YELLOW, BROWN, RED, LIGHTRED, WHITE,
};
constexpr int BACKGROUND = LIGHTGRAY;
constexpr int CURSOR_COLOUR = YELLOW;
constexpr int INK = BLACK;

// The legend: a bar of the scale's steps under the graticule's right half, the level of its
// ends beside it, in the band between the frequency labels and the buttons.
constexpr int LEGEND_X = 276;
constexpr int LEGEND_Y = 426;
constexpr int LEGEND_STEP = 8; // pixels a colour
constexpr int LEGEND_H = 8;

struct WaterfallState {
    bool on;
    int count;  // rows held
    int newest; // index of the newest row
    int16_t rows[WATERFALL_ROWS][WATERFALL_LINES];
};

WaterfallState waterfall;

} // namespace

void ResetWaterfall() {
    waterfall.on = false;
    waterfall.count = 0;
    waterfall.newest = 0;
}

bool WaterfallShown() {
    return waterfall.on;
}

void SwitchWaterfall(bool on) {
    waterfall.on = on;
}

void WaterfallTakeRecord(const int16_t* levels) {
    waterfall.newest = (waterfall.newest + 1) % WATERFALL_ROWS;
    std::memcpy(waterfall.rows[waterfall.newest], levels, sizeof waterfall.rows[0]);
    if (waterfall.count < WATERFALL_ROWS) waterfall.count++;
}

int WaterfallRowCount() {
    return waterfall.count;
}

int WaterfallColour(int16_t level, int floor_units, int db_per_div) {
    if (db_per_div < 1) db_per_div = 1;
    // The graticule's 256 rows hold 128 * db_per_div tenths of a dB above the floor.
    const int span = 128 * db_per_div;
    const int above = level - floor_units;
    if (above <= 0) return SCALE[0];
    if (above >= span) return SCALE[WATERFALL_COLOURS - 1];
    return SCALE[above * WATERFALL_COLOURS / span];
}

void DrawWaterfall(const WaterfallView& view) {
    MouseCall(MOUSE_HIDE);
    setviewport(grid_x0, grid_y0 - 255, grid_x0 + 511, grid_y0, 1);
    for (int r = 0; r < WATERFALL_ROWS; r++) {
        if (r >= waterfall.count) {
            setcolor(BACKGROUND);
            line(0, r, WATERFALL_LINES - 1, r);
            continue;
        }
        const int16_t* row =
            waterfall.rows[(waterfall.newest - r + WATERFALL_ROWS) % WATERFALL_ROWS];
        // Runs of one colour as one line each.
        int start = 0;
        int colour = WaterfallColour(row[0], view.floor_units, view.db_per_div);
        for (int k = 1; k <= WATERFALL_LINES; k++) {
            const int c = k < WATERFALL_LINES
                              ? WaterfallColour(row[k], view.floor_units, view.db_per_div)
                              : -1;
            if (c == colour) continue;
            setcolor(colour);
            line(start, r, k - 1, r);
            start = k;
            colour = c;
        }
    }
    setcolor(CURSOR_COLOUR);
    if (view.cursor1 >= 0 && view.cursor1 < WATERFALL_LINES)
        line(view.cursor1, 0, view.cursor1, 255);
    if (view.cursor2 >= 0 && view.cursor2 < WATERFALL_LINES) {
        setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
        line(view.cursor2, 0, view.cursor2, 255);
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    }
    setviewport(0, 0, 639, 479, 1);
    // The legend every time (a saved document's note may have had its place), but not under
    // the note itself.
    if (!ScreenNoteShown()) {
        setfillstyle(SOLID_FILL, BACKGROUND);
        bar(LEGEND_X - 36, LEGEND_Y, LEGEND_X + WATERFALL_COLOURS * LEGEND_STEP + 36,
            LEGEND_Y + LEGEND_H - 1);
        for (int i = 0; i < WATERFALL_COLOURS; i++) {
            setfillstyle(SOLID_FILL, SCALE[i]);
            bar(LEGEND_X + i * LEGEND_STEP, LEGEND_Y, LEGEND_X + (i + 1) * LEGEND_STEP - 1,
                LEGEND_Y + LEGEND_H - 1);
        }
        char text[16];
        setcolor(INK);
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        std::snprintf(text, sizeof text, "%4d", view.floor_units / 10 - 100);
        outtextxy(LEGEND_X - 36, LEGEND_Y + LEGEND_H - 1, text);
        std::snprintf(text, sizeof text, "%ddB",
                      (view.floor_units + 128 * view.db_per_div) / 10 - 100);
        outtextxy(LEGEND_X + WATERFALL_COLOURS * LEGEND_STEP + 4, LEGEND_Y + LEGEND_H - 1, text);
    }
    MouseCall(MOUSE_SHOW);
}

void EraseWaterfall() {
    MouseCall(MOUSE_HIDE);
    setviewport(0, 0, 639, 479, 1);
    ClearGraticule();
    setfillstyle(SOLID_FILL, BACKGROUND);
    bar(LEGEND_X - 36, LEGEND_Y, LEGEND_X + WATERFALL_COLOURS * LEGEND_STEP + 36,
        LEGEND_Y + LEGEND_H - 1);
    MouseCall(MOUSE_SHOW);
}
