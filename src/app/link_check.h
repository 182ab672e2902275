// orvante --check: the link alone, for troubleshooting a bench. Opens the port, identifies the
// instrument, reports the model, its identification reply, the line settings and one block's
// header, end and timing, then gives the instrument its reset and closes.
#pragma once

// Runs the check on settings.com_port_base and prints what it finds on stdout. 0 when a sound
// block came, 1 otherwise.
int RunLinkCheck();
