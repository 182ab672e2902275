// The mouse calls over the host's pointer model. The pointer model plays the resident mouse
// driver; on this host no interrupt line is shared with anything, so irq_line stays IRQ_NONE
// and masking the line becomes holding the pointer overlay's redraw.
#include "ui/mouse.h"

#include "platform/pointer.h"

MouseState mouse_state = {0, 0, 0, 0, 0, 0, 1, 0, 0, IRQ_NONE};

namespace {

// The current button state as the driver reports it.
void ReadButtons() {
    mouse_state.left_down = pointer.down[0] ? 1 : 0;
    mouse_state.right_down = pointer.down[1] ? 1 : 0;
}

// Presses or releases of the button in query_button: position of the last one, current button
// state, and the count since the previous query (cleared).
int16_t QueryCounter(bool presses) {
    ReadButtons();
    int b = mouse_state.query_button - 1;
    if (b < 0 || b > 1) return 0;
    int* counter = presses ? &pointer.presses[b] : &pointer.releases[b];
    if (presses) pointer.press_queries++;
    mouse_state.x = static_cast<int16_t>(presses ? pointer.press_x[b] : pointer.release_x[b]);
    mouse_state.y = static_cast<int16_t>(presses ? pointer.press_y[b] : pointer.release_y[b]);
    int count = *counter;
    *counter = 0;
    return static_cast<int16_t>(count > 0x7FFF ? 0x7FFF : count);
}

} // namespace

int16_t MouseCall(int16_t op) {
    if (op == MOUSE_RESET) {
        mouse_state.present = pointer.present ? 0xFFFF : 0;
        mouse_state.irq_line = IRQ_NONE;
        if (mouse_state.present) {
            PointerReset();
            mouse_state.cursor_shown = 0; // the driver's reset leaves the cursor hidden
        }
        return static_cast<int16_t>(mouse_state.present);
    }
    if (!mouse_state.present) return 0;

    int16_t present = static_cast<int16_t>(mouse_state.present);
    switch (op) {
    case MOUSE_IRQ_OFF:
        pointer.overlay_held = true;
        return 0;
    case MOUSE_IRQ_ON:
        pointer.overlay_held = false;
        return 0;
    case MOUSE_SHOW:
        PointerShow();
        mouse_state.cursor_shown = 0xFF;
        return present;
    case MOUSE_HIDE:
        PointerHide();
        mouse_state.cursor_shown = 0;
        return present;
    case MOUSE_READ:
        mouse_state.x = static_cast<int16_t>(pointer.x);
        mouse_state.y = static_cast<int16_t>(pointer.y);
        ReadButtons();
        return present;
    case MOUSE_MOVE:
        PointerMoveTo(mouse_state.x, mouse_state.y);
        return present;
    case MOUSE_PRESSES:
        return QueryCounter(true);
    case MOUSE_RELEASES:
        return QueryCounter(false);
    case MOUSE_LIMIT:
        PointerSetLimits(mouse_state.x, mouse_state.y, mouse_state.x_max, mouse_state.y_max);
        return present;
    default:
        return present;
    }
}

bool HideCursorForDrawing() {
    if (!mouse_state.cursor_shown) return false;
    MouseCall(MOUSE_HIDE);
    return true;
}

void ShowCursorAfterDrawing(bool was_shown) {
    if (was_shown) MouseCall(MOUSE_SHOW);
}

int16_t MouseMoveTo(int16_t x, int16_t y) {
    mouse_state.x = x;
    mouse_state.y = y;
    return MouseCall(MOUSE_MOVE);
}

int16_t MouseLimitTo(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    mouse_state.x = left;
    mouse_state.y = top;
    mouse_state.x_max = right;
    mouse_state.y_max = bottom;
    return MouseCall(MOUSE_LIMIT);
}

void MouseSetClickZone(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    if (mouse_state.present) PointerSetClickZone(left, top, right, bottom);
}

bool MouseTakeClick(int16_t* x, int16_t* y) {
    int px = 0, py = 0;
    if (!mouse_state.present || !PointerTakeZoneClick(&px, &py)) return false;
    *x = static_cast<int16_t>(px);
    *y = static_cast<int16_t>(py);
    return true;
}
