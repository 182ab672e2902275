// The SCPI server of --server [ADDR:]PORT: the host layer's sockets, a session per client, and
// the program's side of the commands (the remote module's actions), run by the main loop.
#pragma once

#include "dsp/spectrum.h"

// Listens as --server asks and says on the console where, and whether more than this machine
// can reach it. 0, or 1 with the reason on the console.
int StartRemoteServer(const char* address);

// Called by every pass of the main loop, where a key's command runs: takes what the clients
// sent, runs what can run (a change of a setting acts as its menu does, on the spectrum the
// loop processes), sends the replies, and ends the sessions of the clients that left.
void RemoteServerPass(Spectrum* spectrum);

// The link to the instrument is lost: every client is told by the end of its connection, so no
// one waits for records that will not come.
void RemoteServerLinkLost();
