// The pointer around a modal box.
#include "ui/box_pointer.h"

#include "ui/box_buffer.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

BoxPointer BoxPointerOpen(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t move_x,
                          int16_t move_y) {
    BoxPointer box = {mouse_state.cursor_shown != 0, 0, 0};
    if (!box.shown) return box;
    // Read before confining and moving the pointer, either of which could change the position to
    // be restored.
    MouseCall(MOUSE_READ);
    box.x = mouse_state.x;
    box.y = mouse_state.y;
    BoxPointerConfine(box, left, top, right, bottom);
    MouseMoveTo(move_x, move_y);
    MouseCall(MOUSE_HIDE);
    return box;
}

void BoxPointerConfine(const BoxPointer& box, int16_t left, int16_t top, int16_t right,
                       int16_t bottom) {
    // A pointer hidden at open is left alone; its x and y stay 0 and are never used.
    if (!box.shown) return;
    MouseLimitTo(left, top, right, bottom);
}

void BoxPointerClose(const BoxPointer& box, int16_t left, int16_t top, void* saved) {
    if (box.shown && mouse_state.cursor_shown) MouseCall(MOUSE_HIDE);
    putimage(left, top, saved, COPY_PUT);
    // Freed even when the pointer was hidden, so the caller must not use saved again.
    BoxBufferFree(saved);
    if (!box.shown) return;
    // Widened before the move back, as the saved position may lie outside the box.
    MouseLimitTo(0, 0, 639, 479);
    MouseCall(MOUSE_SHOW);
    MouseMoveTo(box.x, box.y);
}
