// The window's picture as colour numbers and what changed in it since the last present.
#include "platform/screen_changes.h"

#include <cstring>

const char* const pointer_arrow[ARROW_H] = {
    "X          ", "XX         ", "XoX        ", "XooX       ", "XoooX      ", "XooooX     ",
    "XoooooX    ", "XooooooX   ", "XoooooooX  ", "XooooooooX ", "XoooooXXXXX", "XooXooX    ",
    "XoX XooX   ", "XX  XooX   ", "X    XooX  ", "     XooX  ", "      XX   ",
};

void ComposeView(ScreenView* view, bool pointer_visible, int x, int y) {
    std::memcpy(view->pixel, framebuffer.pixel, sizeof view->pixel);
    if (!pointer_visible) return;
    for (int r = 0; r < ARROW_H; r++) {
        int py = y + r;
        if (py < 0 || py >= FB_HEIGHT) continue;
        for (int c = 0; c < ARROW_W; c++) {
            int px = x + c;
            if (px < 0 || px >= FB_WIDTH) continue;
            if (pointer_arrow[r][c] == 'X')
                view->pixel[py][px] = 0;
            else if (pointer_arrow[r][c] == 'o')
                view->pixel[py][px] = 15;
        }
    }
}

int TakeChanges(const ScreenView& view, ScreenView* shown, ChangeRect* out, int max) {
    int n = 0;
    int band_top = -1, bottom = 0, left = 0, right = 0; // the band being gathered, exclusive ends
    for (int y = 0; y <= FB_HEIGHT; y++) {
        bool changed = false;
        int l = 0, r = 0;
        if (y < FB_HEIGHT && std::memcmp(view.pixel[y], shown->pixel[y], FB_WIDTH) != 0) {
            const uint8_t* a = view.pixel[y];
            const uint8_t* b = shown->pixel[y];
            l = 0;
            while (a[l] == b[l])
                l++;
            r = FB_WIDTH;
            while (a[r - 1] == b[r - 1])
                r--;
            std::memcpy(shown->pixel[y], view.pixel[y], FB_WIDTH);
            changed = true;
        }
        if (changed && band_top < 0) {
            band_top = y;
            left = l;
            right = r;
        } else if (changed) {
            if (l < left) left = l;
            if (r > right) right = r;
        }
        if (changed) bottom = y + 1;
        // A band ends at an unchanged row, except the last band allowed, which runs to the end.
        if (!changed && band_top >= 0 && (n < max - 1 || y == FB_HEIGHT) && n < max) {
            out[n++] = ChangeRect{left, band_top, right - left, bottom - band_top};
            band_top = -1;
        }
    }
    return n;
}
