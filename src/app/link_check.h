// orvante --check: the link alone, for troubleshooting a bench. Opens the port, identifies the
// instrument, reports the model, its identification reply, the line settings and one block's
// header, end and timing, then gives the instrument its reset and closes.
#pragma once

// Results: RunLinkCheck returns a LINK_CHECK_ code, which is also the program's exit code.
enum : int {
    LINK_CHECK_PASSED = 0, // a sound block came
    LINK_CHECK_FAILED = 1, // no port, no instrument, or no sound block
};

// Runs the check on settings.com_port_base and prints what it finds on stdout. Returns
// LINK_CHECK_PASSED or LINK_CHECK_FAILED.
int RunLinkCheck();
