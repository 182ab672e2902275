// The main event loop: buttons and keys, acquisition, cursor steps and the spectrum update.
#pragma once
#include <cstdint>

#include "ui/event_code.h"

// Loop state (not persisted). request_outstanding belongs to the instrument dialogue.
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

// True for the codes of the cursor step keys, Left and Right.
bool IsCursorStep(EventCode code);

// A free cursor's step goes back to one line, doubling again after four steps.
void RestartCursorStep();

// The key a pass acts on: cursor buttons act while pressed (a press in progress with Left or
// Right gives a step and a beep each pass; their completion gives EVENT_NONE), every other code as
// is.
EventCode PassKey(EventCode result, EventCode pressed_code);

// The cursor keys: Left steps the active cursor down, Right up, free or on peaks, with the
// growing step of a free cursor; then the read-outs and the trace are redrawn.
void StepCursor(EventCode key);

// Up: the other cursor becomes active; the active-cursor frame follows (solid for cursor 1,
// dashed for cursor 2).
void SwitchActiveCursor();

// F1: stops or restarts the acquisition, swaps button 1's face and redraws that button; a
// restart also restarts the average.
void ToggleAcquisition();

// Esc: the exit question. True when the user answered Y.
bool AskExit();

// Carries out the command of one key (after the record of the pass was taken), then discards
// pending input and limits the pointer to the button strip again.
void RunCommand(EventCode key);

// After a new record: automatic length, ProcessRecord, peaks, cursors on peaks, THD, and the
// display update.
void ProcessNewRecord();

// What a pass tells the loop: go on, or end because the exit was confirmed (also by an end
// signal or the window's close) or because the link to the instrument was lost.
enum : int { LOOP_GO_ON = 0, LOOP_EXIT = 1, LOOP_LINK_LOST = 2 };

// One pass of the loop: LOOP_GO_ON, LOOP_EXIT or LOOP_LINK_LOST.
int MainLoopPass();

// Runs passes until the user confirms the exit question or the link to the instrument is lost;
// gives the last pass's result.
int RunMainLoop();
