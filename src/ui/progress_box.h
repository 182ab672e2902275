// The progress box: a title and a bar that fills from red to blue as the work goes on.
#pragma once
#include <cstdint>

enum : int8_t { PROGRESS_OPEN = 0, PROGRESS_STEP = -1 };

// The box reaches this far from its centre each way.
constexpr int16_t PROGRESS_HALF_WIDTH = 213;
constexpr int16_t PROGRESS_HALF_HEIGHT = 23;

// One progress box: where and what the caller asks for, and how far its bar is drawn.
struct ProgressBoxState {
    int16_t x = 320; // the centre; PROGRESS_OPEN moves it so that the box stays on the screen
    int16_t y = 240;
    int16_t max = 100; // the value of a full bar, at least 1
    const char* title = nullptr;
    int32_t scale = 1024; // 102400 / max, in 1/256 pixel per unit
    int16_t last = 0;     // the value the bar shows
};

// PROGRESS_OPEN draws the box around (box->x, box->y) with value as done; PROGRESS_STEP fills
// the bar up to value (of box->max).
void ProgressBox(ProgressBoxState* box, int8_t mode, int16_t value);
