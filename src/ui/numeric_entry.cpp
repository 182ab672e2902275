// Numeric entry: seven-segment display, keypad, typing rules, live and final limits.
#include "ui/numeric_entry.h"

#include <cstdio>

#include "platform/idle.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button_poller.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

namespace {

constexpr int32_t POW10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
constexpr int32_t WIDEST = 9999999;
constexpr int KEY_COUNT = 16;
constexpr int TITLE_CHARS = 21; // what fits between the title frame's edges

const Button KEYPAD[KEY_COUNT] = {
    {0, 96, BUTTON_64X32, 0, EventForChar('0'), nullptr, "0"},
    {0, 0, BUTTON_32X32, 0, EventForChar('1'), nullptr, "1"},
    {32, 0, BUTTON_32X32, 0, EventForChar('2'), nullptr, "2"},
    {64, 0, BUTTON_32X32, 0, EventForChar('3'), nullptr, "3"},
    {0, 32, BUTTON_32X32, 0, EventForChar('4'), nullptr, "4"},
    {32, 32, BUTTON_32X32, 0, EventForChar('5'), nullptr, "5"},
    {64, 32, BUTTON_32X32, 0, EventForChar('6'), nullptr, "6"},
    {0, 64, BUTTON_32X32, 0, EventForChar('7'), nullptr, "7"},
    {32, 64, BUTTON_32X32, 0, EventForChar('8'), nullptr, "8"},
    {64, 64, BUTTON_32X32, 0, EventForChar('9'), nullptr, "9"},
    {64, 96, BUTTON_32X32, 0, EventForChar('.'), nullptr, "."},
    {112, 64, BUTTON_64X32, 0, EVENT_ENTER, nullptr, "Enter"},
    {112, 32, BUTTON_64X32, 0, EVENT_DELETE, nullptr, "Delete"},
    {112, 96, BUTTON_64X32, 0, EVENT_ESC, nullptr, "Esc"},
    {112, 0, BUTTON_32X32, 0, EventForChar('+'), nullptr, "+"},
    {144, 0, BUTTON_32X32, 0, EventForChar('-'), nullptr, "-"},
};

// Segments of a cell.
enum : uint8_t {
    SEG_TOP = 1,
    SEG_MIDDLE = 2,
    SEG_BOTTOM = 4,
    SEG_UPPER_LEFT = 8,
    SEG_LOWER_LEFT = 16,
    SEG_UPPER_RIGHT = 32,
    SEG_LOWER_RIGHT = 64,
    SEG_ALL = 127,
};

constexpr uint8_t DIGIT_SEGMENTS[10] = {
    SEG_ALL & ~SEG_MIDDLE,
    SEG_UPPER_RIGHT | SEG_LOWER_RIGHT,
    SEG_TOP | SEG_UPPER_RIGHT | SEG_MIDDLE | SEG_LOWER_LEFT | SEG_BOTTOM,
    SEG_TOP | SEG_UPPER_RIGHT | SEG_MIDDLE | SEG_LOWER_RIGHT | SEG_BOTTOM,
    SEG_UPPER_LEFT | SEG_MIDDLE | SEG_UPPER_RIGHT | SEG_LOWER_RIGHT,
    SEG_TOP | SEG_UPPER_LEFT | SEG_MIDDLE | SEG_LOWER_RIGHT | SEG_BOTTOM,
    SEG_ALL & ~SEG_UPPER_RIGHT,
    SEG_TOP | SEG_UPPER_RIGHT | SEG_LOWER_RIGHT,
    SEG_ALL,
    SEG_ALL & ~SEG_LOWER_LEFT,
};

uint8_t SegmentsOf(char c) {
    if (c >= '0' && c <= '9') return DIGIT_SEGMENTS[c - '0'];
    if (c == '-') return SEG_MIDDLE;
    return 0;
}

// Draws the segments in `mask` of the cell at x0 (top y) in one colour.
void DrawSegments(int x0, int y, uint8_t mask, int colour) {
    setcolor(colour);
    if (mask & SEG_TOP) line(x0 + 4, y + 5, x0 + 11, y + 5);
    if (mask & SEG_MIDDLE) line(x0 + 4, y + 11, x0 + 11, y + 11);
    if (mask & SEG_BOTTOM) line(x0 + 4, y + 17, x0 + 11, y + 17);
    if (mask & SEG_UPPER_LEFT) line(x0 + 3, y + 6, x0 + 3, y + 10);
    if (mask & SEG_LOWER_LEFT) line(x0 + 3, y + 12, x0 + 3, y + 16);
    if (mask & SEG_UPPER_RIGHT) line(x0 + 12, y + 6, x0 + 12, y + 10);
    if (mask & SEG_LOWER_RIGHT) line(x0 + 12, y + 12, x0 + 12, y + 16);
}

int64_t Magnitude(int32_t v) {
    return v < 0 ? -static_cast<int64_t>(v) : v;
}

bool Fits(int i, int d, int32_t v) {
    return i >= 1 && d >= 0 && i + d <= 7 && Magnitude(v) < POW10[i + d];
}

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

struct Entry {
    int x, y;
    int i, d;
    int32_t live_lo, live_hi;
    int32_t final_lo, final_hi;
    int32_t v;
    bool negative;
    bool fresh;
    int typed;
    int next_power;
    int caret; // display cell of the next digit, -1 for none
};

void DrawCaret(const Entry& e, int cell, int colour) {
    if (cell < 0) return;
    bool shown = HideCursorForDrawing();
    setcolor(colour);
    line(e.x + 14 + 16 * cell, e.y + 61, e.x + 23 + 16 * cell, e.y + 61);
    ShowCursorAfterDrawing(shown);
}

int CaretCell(const Entry& e) {
    int cell = e.typed < e.i ? e.i + e.d - e.next_power : e.i + e.d - e.next_power + 1;
    return cell > e.i + e.d ? -1 : cell;
}

void Warn(const Entry& e, const BoxPointer& box, const char* line1, const char* line2) {
    ShowMessage(static_cast<int16_t>(e.x + 96), static_cast<int16_t>(e.y + 45), ICON_WARN, line1,
                line2);
    // The message box gave the pointer the whole screen; the entry keeps it inside its box.
    BoxPointerConfine(box, static_cast<int16_t>(e.x), static_cast<int16_t>(e.y),
                      static_cast<int16_t>(e.x + 192), static_cast<int16_t>(e.y + 216));
}

void TypeDigit(Entry& e, int digit) {
    e.v = Abs(e.v);
    if (e.typed < e.i) {
        e.next_power = e.d;
        e.v = 10 * e.v + digit * POW10[e.d];
    } else if (--e.next_power < 0) {
        e.next_power = 0;
        --e.typed; // the digit is ignored
    } else {
        e.v += digit * POW10[e.next_power];
    }
    ++e.typed;
    if (e.negative) e.v = -e.v;
}

void Backspace(Entry& e) {
    const int t = e.typed--;
    if (t > e.i) {
        if (e.next_power < e.d) ++e.next_power;
    } else {
        e.next_power = e.d;
        if (e.typed == -1) {
            e.typed = 0;
        } else if (e.typed == e.i - 1 && e.v != 0) {
            int32_t whole = Abs(e.v) / POW10[e.d];
            int digits = 0;
            for (; whole > 0; whole /= 10)
                ++digits;
            e.typed = digits > 0 ? digits - 1 : 0;
        }
        // The last integer digit goes: the value shifts one place right.
        e.v /= 10;
    }
    e.v = e.v / POW10[e.next_power] * POW10[e.next_power];
}

// One keypad code other than Enter and Esc.
void ApplyKey(Entry& e, const BoxPointer& box, EventCode code) {
    const uint16_t k = EventValue(code);
    DrawCaret(e, e.caret, LIGHTRED);
    if (e.fresh) {
        e.fresh = false;
        e.v = 0;
        e.typed = 0;
    }
    if (k >= '0' && k <= '9') {
        TypeDigit(e, k - '0');
    } else if (k == '-') {
        e.v = -Abs(e.v);
        e.negative = true;
    } else if (k == '+') {
        e.v = Abs(e.v);
        e.negative = false;
    } else if (k == '.') {
        if (e.next_power == e.d && e.d != 0) e.typed = e.i;
    } else if (code == EVENT_DELETE) {
        Backspace(e);
    }

    if (e.v < e.live_lo) {
        e.v = e.live_lo;
        Warn(e, box, "Value too low.........", "limited to miminum");
        e.typed = e.i + e.d;
        e.next_power = 0;
    } else if (e.v > e.live_hi) {
        e.v = e.live_hi;
        Warn(e, box, "Value too high........", "limited to maximum");
        e.typed = e.i + e.d;
        e.next_power = 0;
    }
    if (e.v == 0 && (k == '0' || code == EVENT_DELETE) && e.typed < e.i) e.typed = 0;

    e.caret = CaretCell(e);
    bool shown = HideCursorForDrawing();
    DrawCaret(e, e.caret, YELLOW);
    DrawDigits(static_cast<int16_t>(e.x + 11), static_cast<int16_t>(e.y + 40),
               static_cast<int8_t>(e.i), static_cast<int8_t>(e.d), e.v, -1);
    ShowCursorAfterDrawing(shown);
}

} // namespace

int16_t DrawDigits(int16_t x, int16_t y, int8_t i, int8_t d, int32_t v, int8_t mode) {
    if (!Fits(i, d, v)) return -1;
    const int cells = i + d + 1;
    char text[16];
    std::snprintf(text, sizeof text, "%*lld", cells, static_cast<long long>(Magnitude(v)));
    text[0] = v < 0 ? '-' : ' ';
    for (int k = i + 1; k < cells; ++k)
        if (text[k] == ' ') text[k] = '0';

    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    bool shown = HideCursorForDrawing();
    if (mode == 0) {
        setfillstyle(SOLID_FILL, RED);
        bar(x, y, x + 16 * (i + d) + 16, y + 20);
        for (int k = 0; k < cells; ++k) {
            const int x0 = x + 16 * k;
            setfillstyle(SOLID_FILL, k == i ? YELLOW : LIGHTRED);
            bar(x0 + 14, y + 17, x0 + 15, y + 18);
        }
    }
    for (int k = 0; k < cells; ++k) {
        const int x0 = x + 16 * k;
        const uint8_t lit = SegmentsOf(text[k]);
        DrawSegments(x0, y, static_cast<uint8_t>(SEG_ALL & ~lit), LIGHTRED);
        DrawSegments(x0, y, lit, YELLOW);
    }
    ShowCursorAfterDrawing(shown);
    return 0;
}

namespace {

// The limits a value is held to while it is typed (live) and at Enter (final), by the signs
// the range lo..hi allows.
void SetLimits(Entry& e, int32_t lo, int32_t hi) {
    if (lo >= 0) {
        e.live_lo = -WIDEST, e.live_hi = hi, e.final_lo = lo, e.final_hi = WIDEST;
    } else if (hi <= 0) {
        e.live_lo = lo, e.live_hi = WIDEST, e.final_lo = -WIDEST, e.final_hi = hi;
    } else {
        e.live_lo = lo, e.live_hi = hi, e.final_lo = -WIDEST, e.final_hi = WIDEST;
    }
}

// The box, its title, the display with the value and the carets, and the keypad.
void DrawEntryBox(const Entry& e, int16_t right, int16_t bottom, const char* title,
                  Button* keypad) {
    const int16_t x = e.x, y = e.y;
    const int width = 16 * (e.i + e.d);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(x + 2, y + 2, x + 190, y + 214);
    DrawBevel(x, y, right, bottom, BEVEL_SUNKEN | BEVEL_RIM);
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    DrawTextLimited(x + 97, y + 20, title, TITLE_CHARS);
    DrawBevel(static_cast<int16_t>(x + 6), static_cast<int16_t>(y + 6),
              static_cast<int16_t>(x + 186), static_cast<int16_t>(y + 32),
              BEVEL_SUNKEN | BEVEL_THIN | BEVEL_ETCH);
    DrawBevel(static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 37),
              static_cast<int16_t>(x + 30 + width), static_cast<int16_t>(y + 67),
              BEVEL_SUNKEN | BEVEL_RIM);
    DrawDigits(static_cast<int16_t>(x + 11), static_cast<int16_t>(y + 40), e.i, e.d, e.v, 0);
    setfillstyle(SOLID_FILL, RED);
    bar(x + 11, y + 60, x + 27 + width, y + 64);
    for (int k = e.i; k <= e.i + e.d; ++k)
        DrawCaret(e, k, LIGHTRED);
    PollButtons(static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 70), POLL_DRAW, KEY_COUNT,
                keypad);
}

// Takes keys until Enter or Esc; Enter keeps a value within the final limits, else warns.
EventCode RunEntry(Entry& e, BoxPointer& box, Button* keypad, int32_t* value) {
    const int16_t pad_x = static_cast<int16_t>(e.x + 8), pad_y = static_cast<int16_t>(e.y + 70);
    EventCode result;
    for (;;) {
        Idle();
        result = PollButtons(pad_x, pad_y, POLL_CHECK, KEY_COUNT, keypad);
        if (result == EVENT_ENTER || result == EVENT_ESC) break;
        if (result != EVENT_NONE) ApplyKey(e, box, result);
    }
    if (result == EVENT_ENTER) {
        if (e.v < e.final_lo)
            Warn(e, box, "Value too low.........", "reset to old value");
        else if (e.v > e.final_hi)
            Warn(e, box, "Value too high........", "reset to old value");
        else
            *value = e.v;
    }
    return result;
}

} // namespace

int16_t NumericEntry(int16_t x, int16_t y, int8_t i, int8_t d, int32_t lo, int32_t hi,
                     int32_t* value, const char* title) {
    if (hi <= lo || !value) return -2;
    Button keypad[KEY_COUNT];
    CopyTextButtons(keypad, KEYPAD, KEY_COUNT);

    Entry e = {};
    e.i = i;
    e.d = d;
    SetLimits(e, lo, hi);

    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x + 192 > 639) x = 447;
    if (y + 216 > 479) y = 263;
    e.x = x;
    e.y = y;
    const int16_t right = static_cast<int16_t>(x + 192), bottom = static_cast<int16_t>(y + 216);
    void* saved = BoxBufferTake(imagesize(x, y, right, bottom));
    if (!saved) return -1;
    BoxPointer box = BoxPointerOpen(x, y, right, bottom, static_cast<int16_t>(x + 185),
                                    static_cast<int16_t>(y + 198));
    getimage(x, y, right, bottom, saved);

    e.v = *value;
    // Checked before anything is drawn: a display wider than seven digits would leave the box.
    if (!Fits(i, d, e.v)) {
        BoxPointerClose(box, x, y, saved);
        return -3;
    }
    DrawEntryBox(e, right, bottom, title, keypad);
    e.fresh = true;
    e.next_power = d;
    e.caret = i;
    DrawCaret(e, e.caret, YELLOW);
    ShowCursorAfterDrawing(box.shown);
    e.negative = e.v < 0;

    const EventCode result = RunEntry(e, box, keypad, value);
    BoxPointerClose(box, x, y, saved);
    return static_cast<int16_t>(EventValue(result));
}
