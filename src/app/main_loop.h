// The main event loop: buttons and keys, acquisition, cursor steps and the spectrum update.
//
// Results: a pass and the loop return a LOOP_ code, LOOP_GO_ON (0) while the run goes on.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "state/loop_state.h"
#include "ui/event_code.h"

// True for the codes of the cursor step keys, Left and Right.
bool IsCursorStep(EventCode code);

// The key a pass acts on: cursor buttons act while pressed (a press in progress with Left or
// Right gives a step and a beep each pass; their completion gives EVENT_NONE), every other code as
// is.
EventCode PassKey(EventCode result, EventCode pressed_code);

// The cursor keys: Left steps the active cursor down, Right up, free or on peaks, with the
// growing step of a free cursor; then the read-outs and the trace are redrawn.
void StepCursor(Spectrum* spectrum, EventCode key);

// A click on the graticule at screen column x: the active cursor to that line (free cursors)
// or to the peak nearest to it (cursors on peaks, when there are peaks); then the read-outs
// and the trace are redrawn.
void PlaceCursorAtClick(Spectrum* spectrum, int16_t x);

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
void RunCommand(Spectrum* spectrum, EventCode key);

// After a new record in spectrum's work buffer: automatic length, ProcessRecord, peaks, cursors
// on peaks, THD, and the display update.
void ProcessNewRecord(Spectrum* spectrum);

// What a pass tells the loop: go on, or end because the exit was confirmed (also by an end
// signal or the window's close) or because the link to the instrument was lost.
enum : int { LOOP_GO_ON = 0, LOOP_EXIT = 1, LOOP_LINK_LOST = 2 };

// One pass of the loop, a record taken going into spectrum: LOOP_GO_ON, LOOP_EXIT or
// LOOP_LINK_LOST.
int MainLoopPass(Spectrum* spectrum);

// True between two passes of the loop with no record requested and not yet taken: what the
// user's last command started (a settings change's records, the one on its way at a stop) is
// done and shown. Never true while the acquisition runs, since a request is then always out.
bool MainLoopSettled();

// --measure: from the first pass on the loop runs that many seconds, then writes the report
// line on the standard output and ends as a confirmed exit does. 0 (the default) never.
void ArmMeasureRun(double seconds);
// True when the --measure run's report was judged against a mask and failed.
bool MeasureRunMaskFailed();

// --reconnect: a lost link is brought back (Reconnect, up to RECONNECT_TRIES in a row) and the
// run goes on; each loss and recovery is said on the console with its time. Off by default: the
// loss ends the run.
constexpr int RECONNECT_TRIES = 5;
void ArmReconnect(bool on);

// Runs passes until the user confirms the exit question or the link to the instrument is lost;
// gives the last pass's result.
int RunMainLoop(Spectrum* spectrum);
