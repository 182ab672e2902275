// The waterfall: the graticule shows the last 256 displayed records as rows of the 16 colours,
// newest at the top, the level scale as the colour scale, with a colour legend under the
// graticule. Off at start; while off nothing of it is drawn, but the rows are kept, so switching
// it on shows the recent past at once.
#pragma once
#include <cstdint>

constexpr int WATERFALL_ROWS = 256;
constexpr int WATERFALL_LINES = 512;
constexpr int WATERFALL_COLOURS = 12; // the steps of the colour scale

// What the waterfall draws with: the level scale of the graticule and the cursor lines.
struct WaterfallView {
    int floor_units; // the level at the graticule's bottom row, tenths of a dB (10 * floor_level)
    int db_per_div;  // the graticule's resolution, 1..10
    int16_t cursor1; // the lines of the cursors, drawn over the rows
    int16_t cursor2;
};

// Everything forgotten and off, as at program start.
void ResetWaterfall();
// True while the graticule shows the waterfall.
bool WaterfallShown();
// F12: on or off. The caller redraws the display after a switch (full).
void SwitchWaterfall(bool on);
// Keeps one displayed record's levels (WATERFALL_LINES) as the newest row.
void WaterfallTakeRecord(const int16_t* levels);
// The rows held, up to WATERFALL_ROWS.
int WaterfallRowCount();
// The colour of a level on the scale: from the darkest step at the bottom row to the brightest
// at the top row and above.
int WaterfallColour(int16_t level, int floor_units, int db_per_div);
// Draws the rows into the graticule (the newest at the top row, rows not yet taken in the
// background colour), the cursor lines over them, and the legend (not while a saved document's
// note has its band).
void DrawWaterfall(const WaterfallView& view);
// Erases the rows and the legend to the background (when the waterfall goes off; the display's
// full redraw then puts the grid and the traces back).
void EraseWaterfall();
