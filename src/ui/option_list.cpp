// Option lists: box, rows, highlight, scroll thumb and the 14 buttons around them.
#include "ui/option_list.h"

#include "platform/idle.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button_poller.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/mouse.h"
#include "ui/tone.h"

namespace {

constexpr int BUTTON_COUNT = 14;
constexpr int ROWS = 8;
constexpr int ITEM_CHARS = 20;  // what fits between the highlight's edges
constexpr int TITLE_CHARS = 22; // what fits in the title strip
constexpr int THUMB_TRAVEL = 162;

const Button LIST_BUTTONS[BUTTON_COUNT] = {
    {10, 214, BUTTON_64X32, 0, EVENT_ENTER, nullptr, "Enter"},
    {74, 214, BUTTON_64X32, 0, EVENT_ESC, nullptr, "Esc"},
    {138, 210, BUTTON_40X20, 0, EVENT_PGUP, nullptr, "Pg\x1e"},
    {138, 230, BUTTON_40X20, 0, EVENT_PGDN, nullptr, "Pg\x1f"},
    {214, 10, BUTTON_32X32, 0, EVENT_UP, nullptr, "\x1e"},
    {214, 214, BUTTON_32X32, 0, EVENT_DOWN, nullptr, "\x1f"},
    {195, 44, BUTTON_20X20, 0, EventForChar('1'), nullptr, "1"},
    {195, 64, BUTTON_20X20, 0, EventForChar('2'), nullptr, "2"},
    {195, 84, BUTTON_20X20, 0, EventForChar('3'), nullptr, "3"},
    {195, 104, BUTTON_20X20, 0, EventForChar('4'), nullptr, "4"},
    {195, 124, BUTTON_20X20, 0, EventForChar('5'), nullptr, "5"},
    {195, 144, BUTTON_20X20, 0, EventForChar('6'), nullptr, "6"},
    {195, 164, BUTTON_20X20, 0, EventForChar('7'), nullptr, "7"},
    {195, 184, BUTTON_20X20, 0, EventForChar('8'), nullptr, "8"},
};

struct ListView {
    int x, y;
    int n;
    const OptionListDef* def;
    int sel, top, row, thumb;
};

int ThumbOf(int sel, int n) {
    return n > 1 ? sel * THUMB_TRAVEL / (n - 1) : 0;
}

void DrawItems(const ListView& v, int top, int colour) {
    setcolor(colour);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, CENTER_TEXT);
    for (int j = 0; j < ROWS && top + j < v.n; ++j)
        DrawTextLimited(v.x + 24, v.y + 55 + 20 * j, v.def->items[top + j], ITEM_CHARS);
}

// Redraws what changed between the old view and the new one and drops the input typed ahead;
// first draws everything (and leaves the input alone).
void Redraw(const ListView& old, const ListView& now, bool first) {
    if (!first && now.sel == old.sel && now.row == old.row && now.top == old.top) return;
    const int X = now.x, Y = now.y;
    bool shown = HideCursorForDrawing();
    if (first || now.sel != old.sel) {
        if (!first) {
            setfillstyle(SOLID_FILL, LIGHTGRAY);
            bar(X + 217, Y + 46 + old.thumb, X + 243, Y + 48 + old.thumb);
        }
        DrawBevel(static_cast<int16_t>(X + 216), static_cast<int16_t>(Y + 45 + now.thumb),
                  static_cast<int16_t>(X + 244), static_cast<int16_t>(Y + 49 + now.thumb),
                  BEVEL_THIN);
    }
    if (first || now.row != old.row) {
        if (!first) {
            // A three-pixel-wide frame over the old highlight's two rings.
            setcolor(LIGHTGRAY);
            setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
            const int r = 20 * old.row;
            for (int d = -1; d <= 1; ++d)
                rectangle(X + 14 + d, Y + 48 + r + d, X + 190 - d, Y + 60 + r - d);
        }
        const int r = 20 * now.row;
        DrawBevel(static_cast<int16_t>(X + 13), static_cast<int16_t>(Y + 47 + r),
                  static_cast<int16_t>(X + 191), static_cast<int16_t>(Y + 61 + r), BEVEL_SUNKEN);
    }
    if (first || now.top != old.top) {
        if (!first) DrawItems(old, old.top, LIGHTGRAY);
        DrawItems(now, now.top, BLACK);
    }
    ShowCursorAfterDrawing(shown);
    if (!first) FlushInput();
}

// Applies one event to the view; gives EVENT_ENTER when it closes the list with the selection.
EventCode Apply(ListView& v, EventCode k) {
    switch (k) {
    case EVENT_DOWN:
        if (v.sel < v.n - 1) {
            ++v.sel;
            if (v.row == ROWS - 1)
                ++v.top;
            else
                ++v.row;
        }
        break;
    case EVENT_UP:
        if (v.sel > 0) {
            --v.sel;
            if (v.row == 0)
                --v.top;
            else
                --v.row;
        }
        break;
    case EVENT_PGDN:
        if (v.sel + 8 < v.n - 1) {
            v.sel += 8;
            v.row = ROWS - 1;
        } else {
            v.sel = v.n - 1;
            v.row = v.sel < ROWS - 1 ? v.sel : ROWS - 1;
        }
        v.top = v.sel - v.row;
        break;
    case EVENT_PGUP:
        v.sel = v.sel > 8 ? v.sel - 8 : 0;
        v.row = 0;
        v.top = v.sel;
        break;
    default:
        if (EventValue(k) >= '1' && EventValue(k) <= '8') {
            const int d = EventValue(k) - '0';
            if (d <= v.n && v.top + d - 1 < v.n) {
                v.row = d - 1;
                v.sel = v.top + v.row;
                k = EVENT_ENTER;
            }
        }
        break;
    }
    v.thumb = ThumbOf(v.sel, v.n);
    return k;
}

} // namespace

int16_t OptionList(const OptionListDef* def, int16_t selected) {
    if (!def || def->count == 0) return -1;
    Button buttons[BUTTON_COUNT];
    CopyTextButtons(buttons, LIST_BUTTONS, BUTTON_COUNT);

    ListView v = {};
    v.def = def;
    v.n = def->count > OPTION_LIST_MAX_ITEMS ? OPTION_LIST_MAX_ITEMS : def->count;
    v.sel = selected < 0 ? 0 : selected;
    if (v.sel >= v.n) v.sel = v.n - 1;
    if (v.sel > ROWS - 1) {
        v.row = ROWS - 1;
        v.top = v.sel - v.row;
    } else {
        v.row = v.sel;
        v.top = 0;
    }
    v.thumb = ThumbOf(v.sel, v.n);

    int cx = def->centre_x < 128 ? 128 : (def->centre_x > 511 ? 511 : def->centre_x);
    int cy = def->centre_y < 128 ? 128 : (def->centre_y > 351 ? 351 : def->centre_y);
    v.x = cx - 128;
    v.y = cy - 128;
    const int16_t X = static_cast<int16_t>(v.x), Y = static_cast<int16_t>(v.y);

    void* saved = BoxBufferTake(imagesize(X, Y, X + 256, Y + 256));
    if (!saved) return -2;
    BoxPointer box =
        BoxPointerOpen(X, Y, static_cast<int16_t>(X + 256), static_cast<int16_t>(Y + 256),
                       static_cast<int16_t>(X + 75), static_cast<int16_t>(Y + 246));
    getimage(X, Y, X + 256, Y + 256, saved);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(X, Y, X + 256, Y + 256);
    DrawBevel(X, Y, static_cast<int16_t>(X + 256), static_cast<int16_t>(Y + 256),
              BEVEL_SUNKEN | BEVEL_RIM);
    DrawBevel(static_cast<int16_t>(X + 10), static_cast<int16_t>(Y + 10),
              static_cast<int16_t>(X + 194), static_cast<int16_t>(Y + 38),
              BEVEL_SUNKEN | BEVEL_RIM);
    DrawBevel(static_cast<int16_t>(X + 10), static_cast<int16_t>(Y + 44),
              static_cast<int16_t>(X + 194), static_cast<int16_t>(Y + 203),
              BEVEL_SUNKEN | BEVEL_RIM);
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    DrawTextLimited(X + 102, Y + 26, def->title, TITLE_CHARS);
    DrawBevel(static_cast<int16_t>(X + 214), static_cast<int16_t>(Y + 43),
              static_cast<int16_t>(X + 246), static_cast<int16_t>(Y + 213),
              BEVEL_SUNKEN | BEVEL_THIN);
    PollButtons(X, Y, POLL_DRAW, BUTTON_COUNT, buttons);
    ShowCursorAfterDrawing(box.shown);

    // The rows, the highlight and the thumb are there before the first poll.
    Redraw(v, v, true);
    int16_t result = -1;
    for (;;) {
        Idle();
        EventCode k = PollButtons(X, Y, POLL_CHECK, BUTTON_COUNT, buttons);
        if (k == EVENT_ESC) break;
        // The up and down buttons repeat while they are held; their completion does nothing.
        if (k == EVENT_NONE && event_pending &&
            (last_event_code == EVENT_UP || last_event_code == EVENT_DOWN)) {
            k = last_event_code;
            PlayTone(2000, 55);
        } else if (k == EVENT_UP || k == EVENT_DOWN) {
            k = EVENT_NONE;
        }
        if (k == EVENT_NONE) continue;
        ListView old = v;
        k = Apply(v, k);
        Redraw(old, v, false);
        if (k == EVENT_ENTER) {
            result = static_cast<int16_t>(v.sel);
            break;
        }
    }
    BoxPointerClose(box, X, Y, saved);
    return result;
}
