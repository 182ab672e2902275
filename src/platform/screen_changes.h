// What the window shows: the framebuffer with the pointer arrow over it, as colour numbers,
// and the rectangles where that differs from what the window showed last, so that a present
// sends only what changed.
#pragma once
#include <cstdint>

#include "platform/framebuffer.h"

struct ChangeRect {
    int x, y, w, h; // in screen pixels
};

// The pointer arrow: its size and its pixels ('X' black outline, 'o' white fill, ' ' clear),
// with the hot spot at the top-left corner.
constexpr int ARROW_W = 11;
constexpr int ARROW_H = 17;
extern const char* const pointer_arrow[ARROW_H];

struct ScreenView {
    uint8_t pixel[FB_HEIGHT][FB_WIDTH];
};

// The framebuffer, with the arrow drawn at (x, y) when visible.
void ComposeView(ScreenView* view, bool pointer_visible, int x, int y);
// Compares view with shown, brings shown up to date and returns the changed parts: bands of
// changed rows, each as wide as the changes in it, at most max of them (the last one then takes
// in everything below). 0 when nothing changed.
int TakeChanges(const ScreenView& view, ScreenView* shown, ChangeRect* out, int max);
