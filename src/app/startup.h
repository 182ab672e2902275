// Start-up and shutdown: the command line, the banner, the integrity test, the settings step,
// the graphics mode, and the normal end.
//
// Results: RunProgram returns the program's exit code (0, 1, EXIT_USAGE, EXIT_LINK_LOST,
// EXIT_DISPLAY_LOST); the steps end the program themselves on a failure.
#pragma once
#include <cstdint>

#include "app/command_line.h"
#include "app/sim_hooks.h"
#include "dsp/spectrum.h"

// Exit codes: 0 after a normal end, 1 after a start-up failure, EXIT_LINK_LOST after a normal end
// that followed the loss of the link to the instrument, so that a script can tell it from a good
// run.
constexpr int EXIT_LINK_LOST = 3;
// After a normal end that followed the loss of the window's display (the X server went away).
constexpr int EXIT_DISPLAY_LOST = 4;
// After an end that could not save ORVANTE.CFG: the run's settings are lost, whatever else ended
// it, so this code wins over the two above.
constexpr int EXIT_SETTINGS_NOT_SAVED = 5;
// After a normal end of a --measure run with a limit mask whose last verdict was FAIL (a
// production test's fail); the codes above win over it.
constexpr int EXIT_MASK_FAILED = 6;
// After a normal end of a run with an output it was asked for that could not be written (the
// --measure line, a script's screenshot or report): what the caller wanted is missing. The
// codes 3 to 5 win over it; it wins over EXIT_MASK_FAILED, whose verdict may be what is missing.
constexpr int EXIT_OUTPUT_FAILED = 7;

// The whole run: start-up, the main loop, shutdown. Returns the exit code when the command line
// ends the run before the host is up (--help, --version, a bad command line); every later end
// goes through EndProgram.
int RunProgram(int argc, char** argv);

// With --sim: starts the simulated instrument with the simulator's options and routes the
// selected port to it. A failure to start it ends the program with exit code 1.
void SimulatorStep(const ProgramOptions& options);

// Says on the console which arguments are ignored (neither an option nor a port switch, such as
// /5 or COM2), and that the saved port is used when no switch was given.
void ReportIgnoredArguments(const ProgramOptions& options);

// Clears the text screen (when the output is a terminal) and prints the banner.
void ShowBanner();
// Clears the text screen: an ANSI sequence on a terminal, nothing when the output is a pipe or
// a file.
void ClearTextScreen();

// Brings the host down and ends the program with the exit code.
[[noreturn]] void EndProgram(int code);

// The steps of the start-up and the shutdown, each called at its place in their order.

// The steps that take spectrum work on the run's one spectrum record.

// Step 8: OpenLink (serial port, identification, buffers, entry set-up, spectrum engine); on
// failure it prints the start-up report and ends the program with exit code 1. A window run
// whose standard output is no terminal (started from a desktop menu) shows the report in the
// window instead and offers to try again, to start with the simulated instrument (which sets
// the options' sim) or to quit (exit code 1).
void StartLink(Spectrum* spectrum, ProgramOptions* options);
// Step 9: registers the graphics driver and enters the 640 x 480 mode; on failure prints
// "Graphics error: %s\n", closes the link, releases its buffers and ends with exit code 1.
void EnterGraphics(Spectrum* spectrum);
// Step 10: the main screen with its pictures and buttons; a failed allocation takes
// MemoryFailureExit.
void MainScreenStep(Spectrum* spectrum);
// Step 11: the start-up checks and the instrument set-up.
void StartUpChecksStep(Spectrum* spectrum);
// Step 12: RunMainLoop; returns when the user confirmed the exit or the link was lost (the
// normal end then exits with EXIT_LINK_LOST).
void MainLoopStep(Spectrum* spectrum);
// Shutdown step 1: SendResetOnExit.
void SendResetStep();
// Shutdown step 2: the button pictures, the last one first.
void ReleasePicturesStep();
// Shutdown step 4: the spectrum's buffers (its sample_buffer too) and the trace rows.
void ReleaseBuffersStep(Spectrum* spectrum);
// Shutdown step 5: SerialClose.
void CloseLinkStep();

// The normal end: reset of the instrument, pictures and graphics released, link closed,
// settings written, banner (a failed save is reported after it). Ends with exit code 0,
// EXIT_LINK_LOST when the link was lost, EXIT_DISPLAY_LOST when the display went away, or
// EXIT_SETTINGS_NOT_SAVED when ORVANTE.CFG could not be written.
[[noreturn]] void ShutDown(Spectrum* spectrum);
// A failed allocation while building the main screen: everything released, the report, exit 1.
[[noreturn]] void MemoryFailureExit(Spectrum* spectrum);
