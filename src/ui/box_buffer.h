// Screen buffers of the modal boxes.
#pragma once

// The number of takes that may still succeed (-1, at start: no limit); a test sets it to play a
// full heap.
void SetBoxBufferBudget(int takes);
// Erases the screen note first (ui/screen_note.h): every box takes its buffer before it reads
// the screen under itself.
void* BoxBufferTake(unsigned size);
void BoxBufferFree(void* buffer);
