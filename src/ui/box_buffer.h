// Screen buffers of the modal boxes.
#pragma once

// box_buffer_budget is the number of takes that may still succeed (-1: no limit); a test sets
// it to play a full heap.
extern int box_buffer_budget;
void* BoxBufferTake(unsigned size);
void BoxBufferFree(void* buffer);
