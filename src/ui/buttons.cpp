// Buttons and keys, message boxes, the progress box and input flushing.
#include "ui/buttons.h"

#include <cstdlib>
#include <cstring>

#include "link/serial.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "ui/graphics.h"
#include "ui/image.h"
#include "ui/mouse.h"

// Turns mouse and key input into button events, and builds the message and progress boxes on top.
// An event takes at least two PollButtons calls: PollWaiting records it in last_event_code and
// event_pending, and a later PollCompleting reports it. ShowMessage saves the screen, confines the
// pointer, polls its buttons until one is chosen and then restores both. ProgressBox takes no
// input, but must be opened before it is stepped. Mouse requests and answers share mouse_state, so
// its fields are set just before each call.
EventCode last_event_code = EVENT_NONE;
// Nonzero from the poll that takes a press or key until the poll that completes it, even when no
// button matches.
uint16_t event_pending = 0;

// Read by ShowMessage for ICON_SELECT only, which needs a non-null array and a count of 2 or 3.
const Button* choice_buttons = nullptr;
uint8_t choice_count = 0;

// Centre of the progress box. PROGRESS_OPEN writes the clamped position back here, and later steps
// draw relative to it.
int16_t progress_x = 320;
int16_t progress_y = 240;
// The value at which the bar is full.
int16_t progress_max = 100;
const char* progress_title = nullptr;

// With 2, two takes may succeed and the third returns null; a negative value is never counted
// down.
int box_buffer_budget = -1;

namespace {

struct ButtonSize {
    int16_t w, h;
};

// Indexed by the size constants of the buttons, so the order of the entries matters.
constexpr ButtonSize kButtonSizes[] = {{20, 20}, {32, 32}, {64, 64}, {40, 20}, {64, 32}};
constexpr int kButtonSizeCount = 5;

bool SizeOf(uint8_t size, int16_t* w, int16_t* h) {
    if (size >= kButtonSizeCount) return false;
    *w = kButtonSizes[size].w;
    *h = kButtonSizes[size].h;
    return true;
}

// Picture faces exist for the three larger sizes only.
bool TakesPicture(uint8_t size) {
    return size == BUTTON_32X32 || size == BUTTON_64X64 || size == BUTTON_64X32;
}

// The hit test: the button's rectangle moved one pixel left and up.
bool Contains(const Button& b, int16_t origin_x, int16_t origin_y, int px, int py) {
    int16_t w, h;
    if (!SizeOf(b.size, &w, &h)) return false;
    // With origin 0, a 20-pixel button at left = 10 is hit from x = 9 to x = 28.
    int left = b.left + origin_x - 1;
    int top = b.top + origin_y - 1;
    return px >= left && px < left + w && py >= top && py < top + h;
}

int FindCode(const Button* buttons, int16_t count, EventCode code) {
    // Keeps an absent event from matching a button whose code is EVENT_NONE.
    if (code == EVENT_NONE) return -1;
    for (int i = 0; i < count; ++i)
        if (buttons[i].code == code) return i;
    return -1;
}

void Draw(const Button& b, int16_t origin_x, int16_t origin_y, uint8_t extra_style) {
    // The extra style is added for this drawing only. The button's own style is unchanged, so
    // drawing it again with 0 raises it.
    DrawButton(static_cast<int16_t>(b.left + origin_x), static_cast<int16_t>(b.top + origin_y),
               b.size, static_cast<uint8_t>(b.style | extra_style), b.face);
}

// The poller while no event is being completed: take a press or a key.
EventCode PollWaiting(int16_t origin_x, int16_t origin_y, int16_t count, Button* buttons) {
    // Without this reset an idle poll would find the previous code again, and would redraw and
    // sound that button.
    last_event_code = EVENT_NONE;
    mouse_state.query_button = 1;
    if (MouseCall(MOUSE_PRESSES) > 0) {
        for (int i = 0; i < count; ++i) {
            if (Contains(buttons[i], origin_x, origin_y, mouse_state.x, mouse_state.y)) {
                last_event_code = buttons[i].code;
                break;
            }
        }
        // Set for a press beside the buttons too: it gets the low tone below and later completes
        // as EVENT_NONE.
        event_pending = 1;
    }
    // A key is read only if no button was hit; otherwise it stays waiting for a later poll.
    if (last_event_code == EVENT_NONE && KeyWaiting()) {
        last_event_code = KeyEventCode(KeyRead());
        event_pending = 1;
    }
    int hit = FindCode(buttons, count, last_event_code);
    if (hit >= 0) {
        // A key with a button's code shows that button pressed, just as a click does.
        Draw(buttons[hit], origin_x, origin_y, BUTTON_PRESSED);
        PlayTone(2000, 55);
        SerialDelay(100);
    } else if (event_pending) {
        PlayTone(50, 100);
    }
    // The code is not reported yet, even for a key; that is left to PollCompleting.
    return EVENT_NONE;
}

// The poller while an event is being completed: wait for the release (or take the key).
EventCode PollCompleting(int16_t origin_x, int16_t origin_y, int16_t count, Button* buttons) {
    mouse_state.query_button = 1;
    EventCode result = EVENT_NONE;
    int16_t releases = MouseCall(MOUSE_RELEASES);
    // Without a mouse the button state is never reported: it counts as up.
    if (mouse_state.present && mouse_state.left_down) return EVENT_NONE;
    // The event ends here whatever the result, so the next poll looks for a new one.
    event_pending = 0;
    const int pressed = FindCode(buttons, count, last_event_code);
    if (releases > 0) {
        for (int i = 0; i < count; ++i) {
            // The release must fall on a button with the pressed code, so dragging off the button
            // before letting go cancels the click.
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
    // Raises the button again, also after a cancelled click.
    if (pressed >= 0) Draw(buttons[pressed], origin_x, origin_y, 0);
    return result;
}

void PutBoxTexts(int cx, int top, const char* line1, const char* line2) {
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, TOP_TEXT);
    // The default font is 8 pixels high, so the lines cover top + 53 to 60 and top + 66 to 73,
    // inside the 80-pixel box.
    DrawTextLimited(cx, top + 53, line1, 75);
    DrawTextLimited(cx, top + 66, line2, 75);
}

const char* IconFile(uint8_t icon) {
    switch (icon) {
    case ICON_WARN:
        return "warn.zgr";
    case ICON_ERROR:
        return "access_d.zgr";
    case ICON_SELECT:
        return "select.zgr";
    default:
        return nullptr;
    }
}

// The icon is optional: an unknown icon, a refused buffer or a failed read leaves the box without
// one, and the message still works.
void PutIcon(uint8_t icon, int x, int y) {
    const char* name = IconFile(icon);
    if (!name) return;
    void* image = BoxBufferTake(ICON_IMAGE_SIZE);
    if (!image) return;
    // The buffer is drawn only after a successful read, as its contents are undefined before that.
    if (ReadZgrIcon(image, name) == 0) putimage(x, y, image, COPY_PUT);
    BoxBufferFree(image);
}

int32_t progress_scale = 1024; // 102400 / progress_max, in 1/256 pixel per unit
int16_t progress_last = 0;

int16_t ClampProgress(int16_t value) {
    if (value > progress_max) value = progress_max;
    if (value < 0) value = 0;
    return value;
}

} // namespace

void PlayTone(int hz, uint16_t ms) {
    // Blocks the caller for the whole tone, so polling stops meanwhile.
    Sound(hz);
    SerialDelay(ms);
    NoSound();
}

// Null can come from the budget or from malloc, so each caller must check. A buffer taken here is
// returned through BoxBufferFree.
void* BoxBufferTake(unsigned size) {
    if (box_buffer_budget == 0) return nullptr;
    if (box_buffer_budget > 0) --box_buffer_budget;
    return std::malloc(size);
}

void BoxBufferFree(void* buffer) {
    std::free(buffer);
}

// The result belongs to the matching ShowCursorAfterDrawing call: if the pointer was already
// hidden, false keeps that call from showing it.
bool HideCursorForDrawing() {
    if (!mouse_state.cursor_shown) return false;
    MouseCall(MOUSE_HIDE);
    return true;
}

void ShowCursorAfterDrawing(bool was_shown) {
    if (was_shown) MouseCall(MOUSE_SHOW);
}

BoxPointer BoxPointerOpen(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t move_x,
                          int16_t move_y) {
    BoxPointer box = {mouse_state.cursor_shown != 0, 0, 0};
    // A hidden pointer is left alone, and the false flag makes the later confine and close calls
    // skip it too.
    if (!box.shown) return box;
    MouseCall(MOUSE_READ);
    // Copied before BoxPointerConfine reuses x and y for the limits.
    box.x = mouse_state.x;
    box.y = mouse_state.y;
    BoxPointerConfine(box, left, top, right, bottom);
    mouse_state.x = move_x;
    mouse_state.y = move_y;
    MouseCall(MOUSE_MOVE);
    // Left hidden so that the caller can save the screen without the pointer in the image.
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
    // A pointer still drawn here would be mixed up with the restored image.
    if (box.shown && mouse_state.cursor_shown) MouseCall(MOUSE_HIDE);
    putimage(left, top, saved, COPY_PUT);
    // Ownership of the buffer ends here; the caller must not use or free it again.
    BoxBufferFree(saved);
    if (!box.shown) return;
    mouse_state.x = 0;
    mouse_state.y = 0;
    mouse_state.x_max = 639;
    mouse_state.y_max = 479;
    // The limits go first: x and y carry them for this call, and take the saved position only
    // afterwards.
    MouseCall(MOUSE_LIMIT);
    MouseCall(MOUSE_SHOW);
    mouse_state.x = box.x;
    mouse_state.y = box.y;
    MouseCall(MOUSE_MOVE);
}

void DrawTextLimited(int x, int y, const char* text, int max_chars) {
    if (!text) return;
    char shown[128];
    if (max_chars < 0) max_chars = 0;
    // Leaves room for the terminator: at most 127 characters fit, whatever the caller allows.
    if (max_chars > static_cast<int>(sizeof shown) - 1) max_chars = sizeof shown - 1;
    // Reads no further than max_chars, so a longer text is cut there.
    size_t n = strnlen(text, static_cast<size_t>(max_chars));
    std::memcpy(shown, text, n);
    shown[n] = 0;
    outtextxy(x, y, shown);
}

void DrawButton(int16_t x, int16_t y, uint8_t size, uint8_t style, const void* face) {
    int16_t w, h;
    if (!SizeOf(size, &w, &h)) return;
    const int X = x, Y = y, R = x + w - 1, B = y + h - 1;
    // For a 64x32 button this gives X + 32 and Y + 16.
    const int cx = X + (w - 1) / 2 + 1, cy = Y + (h - 1) / 2 + 1;
    const bool pressed = style & BUTTON_PRESSED;
    const bool picture = (style & BUTTON_PICTURE) && TakesPicture(size);

    bool shown = HideCursorForDrawing();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);

    setcolor(WHITE);
    line(X + 1, Y, R - 1, Y);
    line(X, Y + 1, X, B - 1);
    setcolor(DARKGRAY);
    line(X + 1, B, R - 1, B);
    line(R, Y + 1, R, B - 1);

    if (picture) {
        setcolor(BLACK);
        rectangle(X + 1, Y + 1, R - 1, B - 1);
        if (face) putimage(pressed ? X + 6 : X + 4, pressed ? Y + 6 : Y + 4, face, COPY_PUT);
    } else {
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        setcolor(BLACK);
        // With zero depth bar3d gives a flat grey face with a black outline.
        bar3d(X + 1, Y + 1, R - 1, B - 1, 0, 0);
        if (face) {
            const char* label = static_cast<const char*>(face);
            // The label moves with the face, two pixels right and down while pressed.
            const int shift = pressed ? 2 : 0;
            settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            settextjustify(CENTER_TEXT, CENTER_TEXT);
            outtextxy(cx - 1 + shift, cy + shift, label);
            setcolor(WHITE);
            outtextxy(cx + shift, cy + 1 + shift, label);
        }
    }

    if (!pressed) {
        // Light falls from the top left: dark lower and right edges, then white upper and left
        // ones over the shared corners.
        setcolor(DARKGRAY);
        line(X + 2, B - 2, R - 2, B - 2);
        line(X + 3, B - 3, R - 2, B - 3);
        line(R - 2, Y + 2, R - 2, B - 3);
        line(R - 3, Y + 3, R - 3, B - 3);
        setcolor(WHITE);
        line(X + 2, Y + 2, R - 2, Y + 2);
        line(X + 2, Y + 3, R - 3, Y + 3);
        line(X + 2, Y + 4, X + 2, B - 2);
        line(X + 3, Y + 4, X + 3, B - 3);
    } else {
        setcolor(BLACK);
        line(X + 2, Y + 2, R - 2, Y + 2);
        line(X + 2, Y + 3, R - 2, Y + 3);
        line(X + 2, Y + 4, X + 2, B - 2);
        line(X + 3, Y + 4, X + 3, B - 2);
        setcolor(DARKGRAY);
        line(X + 4, Y + 4, X + 4, B - 2);
        line(X + 4, Y + 4, R - 2, Y + 4);
        line(X + 5, Y + 5, X + 5, B - 2);
        line(X + 5, Y + 5, R - 2, Y + 5);
    }
    ShowCursorAfterDrawing(shown);
}

EventCode PollButtons(int16_t origin_x, int16_t origin_y, int8_t mode, int16_t count,
                      Button* buttons) {
    // A bad count or null array acts as an empty set. Input is still taken and completed, but it
    // can match no button.
    if (count < 0 || (count > 0 && !buttons)) count = 0;
    if (mode == POLL_DRAW) {
        for (int i = 0; i < count; ++i)
            Draw(buttons[i], origin_x, origin_y, 0);
        // The poller state is shared by all sets, so an event begun in another box must not
        // complete in this one.
        event_pending = 0;
        mouse_state.query_button = 1;
        // The count is ignored; the call serves to discard presses made before the set was drawn.
        MouseCall(MOUSE_PRESSES);
        return EVENT_NONE;
    }
    if (mode != POLL_CHECK) return EVENT_NONE;
    if (!event_pending) return PollWaiting(origin_x, origin_y, count, buttons);
    return PollCompleting(origin_x, origin_y, count, buttons);
}

// Leaves event_pending alone, so an event that a poll has already taken still completes.
void FlushInput() {
    mouse_state.query_button = 1;
    MouseCall(MOUSE_PRESSES);
    KeyFlush();
}

// Returns the value of the chosen event, or -1 if the screen buffer cannot be had or an
// ICON_SELECT box has no usable choices.
int16_t ShowMessage(int16_t centre_x, int16_t centre_y, uint8_t icon, const char* line1,
                    const char* line2) {
    size_t n1 = line1 ? strnlen(line1, 76) : 0;
    size_t n2 = line2 ? strnlen(line2, 76) : 0;
    int n = static_cast<int>(n1 > n2 ? n1 : n2);
    if (n > 75) n = 75;
    // Eight pixels a character plus a margin of 16: 75 characters give 616, while 30 give 256 and
    // are widened to 300.
    int W = 8 * n + 16;
    if (W < 300) W = 300;
    const int H = 80;

    int left = centre_x - W / 2;
    int top = centre_y - 40;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    // A 300-pixel box centred at x = 600 starts at 450, would end at 750, and is moved to 339. The
    // widest box, 616, still starts at 23, so left cannot become negative.
    if (left + W >= 639) left = 639 - W;
    if (top + H >= 479) top = 399;
    const int right = left + W, bottom = top + H;

    void* saved = BoxBufferTake(imagesize(left, top, right, bottom));
    // Nothing has been drawn or confined yet, so there is nothing to undo.
    if (!saved) return -1;

    // Must come before getimage, because it hides the pointer. The starting position lies between
    // the icon and the buttons, on neither.
    BoxPointer box =
        BoxPointerOpen(static_cast<int16_t>(left), static_cast<int16_t>(top),
                       static_cast<int16_t>(right), static_cast<int16_t>(bottom),
                       static_cast<int16_t>(left + W / 2), static_cast<int16_t>(top + 24));
    getimage(left, top, right, bottom, saved);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(left + 2, top + 2, right - 2, top + 78);
    DrawBevel(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
              static_cast<int16_t>(bottom), BEVEL_SUNKEN | BEVEL_RIM);
    PutIcon(icon, left + W / 2 - 74, top + 7);
    PutBoxTexts(left + W / 2, top, line1, line2);
    ShowCursorAfterDrawing(box.shown);

    int16_t result;
    if (icon != ICON_SELECT) {
        Button esc = {0, 0, BUTTON_64X32, 0, EVENT_ESC, nullptr, "Esc"};
        // The face points into this local button, which outlives the polling loop.
        esc.face = esc.label;
        const int16_t ox = static_cast<int16_t>(left + W / 2 + 18);
        const int16_t oy = static_cast<int16_t>(top + 8);
        PollButtons(ox, oy, POLL_DRAW, 1, &esc);
        PlayTone(50, 200);
        do {
            Idle();
        } while (PollButtons(ox, oy, POLL_CHECK, 1, &esc) != EVENT_ESC);
        result = static_cast<int16_t>(EventValue(EVENT_ESC));
    } else if (!choice_buttons || (choice_count != 2 && choice_count != 3)) {
        // Falls through to BoxPointerClose, so the screen and the pointer are restored on this
        // path too.
        result = -1;
    } else {
        Button row[3];
        for (int i = 0; i < choice_count; ++i) {
            // The choices are copied side by side, 32 pixels apart, with only their code and
            // label; position, size and style are set here.
            row[i] = Button{static_cast<int16_t>(32 * i),
                            0,
                            BUTTON_32X32,
                            0,
                            choice_buttons[i].code,
                            nullptr,
                            {}};
            std::memcpy(row[i].label, choice_buttons[i].label, 6);
            // Ends the label even if the source fills all six characters.
            row[i].label[6] = 0;
            row[i].face = row[i].label;
        }
        // Two buttons take 64 pixels from offset 18; three take 96, so they start further left at
        // 2.
        const int16_t ox = static_cast<int16_t>(left + W / 2 + (choice_count == 2 ? 18 : 2));
        const int16_t oy = static_cast<int16_t>(top + 8);
        PollButtons(ox, oy, POLL_DRAW, choice_count, row);
        PlayTone(50, 200);
        EventCode chosen;
        do {
            Idle();
            chosen = PollButtons(ox, oy, POLL_CHECK, choice_count, row);
        } while (chosen == EVENT_NONE);
        // Only a code of the row ends the loop, so Esc closes the box only if it is one of the
        // choices.
        result = static_cast<int16_t>(EventValue(chosen));
    }

    BoxPointerClose(box, static_cast<int16_t>(left), static_cast<int16_t>(top), saved);
    return result;
}

void ProgressBox(int8_t mode, int16_t value) {
    if (mode != PROGRESS_OPEN && mode != PROGRESS_STEP) return;
    bool shown = HideCursorForDrawing();
    if (mode == PROGRESS_OPEN) {
        // Half the box is 213 by 23 pixels, so these limits keep it within 0 to 639 and 0 to 479.
        if (progress_x < 213) progress_x = 213;
        if (progress_x > 426) progress_x = 426;
        if (progress_y < 23) progress_y = 23;
        if (progress_y > 456) progress_y = 456;
        // Guards the division that sets progress_scale.
        if (progress_max < 1) progress_max = 1;
        const int x = progress_x, y = progress_y;
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(x - 213, y - 23, x + 213, y + 23);
        DrawBevel(static_cast<int16_t>(x - 213), static_cast<int16_t>(y - 23),
                  static_cast<int16_t>(x + 213), static_cast<int16_t>(y + 23), BEVEL_RIM);
        DrawBevel(static_cast<int16_t>(x - 203), static_cast<int16_t>(y + 2),
                  static_cast<int16_t>(x + 203), static_cast<int16_t>(y + 18),
                  BEVEL_SUNKEN | BEVEL_RIM);
        if (progress_title) {
            setcolor(BLACK);
            settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            settextjustify(CENTER_TEXT, CENTER_TEXT);
            // 52 characters fill the box's face.
            DrawTextLimited(x, y - 9, progress_title, 52);
        }
        setfillstyle(SOLID_FILL, LIGHTRED);
        bar(x - 200, y + 5, x + 200, y + 15);
        // Rounded down, so the bar cannot pass its 400 pixels: a maximum of 300 gives 341, and the
        // full value ends at pixel 399.
        progress_scale = 102400 / progress_max;
        // The opening value is only remembered, not drawn; blue starts from it at the first larger
        // step.
        progress_last = ClampProgress(value);
    } else {
        value = ClampProgress(value);
        // Only the growth is painted. A smaller value erases nothing, but becomes the start of the
        // next step.
        if (value > progress_last) {
            const int x0 = progress_x - 200;
            // With a maximum of 100 the scale is 1024, so a step from 50 to 60 fills pixels 200 to
            // 240.
            const int32_t from = (progress_last * progress_scale) >> 8;
            const int32_t to = (value * progress_scale) >> 8;
            setfillstyle(SOLID_FILL, BLUE);
            bar(x0 + from, progress_y + 5, x0 + to, progress_y + 15);
        }
        progress_last = value;
    }
    ShowCursorAfterDrawing(shown);
}
