// The screen note: a line in a free band, with the pixels it covered kept to be put back.
#include "ui/screen_note.h"

#include <cstdlib>

#include "platform/ticks.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

struct ScreenNote {
    void* under = nullptr; // the band as it was, while a note is shown
    uint32_t until = 0;    // the tick count at which it goes
};

ScreenNote note;

constexpr int NOTE_CHARS = (NOTE_RIGHT - NOTE_LEFT + 1 - 8) / 8; // a 4-pixel edge each side

} // namespace

void ShowScreenNote(const char* text) {
    EraseScreenNote();
    const unsigned size = imagesize(NOTE_LEFT, NOTE_TOP, NOTE_RIGHT, NOTE_BOTTOM);
    note.under = std::malloc(size);
    if (!note.under) return; // without memory for what it covers, no note
    const bool shown = HideCursorForDrawing();
    getimage(NOTE_LEFT, NOTE_TOP, NOTE_RIGHT, NOTE_BOTTOM, note.under);
    const int colour = getcolor();
    // On a clear band: whatever the band showed (a mask's verdict, the noise line) is back when
    // the note goes.
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(NOTE_LEFT, NOTE_TOP, NOTE_RIGHT, NOTE_BOTTOM);
    setcolor(BLACK);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    DrawTextLimited(NOTE_LEFT + 4, NOTE_TOP + 4, text, NOTE_CHARS);
    setcolor(colour);
    ShowCursorAfterDrawing(shown);
    note.until = TickCount() + NOTE_TICKS;
    TickAwait(note.until);
}

void EraseScreenNote() {
    if (!note.under) return;
    const bool shown = HideCursorForDrawing();
    putimage(NOTE_LEFT, NOTE_TOP, note.under, COPY_PUT);
    ShowCursorAfterDrawing(shown);
    std::free(note.under);
    note.under = nullptr;
}

void ScreenNoteStep() {
    if (!note.under) return;
    if (static_cast<int32_t>(TickCount() - note.until) >= 0)
        EraseScreenNote();
    else
        TickAwait(note.until);
}

bool ScreenNoteShown() {
    return note.under != nullptr;
}
