// The main loop's state (not persisted), which the display, the menus and the documents read.
#pragma once
#include <cstdint>

// request_outstanding belongs to the instrument dialogue.
struct LoopState {
    bool acquisition_stopped = false; // no new data request is sent while set
    bool skip_processing = false;     // no new record this pass, or the current data are stale
    int16_t average_length = 1;       // averaging length for the next processed record
    int16_t auto_length = -1;         // automatic averaging length; -1 restarts it from 1
    int16_t auto_countdown = 1;       // records left before auto_length doubles
    bool active_cursor = false;       // false: the cursor keys move cursor 1; true: cursor 2
    int16_t cursor1_line = 0;         // cursor positions as bins 0..511
    int16_t cursor2_line = 0;
    uint8_t cursor1_peak = 0; // cursor positions as peak_table indexes (cursors on peaks)
    uint8_t cursor2_peak = 0;
    uint8_t cursor_step = 1;       // lines per step of a free cursor: 1, 2, 4, 8 or 16
    int16_t step_countdown = 4;    // steps left before cursor_step doubles
    uint32_t average_restarts = 0; // ResetAverage calls so far: the holds restart with the average
};

extern LoopState loop;

// Cursor hold-off after every step, in ticks; no record is taken while it runs.
constexpr uint16_t CURSOR_HOLDOFF_TICKS = 8;

// Puts every loop variable back to its start value.
void ResetMainLoopState();

// The next processed record starts a new average.
void ResetAverage();

// The automatic length schedule, once per processed record: sets average_length.
void AutoLengthStep();

// A free cursor's step goes back to one line, doubling again after four steps.
void RestartCursorStep();
