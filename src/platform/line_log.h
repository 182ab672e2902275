// The measurement log: one line a record into a file or the standard output, written at once
// and never waiting for its reader. A pipe whose reader does not keep up drops whole lines,
// which are counted, instead of holding up the analysis.
#pragma once

#include <cstdint>
#include <string>

enum LineLogStatus : int {
    LINE_LOG_OK = 0,
    LINE_LOG_CANNOT_OPEN, // the file cannot be made or opened for writing (the reason is given)
    LINE_LOG_NO_READER,   // a FIFO that no one reads
};

// Opens the log: "-" for the standard output the program keeps for results (see
// result_output.h), any other name for a file, which is appended to (made when missing). A
// failure gives its reason in *reason.
int LineLogOpen(const char* path, std::string* reason);
bool LineLogIsOpen();

// Writes the line and a line end without blocking. A line the reader has no room for is dropped
// whole; a line a full pipe took only in part is finished before any later line goes out. A
// write that fails (the reader has gone, the device is full) ends the log: the lines after it
// are counted as dropped.
void LineLogWrite(const std::string& line);

struct LineLogCounts {
    uint64_t written; // lines out whole
    uint64_t dropped; // lines that could not go out
    int error;        // errno of the write that ended the log, 0 when none did
};
LineLogCounts LineLogCountsNow();

// Finishes a line begun (waiting at most wait_ms for the reader) and closes the log.
LineLogCounts LineLogClose(int wait_ms);
