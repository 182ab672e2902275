// The signals that ask the program to end: SIGTERM, SIGINT (Ctrl-C) and SIGHUP (the terminal
// went away). They are caught for the whole run and become an end request, which the program
// carries out like a confirmed exit, through its normal end (the instrument's reset, the
// settings saved). A second such signal ends the program at once, as it would by default.
#pragma once

// Installs the handlers; called once when the host starts.
void HostCatchEndSignals();
// True once one of the signals has arrived.
bool HostEndRequested();
// Idle() calls this. While an end is requested, an Esc is handed over whenever the key buffer is
// empty, so every box, menu and entry the program is in closes and control returns to the
// main loop, which then ends.
void HostEndRequestStep();
// Forgets the request and puts the handlers back (for tests, which raise the signals).
void HostForgetEndRequest();
