// Bevelled frames and the border colour.
#include "ui/frames.h"

#include "platform/display.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

void TopLeft(int l, int t, int r, int b, int k) {
    line(l + k, t + k, r - k, t + k);
    line(l + k, t + k, l + k, b - k);
}

void BottomRight(int l, int t, int r, int b, int k) {
    line(l + k, b - k, r - k, b - k);
    line(r - k, t + k, r - k, b - k);
}

} // namespace

void DrawBevel(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t style) {
    bool shown = HideCursorForDrawing();

    bool thin = style & BEVEL_THIN;
    bool rim = !thin && (style & BEVEL_RIM);
    bool etch = thin && (style & BEVEL_ETCH);
    int colour_a = (style & BEVEL_SUNKEN) ? WHITE : DARKGRAY;
    int colour_b = (style & BEVEL_SUNKEN) ? DARKGRAY : WHITE;

    // Colour B goes last, so the top-right and bottom-left corners of each ring end in it.
    setcolor(colour_a);
    BottomRight(left, top, right, bottom, 1);
    if (!thin) BottomRight(left, top, right, bottom, 2);
    if (rim) TopLeft(left, top, right, bottom, 0);
    if (etch) TopLeft(left, top, right, bottom, 2);

    setcolor(colour_b);
    TopLeft(left, top, right, bottom, 1);
    if (!thin) TopLeft(left, top, right, bottom, 2);
    if (rim) BottomRight(left, top, right, bottom, 0);
    if (etch) BottomRight(left, top, right, bottom, 2);

    ShowCursorAfterDrawing(shown);
}

void SetBorderColour(uint8_t colour) {
    DisplaySetBorder(colour & 0x0F);
}
