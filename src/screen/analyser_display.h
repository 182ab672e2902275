// The spectrum display: graticule, trace, cursors and the header panel with its read-outs.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "state/settings.h"

// Bottom-left corner of the 512 x 256-pixel graticule.
constexpr int16_t grid_x0 = 51;
constexpr int16_t grid_y0 = 380;

// The rows of the trace as last drawn, per bin, in graticule coordinates (0 top line, 255
// bottom line): 512 entries (1024 bytes) that the link start-up takes and hands to the display
// for the whole run. Returns the buffer attached before (null for none); null detaches it.
int16_t* AttachTraceRows(int16_t* rows);
// The attached buffer, or null.
const int16_t* TraceRows();
// The graticule is empty: the next update finds no old trace to erase.
void ForgetDrawnTrace();

// What the display showed last: used to erase selectively and to decide what to redraw.
struct DisplayMemory {
    uint8_t shown_span_index;
    uint8_t shown_db_per_div;
    uint8_t shown_floor_level;
    char shown_ref_text[22];
    int16_t shown_cursor1;
    int16_t shown_cursor2;
    int16_t shown_level1;
    int16_t shown_level2;
    int16_t shown_thd; // trunc(the spectrum's thd_percent * 100); -1 forces a redraw
    uint8_t shown_minute;
    uint8_t shown_day;
    // The hold and reference traces on screen (bit n: trace n of the trace tools), their y as
    // last drawn (as the trace rows), and their legend.
    uint8_t shown_traces;
    uint8_t shown_legend;
    int16_t shown_trace_y[3][512];
};

// What the display showed last (the module's record).
const DisplayMemory& DisplayMemoryShown();

// "JAN" ... "DEC": the month of the date read-out (and of the plot's date label).
extern const char* const month_names[12];

// Clears the inside of the graticule to the background (before a full redraw, when something
// drawn over it, the waterfall or a mask's lines, goes away).
void ClearGraticule();

// Puts the display memory back to its start values (as at program start).
void ResetDisplayMemory();

// Draws the spectrum display from the spectrum's 512 levels and its THD. update_only 0: frame,
// fixed labels, scales and grid, then the update; non-zero: only the read-outs, THD, clock, date
// and the trace.
void DrawSpectrum(const Spectrum& spectrum, uint8_t update_only);
