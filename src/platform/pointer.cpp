// The pointer model: position inside the limits, button states, press and release counters
// with the position of the last of each, and the driver's visibility count.
#include "platform/pointer.h"

#include "platform/framebuffer.h"

namespace {

// The driver's state after a reset: centre of the screen, limits the whole screen, hidden,
// counters cleared, no pointer.
constexpr PointerModel ResetState() {
    PointerModel m{};
    m.x = FB_WIDTH / 2;
    m.y = FB_HEIGHT / 2;
    m.max_x = FB_WIDTH - 1;
    m.max_y = FB_HEIGHT - 1;
    m.visibility = -1;
    m.raw_x = m.x;
    m.raw_y = m.y;
    return m;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

constinit PointerModel pointer = ResetState();

void PointerReset() {
    bool present = pointer.present;
    pointer = ResetState();
    pointer.present = present;
}

void PointerMoveTo(int x, int y) {
    pointer.raw_x = x;
    pointer.raw_y = y;
    pointer.x = Clamp(x, pointer.min_x, pointer.max_x);
    pointer.y = Clamp(y, pointer.min_y, pointer.max_y);
}

void PointerButton(int button, bool down) {
    if (button == 0 && down && !pointer.down[0] &&
        PointerInClickZone(pointer.raw_x, pointer.raw_y)) {
        pointer.zone_clicks++;
        pointer.zone_x = pointer.raw_x;
        pointer.zone_y = pointer.raw_y;
        pointer.zone_press = true;
        return;
    }
    if (button == 0 && !down && pointer.zone_press) {
        pointer.zone_press = false;
        return;
    }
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
    pointer.zone_on = false;
    pointer.zone_clicks = 0;
    const int raw_x = pointer.raw_x, raw_y = pointer.raw_y;
    PointerMoveTo(pointer.x, pointer.y);
    pointer.raw_x = raw_x;
    pointer.raw_y = raw_y;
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

void PointerSetClickZone(int min_x, int min_y, int max_x, int max_y) {
    if (pointer.zone_on && pointer.zone_min_x == min_x && pointer.zone_min_y == min_y &&
        pointer.zone_max_x == max_x && pointer.zone_max_y == max_y)
        return; // the same zone again keeps its clicks
    pointer.zone_on = true;
    pointer.zone_min_x = min_x;
    pointer.zone_min_y = min_y;
    pointer.zone_max_x = max_x;
    pointer.zone_max_y = max_y;
    pointer.zone_clicks = 0;
}

bool PointerInClickZone(int x, int y) {
    return pointer.zone_on && x >= pointer.zone_min_x && x <= pointer.zone_max_x &&
           y >= pointer.zone_min_y && y <= pointer.zone_max_y;
}

bool PointerTakeZoneClick(int* x, int* y) {
    if (pointer.zone_clicks == 0) return false;
    pointer.zone_clicks = 0;
    *x = pointer.zone_x;
    *y = pointer.zone_y;
    return true;
}
