// The pointer around a modal box.
#include "ui/box_pointer.h"

#include "ui/box_buffer.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

// Keeps the mouse pointer inside a modal box and undoes that when the box closes. The BoxPointer
// from BoxPointerOpen must be passed to the later calls, since its shown flag decides whether they
// touch the pointer. Requests go through mouse_state, whose x and y serve in turn as position and
// limits, so the position is saved before BoxPointerConfine overwrites them.
BoxPointer BoxPointerOpen(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t move_x,
                          int16_t move_y) {
    BoxPointer box = {mouse_state.cursor_shown != 0, 0, 0};
    if (!box.shown) return box;
    MouseCall(MOUSE_READ);
    box.x = mouse_state.x;
    box.y = mouse_state.y;
    BoxPointerConfine(box, left, top, right, bottom);
    mouse_state.x = move_x;
    mouse_state.y = move_y;
    MouseCall(MOUSE_MOVE);
    MouseCall(MOUSE_HIDE);
    return box;
}

void BoxPointerConfine(const BoxPointer& box, int16_t left, int16_t top, int16_t right,
                       int16_t bottom) {
    if (!box.shown) return;
    mouse_state.x = left;
    mouse_state.y = top;
    mouse_state.x_max = right;
    mouse_state.y_max = bottom;
    MouseCall(MOUSE_LIMIT);
}

void BoxPointerClose(const BoxPointer& box, int16_t left, int16_t top, void* saved) {
    // The pointer must be off the screen before the image is put back under it.
    if (box.shown && mouse_state.cursor_shown) MouseCall(MOUSE_HIDE);
    putimage(left, top, saved, COPY_PUT);
    BoxBufferFree(saved);
    if (!box.shown) return;
    mouse_state.x = 0;
    mouse_state.y = 0;
    mouse_state.x_max = 639;
    mouse_state.y_max = 479;
    MouseCall(MOUSE_LIMIT);
    MouseCall(MOUSE_SHOW);
    mouse_state.x = box.x;
    mouse_state.y = box.y;
    MouseCall(MOUSE_MOVE);
}
