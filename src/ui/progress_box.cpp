// The progress box.
#include "ui/progress_box.h"

#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

int16_t progress_x = 320;
int16_t progress_y = 240;
int16_t progress_max = 100;
const char* progress_title = nullptr;

namespace {

int32_t progress_scale = 1024; // 102400 / progress_max, in 1/256 pixel per unit
int16_t progress_last = 0;

int16_t ClampProgress(int16_t value) {
    if (value > progress_max) value = progress_max;
    if (value < 0) value = 0;
    return value;
}

} // namespace

void ProgressBox(int8_t mode, int16_t value) {
    if (mode != PROGRESS_OPEN && mode != PROGRESS_STEP) return;
    bool shown = HideCursorForDrawing();
    if (mode == PROGRESS_OPEN) {
        constexpr int16_t W = PROGRESS_HALF_WIDTH, H = PROGRESS_HALF_HEIGHT;
        if (progress_x < W) progress_x = W;
        if (progress_x > 2 * W) progress_x = 2 * W;
        if (progress_y < H) progress_y = H;
        if (progress_y > 479 - H) progress_y = 479 - H;
        if (progress_max < 1) progress_max = 1;
        const int x = progress_x, y = progress_y;
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(x - W, y - H, x + W, y + H);
        DrawBevel(static_cast<int16_t>(x - W), static_cast<int16_t>(y - H),
                  static_cast<int16_t>(x + W), static_cast<int16_t>(y + H), BEVEL_RIM);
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
        progress_scale = 102400 / progress_max;
        progress_last = ClampProgress(value);
    } else {
        value = ClampProgress(value);
        if (value > progress_last) {
            const int x0 = progress_x - 200;
            const int32_t from = (progress_last * progress_scale) >> 8;
            const int32_t to = (value * progress_scale) >> 8;
            setfillstyle(SOLID_FILL, BLUE);
            bar(x0 + from, progress_y + 5, x0 + to, progress_y + 15);
        }
        progress_last = value;
    }
    ShowCursorAfterDrawing(shown);
}
