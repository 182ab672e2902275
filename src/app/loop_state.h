// The main loop's state (not persisted), which the display, the menus and the documents read.
#pragma once
#include <cstdint>

// request_outstanding belongs to the instrument dialogue.
extern bool acquisition_stopped; // no new data request is sent while set
extern bool skip_processing;     // no new record this pass, or the current data are stale
extern int16_t average_length;   // averaging length for the next processed record
extern int16_t auto_length;      // automatic averaging length; -1 restarts it from 1
extern int16_t auto_countdown;   // records left before auto_length doubles
extern bool active_cursor;       // false: the cursor keys move cursor 1; true: cursor 2
extern int16_t cursor1_line;     // cursor positions as bins 0..511
extern int16_t cursor2_line;
extern uint8_t cursor1_peak; // cursor positions as peak_table indexes (cursors on peaks)
extern uint8_t cursor2_peak;
extern uint8_t cursor_step;    // lines per step of a free cursor: 1, 2, 4, 8 or 16
extern int16_t step_countdown; // steps left before cursor_step doubles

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
