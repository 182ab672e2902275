// Message boxes: the frame, the icon, two lines of text and the Esc or choice buttons.
#include "ui/message_box.h"

#include <cstdio>
#include <cstring>

#include "platform/idle.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button_poller.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/mouse.h"
#include "ui/tone.h"
#include "ui/zgr_file.h"

namespace {

void PutBoxTexts(int cx, int top, const char* line1, const char* line2) {
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, TOP_TEXT);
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

void PutIcon(uint8_t icon, int x, int y) {
    const char* name = IconFile(icon);
    if (!name) return;
    void* image = BoxBufferTake(ICON_IMAGE_SIZE);
    if (!image) return;
    if (ReadZgrIcon(image, name) == 0) putimage(x, y, image, COPY_PUT);
    BoxBufferFree(image);
}

// A box's frame: the screen under it saved, the pointer confined to it and moved to
// (move_x, move_y), the light grey face in the sunken, rimmed bevel. The saved screen, or
// nullptr without memory for it (nothing is drawn then).
void* OpenFrame(int left, int top, int right, int bottom, int move_x, int move_y, BoxPointer* box) {
    void* saved = BoxBufferTake(imagesize(left, top, right, bottom));
    if (!saved) return nullptr;
    *box = BoxPointerOpen(static_cast<int16_t>(left), static_cast<int16_t>(top),
                          static_cast<int16_t>(right), static_cast<int16_t>(bottom),
                          static_cast<int16_t>(move_x), static_cast<int16_t>(move_y));
    getimage(left, top, right, bottom, saved);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(left + 2, top + 2, right - 2, bottom - 2);
    DrawBevel(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
              static_cast<int16_t>(bottom), BEVEL_SUNKEN | BEVEL_RIM);
    return saved;
}

// The Esc button with its corner at (x, y), the box's tone, then polls until Esc.
void WaitForEsc(int x, int y) {
    Button esc = {0, 0, BUTTON_64X32, 0, EVENT_ESC, nullptr, "Esc"};
    esc.face = esc.label;
    const int16_t ox = static_cast<int16_t>(x);
    const int16_t oy = static_cast<int16_t>(y);
    PollButtons(ox, oy, POLL_DRAW, 1, &esc);
    PlayTone(50, 200);
    do {
        Idle();
    } while (PollButtons(ox, oy, POLL_CHECK, 1, &esc) != EVENT_ESC);
}

// The choice buttons in a row with its corner at (ox, oy), the box's tone, then polls until one
// of them is chosen. The chosen one's event value.
int16_t WaitForChoice(int16_t ox, int16_t oy, MessageChoices choices) {
    Button row[3];
    for (int i = 0; i < choices.count; ++i) {
        row[i] = Button{
            static_cast<int16_t>(32 * i), 0, BUTTON_32X32, 0, choices.buttons[i].code, nullptr, {}};
        std::memcpy(row[i].label, choices.buttons[i].label, 6);
        row[i].label[6] = 0;
        row[i].face = row[i].label;
    }
    PollButtons(ox, oy, POLL_DRAW, choices.count, row);
    PlayTone(50, 200);
    EventCode chosen;
    do {
        Idle();
        chosen = PollButtons(ox, oy, POLL_CHECK, choices.count, row);
    } while (chosen == EVENT_NONE);
    return static_cast<int16_t>(EventValue(chosen));
}

bool ValidChoices(MessageChoices choices) {
    return choices.buttons && (choices.count == 2 || choices.count == 3);
}

// The module's state: whether anyone answers the boxes.
bool boxes_unattended = false;

} // namespace

void SetBoxesUnattended(bool unattended) {
    boxes_unattended = unattended;
}

bool BoxesUnattended() {
    return boxes_unattended;
}

int16_t ShowMessage(int16_t centre_x, int16_t centre_y, uint8_t icon, const char* line1,
                    const char* line2, MessageChoices choices) {
    if (boxes_unattended && icon != ICON_SELECT) {
        std::printf("%s\n%s\n", line1 ? line1 : "", line2 ? line2 : "");
        return static_cast<int16_t>(EventValue(EVENT_ESC));
    }
    size_t n1 = line1 ? strnlen(line1, 76) : 0;
    size_t n2 = line2 ? strnlen(line2, 76) : 0;
    int n = static_cast<int>(n1 > n2 ? n1 : n2);
    if (n > 75) n = 75;
    int width = 8 * n + 16;
    if (width < 300) width = 300;
    const int H = 80;

    int left = centre_x - width / 2;
    int top = centre_y - 40;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left + width >= 639) left = 639 - width;
    if (top + H >= 479) top = 399;
    const int right = left + width, bottom = top + H;

    BoxPointer box;
    void* saved = OpenFrame(left, top, right, bottom, left + width / 2, top + 24, &box);
    if (!saved) return -1;
    PutIcon(icon, left + width / 2 - 74, top + 7);
    PutBoxTexts(left + width / 2, top, line1, line2);
    ShowCursorAfterDrawing(box.shown);

    int16_t result;
    if (icon != ICON_SELECT) {
        WaitForEsc(left + width / 2 + 18, top + 8);
        result = static_cast<int16_t>(EventValue(EVENT_ESC));
    } else if (!ValidChoices(choices)) {
        result = -1;
    } else {
        result =
            WaitForChoice(static_cast<int16_t>(left + width / 2 + (choices.count == 2 ? 18 : 2)),
                          static_cast<int16_t>(top + 8), choices);
    }

    BoxPointerClose(box, static_cast<int16_t>(left), static_cast<int16_t>(top), saved);
    return result;
}

int16_t ShowTextBox(int16_t centre_x, int16_t centre_y, const char* title, const char* const* lines,
                    int count, MessageChoices choices) {
    const bool choosing = choices.buttons != nullptr;
    if (choosing && !ValidChoices(choices)) return -1;
    if (count < 0) count = 0;
    if (count > TEXT_BOX_MAX_LINES) count = TEXT_BOX_MAX_LINES;
    // Room beside the title for the Esc button or the choices.
    int n =
        title ? static_cast<int>(strnlen(title, 76)) + (choosing ? 4 * choices.count + 2 : 10) : 0;
    for (int i = 0; i < count; ++i) {
        const int len = lines[i] ? static_cast<int>(strnlen(lines[i], 76)) : 0;
        if (len > n) n = len;
    }
    if (n > 75) n = 75;
    int width = 8 * n + 24;
    if (width < 300) width = 300;
    const int H = TEXT_BOX_FIRST_LINE + TEXT_BOX_LINE_HEIGHT * count + 8;
    int left = centre_x - width / 2;
    int top = centre_y - H / 2;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left + width >= 639) left = 639 - width;
    if (top + H >= 479) top = 479 - H;
    const int right = left + width, bottom = top + H;

    BoxPointer box;
    void* saved = OpenFrame(left, top, right, bottom, right - 40, top + 24, &box);
    if (!saved) return -1;
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    if (title) DrawTextLimited(left + 12, top + 20, title, 65);
    for (int i = 0; i < count; ++i)
        if (lines[i])
            DrawTextLimited(left + 12, top + TEXT_BOX_FIRST_LINE + TEXT_BOX_LINE_HEIGHT * i,
                            lines[i], 75);
    ShowCursorAfterDrawing(box.shown);
    int16_t result = static_cast<int16_t>(EventValue(EVENT_ESC));
    if (choosing)
        result = WaitForChoice(static_cast<int16_t>(right - 8 - 32 * choices.count),
                               static_cast<int16_t>(top + 8), choices);
    else
        WaitForEsc(right - 72, top + 8);
    BoxPointerClose(box, static_cast<int16_t>(left), static_cast<int16_t>(top), saved);
    return result;
}
