// A bounded queue of lines waiting to be sent: when it is full the oldest line makes room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct LineQueue {
    std::deque<std::string> lines;
    size_t limit;
    uint64_t dropped; // lines that made room for newer ones
};

// Adds the line at the end, dropping the oldest when the queue is full.
void LineQueuePush(LineQueue* queue, std::string line);
// Puts a line taken out back at the front; dropped instead when the queue has filled since
// (it is then the oldest).
void LineQueueReturn(LineQueue* queue, std::string line);
// Takes the oldest line; false when there is none.
bool LineQueuePop(LineQueue* queue, std::string* line);
