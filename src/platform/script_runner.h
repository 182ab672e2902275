// The script that stands in for a user in headless runs (--script FILE).
//
// Results: HostLoadScript returns a SCRIPT_ code, 0 for success.
#pragma once
#include <cstdint>
#include <string>

enum : int {
    SCRIPT_OK = 0,
    SCRIPT_REFUSED = 1, // it cannot be read or a line is not understood (said on stderr)
};

// The script: read (as --script does; SCRIPT_REFUSED with a message when it cannot be read or a
// line is not understood), dropped, and stepped. Idle() steps it: each step hands over the next
// events once the program has taken the previous one (a key taken and then the input discarded
// after its command, or the next key asked for; a press counted; a release counted, or new presses
// asked for; the ticks of a wait passed; the records of a records event processed), never after a
// set time, so a slow run takes the same course as a fast one.
// A quit event asks for the end as a confirmed exit does, from wherever the program is.
// The event `records N` waits until N more records have been processed, as the record count
// source counts them; without a source it waits for nothing and says so on the standard error.
// The event `settled` waits until the settled source says the program has nothing under way (no
// box open, no record on its way, the last one taken and shown); without a source it waits for
// nothing and says so on the standard error.
// The event `report FILE` appends the line the report source gives (one JSON line, without its
// end) to FILE, named from the directory the script was read in as a screenshot's is; without a
// source it writes nothing and says so on the standard error.
using HostReportSource = std::string (*)();
void HostSetReportSource(HostReportSource source);
using HostRecordCountSource = uint32_t (*)();
void HostSetRecordCountSource(HostRecordCountSource source);
using HostSettledSource = bool (*)();
void HostSetSettledSource(HostSettledSource source);
// No more records will come (the link to the instrument is lost for good): the records or
// settled event waiting now and every later one end at once, as the run does, so that the events
// after them (the Esc the fatal box asks for, a quit) are handed over instead of waiting for ever.
void HostScriptEndRecordWaits();
// Reads the script at path. Returns SCRIPT_OK or SCRIPT_REFUSED.
int HostLoadScript(const char* path);
void HostUnloadScript();
bool HostScriptLoaded();
void HostScriptStep();
// True when every event has been handed over and taken (also without a script).
bool HostScriptFinished();
