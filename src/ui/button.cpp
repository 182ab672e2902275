// A button's sizes and its drawing.
#include "ui/button.h"

#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

// Width and height in pixels, both counting the border.
struct ButtonSize {
    int16_t w, h;
};

// Indexed by the BUTTON_ size constants, so the order must match theirs: BUTTON_40X20 is 3 and
// finds {40, 20}.
constexpr ButtonSize BUTTON_SIZES[] = {{20, 20}, {32, 32}, {64, 64}, {40, 20}, {64, 32}};
constexpr int BUTTON_SIZE_COUNT = 5;

// Picture faces exist for the three larger sizes only.
bool TakesPicture(uint8_t size) {
    return size == BUTTON_32X32 || size == BUTTON_64X64 || size == BUTTON_64X32;
}

} // namespace

void CopyTextButtons(Button* to, const Button* from, int count) {
    for (int i = 0; i < count; ++i) {
        to[i] = from[i];
        // The struct copy leaves face pointing into the source array. Aiming it at the copy's own
        // label lets the source go away, but the copy must then stay where it is.
        to[i].face = to[i].label;
    }
}

bool ButtonSizeOf(uint8_t size, int16_t* w, int16_t* h) {
    // On an unknown size *w and *h stay unset, so callers must test the result before using them.
    if (size >= BUTTON_SIZE_COUNT) return false;
    *w = BUTTON_SIZES[size].w;
    *h = BUTTON_SIZES[size].h;
    return true;
}

void DrawButton(int16_t x, int16_t y, uint8_t size, uint8_t style, const void* face) {
    int16_t w, h;
    if (!ButtonSizeOf(size, &w, &h)) return;
    // R and B are the last pixels inside the button: x = 10 with w = 20 gives R = 29.
    const int X = x, Y = y, R = x + w - 1, B = y + h - 1;
    const int cx = X + (w - 1) / 2 + 1, cy = Y + (h - 1) / 2 + 1;
    const bool pressed = style & BUTTON_PRESSED;
    // For a size without pictures the flag is ignored and face is read as label text.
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
        // A pressed picture moves two pixels right and down, clear of the wider pressed bevel.
        if (face) putimage(pressed ? X + 6 : X + 4, pressed ? Y + 6 : Y + 4, face, COPY_PUT);
    } else {
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        setcolor(BLACK);
        bar3d(X + 1, Y + 1, R - 1, B - 1, 0, 0);
        if (face) {
            const char* label = static_cast<const char*>(face);
            const int shift = pressed ? 2 : 0;
            settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            settextjustify(CENTER_TEXT, CENTER_TEXT);
            // Black first, then white one pixel right and down, which leaves a dark edge on the
            // letters.
            outtextxy(cx - 1 + shift, cy + shift, label);
            setcolor(WHITE);
            outtextxy(cx + shift, cy + 1 + shift, label);
        }
    }

    if (!pressed) {
        // The dark edges go first, so that the white ones own the corner pixels they share.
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
