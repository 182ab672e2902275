// The pointer around a modal box: when shown, its position is saved, it is confined to the box
// and moved to (move_x, move_y), then hidden. BoxPointerClose hides it, puts the saved screen
// back at (left, top), frees the buffer, and then gives the pointer the whole screen again,
// shows it and moves it back.
#pragma once
#include <cstdint>

struct BoxPointer {
    bool shown;
    int16_t x, y;
};
BoxPointer BoxPointerOpen(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t move_x,
                          int16_t move_y);
// Confines the pointer to the box again (after a nested box gave it the whole screen).
void BoxPointerConfine(const BoxPointer& box, int16_t left, int16_t top, int16_t right,
                       int16_t bottom);
void BoxPointerClose(const BoxPointer& box, int16_t left, int16_t top, void* saved);
