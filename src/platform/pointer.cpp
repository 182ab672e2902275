// The pointer model: position inside the limits, button states, press and release counters
// with the position of the last of each, and the driver's visibility count.
#include "platform/pointer.h"

#include "platform/framebuffer.h"

PointerModel pointer = {false,
                        FB_WIDTH / 2,
                        FB_HEIGHT / 2,
                        {false, false},
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        {0, 0},
                        0,
                        0,
                        FB_WIDTH - 1,
                        FB_HEIGHT - 1,
                        -1,
                        false};

namespace {

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

void PointerReset() {
    bool present = pointer.present;
    pointer = PointerModel{};
    pointer.present = present;
    pointer.min_x = 0;
    pointer.min_y = 0;
    pointer.max_x = FB_WIDTH - 1;
    pointer.max_y = FB_HEIGHT - 1;
    pointer.x = FB_WIDTH / 2;
    pointer.y = FB_HEIGHT / 2;
    pointer.visibility = -1;
}

void PointerMoveTo(int x, int y) {
    pointer.x = Clamp(x, pointer.min_x, pointer.max_x);
    pointer.y = Clamp(y, pointer.min_y, pointer.max_y);
}

void PointerButton(int button, bool down) {
    if (button < 0 || button > 1 || pointer.down[button] == down) return;
    pointer.down[button] = down;
    if (down) {
        pointer.presses[button]++;
        pointer.press_x[button] = pointer.x;
        pointer.press_y[button] = pointer.y;
    } else {
        pointer.releases[button]++;
        pointer.release_x[button] = pointer.x;
        pointer.release_y[button] = pointer.y;
    }
}

void PointerSetLimits(int min_x, int min_y, int max_x, int max_y) {
    // The driver takes the two ends of each range in either order.
    pointer.min_x = min_x < max_x ? min_x : max_x;
    pointer.max_x = min_x < max_x ? max_x : min_x;
    pointer.min_y = min_y < max_y ? min_y : max_y;
    pointer.max_y = min_y < max_y ? max_y : min_y;
    PointerMoveTo(pointer.x, pointer.y);
}

void PointerShow() {
    if (pointer.visibility < 0) pointer.visibility++;
}

void PointerHide() {
    pointer.visibility--;
}

bool PointerVisible() {
    return pointer.present && pointer.visibility == 0;
}
