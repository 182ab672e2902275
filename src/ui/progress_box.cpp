// The progress box.
#include "ui/progress_box.h"

#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

int16_t ClampProgress(const ProgressBoxState& box, int16_t value) {
    if (value > box.max) value = box.max;
    if (value < 0) value = 0;
    return value;
}

} // namespace

void ProgressBox(ProgressBoxState* box, int8_t mode, int16_t value) {
    if (mode != PROGRESS_OPEN && mode != PROGRESS_STEP) return;
    bool shown = HideCursorForDrawing();
    if (mode == PROGRESS_OPEN) {
        constexpr int16_t W = PROGRESS_HALF_WIDTH, H = PROGRESS_HALF_HEIGHT;
        if (box->x < W) box->x = W;
        if (box->x > 2 * W) box->x = 2 * W;
        if (box->y < H) box->y = H;
        if (box->y > 479 - H) box->y = 479 - H;
        if (box->max < 1) box->max = 1;
        const int x = box->x, y = box->y;
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(x - W, y - H, x + W, y + H);
        DrawBevel(static_cast<int16_t>(x - W), static_cast<int16_t>(y - H),
                  static_cast<int16_t>(x + W), static_cast<int16_t>(y + H), BEVEL_RIM);
        DrawBevel(static_cast<int16_t>(x - 203), static_cast<int16_t>(y + 2),
                  static_cast<int16_t>(x + 203), static_cast<int16_t>(y + 18),
                  BEVEL_SUNKEN | BEVEL_RIM);
        if (box->title) {
            setcolor(BLACK);
            settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            settextjustify(CENTER_TEXT, CENTER_TEXT);
            // 52 characters fill the box's face.
            DrawTextLimited(x, y - 9, box->title, 52);
        }
        setfillstyle(SOLID_FILL, LIGHTRED);
        bar(x - 200, y + 5, x + 200, y + 15);
        box->scale = 102400 / box->max;
        box->last = ClampProgress(*box, value);
    } else {
        value = ClampProgress(*box, value);
        if (value > box->last) {
            const int x0 = box->x - 200;
            const int32_t from = (box->last * box->scale) >> 8;
            const int32_t to = (value * box->scale) >> 8;
            setfillstyle(SOLID_FILL, BLUE);
            bar(x0 + from, box->y + 5, x0 + to, box->y + 15);
        }
        box->last = value;
    }
    ShowCursorAfterDrawing(shown);
}
