// The progress box: a title and a bar that fills from red to blue as the work goes on.
#pragma once
#include <cstdint>

enum : int8_t { PROGRESS_OPEN = 0, PROGRESS_STEP = -1 };

// The box reaches this far from its centre each way.
constexpr int16_t PROGRESS_HALF_WIDTH = 213;
constexpr int16_t PROGRESS_HALF_HEIGHT = 23;

// Progress box settings.
extern int16_t progress_x;
extern int16_t progress_y;
extern int16_t progress_max;
extern const char* progress_title;

// PROGRESS_OPEN draws the box around (progress_x, progress_y) with value as done;
// PROGRESS_STEP fills the bar up to value (of progress_max).
void ProgressBox(int8_t mode, int16_t value);
