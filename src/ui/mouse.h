// The mouse calls: one entry point with an operation code, working on one shared record.
#pragma once
#include <cstdint>

enum MouseOp : int16_t {
    MOUSE_IRQ_ON = -4,
    MOUSE_IRQ_OFF = -3,
    MOUSE_RESET = 0,
    MOUSE_SHOW = 1,
    MOUSE_HIDE = 2,
    MOUSE_READ = 3,
    MOUSE_MOVE = 4,
    MOUSE_PRESSES = 5,
    MOUSE_RELEASES = 6,
    MOUSE_LIMIT = 7,
};

constexpr uint8_t IRQ_NONE = 0xFF;

struct MouseState {
    int16_t x;
    int16_t y;
    int16_t x_max;
    int16_t y_max;
    uint16_t left_down;
    uint16_t right_down;
    uint16_t query_button; // 1 left, 2 right
    uint16_t present;      // 0xFFFF with a pointer, 0 without
    uint8_t cursor_shown;  // 0xFF shown, 0 hidden
    uint8_t irq_line;      // IRQ_NONE on this host
};

extern MouseState mouse_state;

int16_t MouseCall(int16_t op);

// MOUSE_MOVE and MOUSE_LIMIT with their arguments: the record's fields set, then the call.
int16_t MouseMoveTo(int16_t x, int16_t y);
int16_t MouseLimitTo(int16_t left, int16_t top, int16_t right, int16_t bottom);
// The click zone beside the driver's calls: a left press in the rectangle, outside the limits,
// is taken as a click where it was (not as a press); new limits turn the zone off.
void MouseSetClickZone(int16_t left, int16_t top, int16_t right, int16_t bottom);
// True when a click in the zone came since the last call, with its place in x and y.
bool MouseTakeClick(int16_t* x, int16_t* y);

// Hides the pointer when it is shown; gives whether it was, for ShowCursorAfterDrawing.
bool HideCursorForDrawing();
void ShowCursorAfterDrawing(bool was_shown);
