// The button poller: presses, releases and keys become the event codes of a button set.
#include "ui/button_poller.h"

#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/keyboard.h"
#include "platform/tick_delay.h"
#include "ui/mouse.h"
#include "ui/tone.h"

EventCode last_event_code = EVENT_NONE;
uint16_t event_pending = 0;

namespace {

// The pending event is a press (not a key). Only a press on a button waits for its release; a
// key completes at the next poll whatever the mouse does meanwhile, so a mouse held down anywhere
// never makes a key repeat like a held cursor button, nor holds back the next press.
bool pending_press = false;

// The hit test: the button's rectangle moved one pixel left and up.
bool Contains(const Button& b, int16_t origin_x, int16_t origin_y, int px, int py) {
    int16_t w, h;
    if (!ButtonSizeOf(b.size, &w, &h)) return false;
    int left = b.left + origin_x - 1;
    int top = b.top + origin_y - 1;
    return px >= left && px < left + w && py >= top && py < top + h;
}

int FindCode(const Button* buttons, int16_t count, EventCode code) {
    if (code == EVENT_NONE) return -1;
    for (int i = 0; i < count; ++i)
        if (buttons[i].code == code) return i;
    return -1;
}

void Draw(const Button& b, int16_t origin_x, int16_t origin_y, uint8_t extra_style) {
    DrawButton(static_cast<int16_t>(b.left + origin_x), static_cast<int16_t>(b.top + origin_y),
               b.size, static_cast<uint8_t>(b.style | extra_style), b.face);
}

// The poller while no event is being completed: take a press or a key.
EventCode PollWaiting(int16_t origin_x, int16_t origin_y, int16_t count, Button* buttons) {
    last_event_code = EVENT_NONE;
    pending_press = false;
    mouse_state.query_button = 1;
    if (MouseCall(MOUSE_PRESSES) > 0) {
        for (int i = 0; i < count; ++i) {
            if (Contains(buttons[i], origin_x, origin_y, mouse_state.x, mouse_state.y)) {
                last_event_code = buttons[i].code;
                break;
            }
        }
        event_pending = 1;
        pending_press = true;
    }
    if (last_event_code == EVENT_NONE && KeyWaiting()) {
        last_event_code = KeyEventCode(KeyRead());
        event_pending = 1;
    }
    int hit = FindCode(buttons, count, last_event_code);
    if (hit >= 0) {
        Draw(buttons[hit], origin_x, origin_y, BUTTON_PRESSED);
        PlayTone(2000, 55);
        TickDelay(100);
    } else if (event_pending) {
        PlayTone(50, 100);
    }
    return EVENT_NONE;
}

// The poller while an event is being completed: wait for the release (or take the key).
EventCode PollCompleting(int16_t origin_x, int16_t origin_y, int16_t count, Button* buttons) {
    EventCode result = EVENT_NONE;
    const bool press = pending_press;
    int16_t releases = 0;
    if (press) {
        mouse_state.query_button = 1;
        releases = MouseCall(MOUSE_RELEASES);
        // Without a mouse the button state is never reported: it counts as up.
        if (last_event_code != EVENT_NONE && mouse_state.present && mouse_state.left_down)
            return EVENT_NONE;
    }
    event_pending = 0;
    pending_press = false;
    const int pressed = FindCode(buttons, count, last_event_code);
    if (releases > 0) {
        for (int i = 0; i < count; ++i) {
            if (buttons[i].code == last_event_code &&
                Contains(buttons[i], origin_x, origin_y, mouse_state.x, mouse_state.y)) {
                result = buttons[i].code;
                break;
            }
        }
    } else if (pressed >= 0) {
        // A key, or no mouse. A key that is no button's completes with EVENT_NONE, so that the
        // poller does not stay in this state.
        result = last_event_code;
    }
    if (pressed >= 0) Draw(buttons[pressed], origin_x, origin_y, 0);
    return result;
}

} // namespace

EventCode PollButtons(int16_t origin_x, int16_t origin_y, int8_t mode, int16_t count,
                      Button* buttons) {
    if (count < 0 || (count > 0 && !buttons)) count = 0;
    if (mode == POLL_DRAW) {
        for (int i = 0; i < count; ++i)
            Draw(buttons[i], origin_x, origin_y, 0);
        event_pending = 0;
        mouse_state.query_button = 1;
        MouseCall(MOUSE_PRESSES);
        return EVENT_NONE;
    }
    if (mode != POLL_CHECK) return EVENT_NONE;
    // The window was closed or an end signal came: the user's answer is to end the program.
    // Every box and list gives way as to Esc, and the main loop then takes the normal end.
    if (DisplayQuitRequested() || HostEndRequested()) {
        event_pending = 0;
        return EVENT_ESC;
    }
    if (!event_pending) return PollWaiting(origin_x, origin_y, count, buttons);
    return PollCompleting(origin_x, origin_y, count, buttons);
}

void FlushInput() {
    mouse_state.query_button = 1;
    MouseCall(MOUSE_PRESSES);
    KeyFlush();
}
