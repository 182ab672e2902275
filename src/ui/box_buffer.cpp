// Screen buffers of the modal boxes, with a budget a test can set to play a full heap.
#include "ui/box_buffer.h"

#include <cstdlib>

#include "ui/screen_note.h"

namespace {

int box_buffer_budget = -1;

} // namespace

void SetBoxBufferBudget(int takes) {
    box_buffer_budget = takes;
}

void* BoxBufferTake(unsigned size) {
    // A box saves the screen under itself: the note goes first, so that the box's close never
    // brings it back.
    EraseScreenNote();
    if (box_buffer_budget == 0) return nullptr;
    if (box_buffer_budget > 0) --box_buffer_budget;
    return std::malloc(size);
}

void BoxBufferFree(void* buffer) {
    std::free(buffer);
}
