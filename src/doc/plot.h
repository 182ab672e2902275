// The HPGL plot writer: the current analysis (read-outs, scales, trace, cursors and title) as a
// plot file, after the user's template header.hgl.
//
// Results: WritePlot returns an int16_t PLOT_ code as the design gives it, 0 for success.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"

// Orientation flag: bit 0 set landscape, clear portrait.
enum : uint8_t { PLOT_PORTRAIT = 0, PLOT_LANDSCAPE = 1 };

// The template copied into every plot, from the current directory. It makes byte 21 the label
// terminator.
constexpr const char* PLOT_TEMPLATE_NAME = "header.hgl";

// Results of WritePlot.
enum : int16_t {
    PLOT_OK = 0,
    PLOT_CANNOT_CREATE = 1,
    PLOT_NO_MEMORY = 2,
    PLOT_NO_TEMPLATE = 3,
    PLOT_WRITE_FAILED = -1, // the file is kept as far as it was written
};

// The work buffer: the template is copied and every statement formatted through it.
constexpr int PLOT_BUFFER_SIZE = 16767;

// The trace height of a level in the trace scale (8 units a pixel of the display, 160 a
// division), limited to 0..2047.
int PlotTraceHeight(int16_t level);

// The 88 bytes that draw the micro sign of dBµ with the pen, in place of the character.
extern const char PLOT_MICRO_DRAWING[];

// The plot of the spectrum (its levels and THD) and of the settings, as path. Returns a PLOT_
// code.
int16_t WritePlot(const Spectrum& spectrum, const char* path, uint8_t orientation);
