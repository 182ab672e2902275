// The main screen: the grey frame, the banner panel with the pictures, the model name and the
// revision, the button bar, the cursor panel with the active-cursor frame.
#include "app/main_screen.h"

#include <cstdlib>

#include "dsp/window.h"
#include "link/drivers.h"
#include "screen/analyser_display.h"
#include "screen/axis_menus.h"
#include "state/settings.h"
#include "ui/button_poller.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/mouse.h"
#include "ui/zgr_file.h"

namespace {

// The pictures of buttons 1 to 9, then the start picture.
constexpr int PICTURE_COUNT = 10;
constexpr int START_PICTURE = 9;
const char* const picture_files[PICTURE_COUNT] = {
    "stop.zgr",     "ave_rst.zgr", "x_axis.zgr", "y_axis.zgr", "setup.zgr",
    "hardcopy.zgr", "crsr_s.zgr",  "crsr_l.zgr", "crsr_r.zgr", "start.zgr"};
// A button whose picture cannot be read shows a short text instead, so that the bar stays usable.
const char* const fallback_labels[PICTURE_COUNT] = {"STOP", "AVRST", "X-AXIS", "Y-AXIS", "SETUP",
                                                    "DOC",  "CRSR",  "<",      ">",      "START"};

uint8_t* pictures[PICTURE_COUNT] = {};
bool picture_loaded[PICTURE_COUNT] = {};

constexpr int16_t PICTURE_W = 56;
constexpr int16_t PICTURE_H = 24;

// Gives button b the picture p, or its text when the picture is missing.
void SetFace(Button& b, int p) {
    if (picture_loaded[p]) {
        b.style = BUTTON_PICTURE;
        b.face = pictures[p];
        return;
    }
    b.style = 0;
    int n = 0;
    for (; fallback_labels[p][n] != 0 && n < 6; ++n)
        b.label[n] = fallback_labels[p][n];
    b.label[n] = 0;
    b.face = b.label;
}

// A banner picture of width x 50 put at (x, y) as it is; left out when it cannot be read.
void PutBannerPicture(void* buffer, int16_t width, const char* file, int x, int y) {
    if (buffer == nullptr) return;
    if (ReadZgrImage(width, 50, buffer, file) == 0) putimage(x, y, buffer, COPY_PUT);
}

// The model name, size 2, one character every 17 pixels, outlined in dark grey.
void DrawModelName() {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    const int y = 57;
    for (int i = 0; i < 8 && scope_driver.model[i] != 0; ++i) {
        char c[2] = {scope_driver.model[i], 0};
        int x = 334 + 17 * i;
        setcolor(DARKGRAY);
        outtextxy(x, y + 1, c);
        outtextxy(x + 1, y, c);
        outtextxy(x - 1, y, c);
        outtextxy(x, y - 1, c);
        setcolor(BLACK);
        outtextxy(x, y, c);
    }
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
}

// A command on a key of its own: a text button off the screen's left edge.
constexpr Button KeyCommand(EventCode code) {
    return Button{-1000, 0, BUTTON_40X20, 0, code, "", ""};
}

} // namespace

Button main_buttons[] = {
    {0, 0, BUTTON_64X32, BUTTON_PICTURE, EVENT_F1, nullptr, ""},
    {64, 0, BUTTON_64X32, BUTTON_PICTURE, EVENT_F2, nullptr, ""},
    {128, 0, BUTTON_64X32, BUTTON_PICTURE, EVENT_F3, nullptr, ""},
    {192, 0, BUTTON_64X32, BUTTON_PICTURE, EVENT_F4, nullptr, ""},
    {256, 0, BUTTON_64X32, BUTTON_PICTURE, EVENT_F5, nullptr, ""},
    {320, 0, BUTTON_64X32, BUTTON_PICTURE, EVENT_F8, nullptr, ""},
    {414, -10, BUTTON_64X32, BUTTON_PICTURE, EVENT_UP, nullptr, ""},
    {483, -10, BUTTON_64X32, BUTTON_PICTURE, EVENT_LEFT, nullptr, ""},
    {547, -10, BUTTON_64X32, BUTTON_PICTURE, EVENT_RIGHT, nullptr, ""},
    {0, -22, BUTTON_40X20, 0, EVENT_ESC, main_buttons[BUTTON_ESC].label, "Esc"},
    KeyCommand(EVENT_F10),
    KeyCommand(EventForChar('?')), // help as well
    KeyCommand(EVENT_F9),          // measurement read-out
    KeyCommand(EVENT_F6),          // trace menu
    KeyCommand(EVENT_F7),          // peak search
    KeyCommand(EVENT_F12),         // waterfall
};
const int MAIN_POLL_COUNT = sizeof main_buttons / sizeof main_buttons[0];
static_assert(sizeof main_buttons / sizeof main_buttons[0] >= MAIN_BUTTON_COUNT);

void LimitPointerToButtons() {
    MouseLimitTo(0, POINTER_STRIP_TOP, 639, 479);
    TakeGraticuleClicks();
}

void TakeGraticuleClicks() {
    MouseSetClickZone(grid_x0, grid_y0 - 255, grid_x0 + 511, grid_y0);
}

void DrawCursorFrame(int colour, bool dashed) {
    setcolor(colour);
    setlinestyle(dashed ? DASHED_LINE : SOLID_LINE, 0, NORM_WIDTH);
    rectangle(CURSOR_FRAME_LEFT, CURSOR_FRAME_TOP, CURSOR_FRAME_RIGHT, CURSOR_FRAME_BOTTOM);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

void SetStopButtonFace(bool stopped) {
    SetFace(main_buttons[BUTTON_STOP], stopped ? START_PICTURE : BUTTON_STOP);
}

int BuildMainScreen(Spectrum* spectrum) {
    SetBorderColour(LIGHTGRAY);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(0, 0, 639, 479);
    DrawBevel(0, 0, 639, 479, BEVEL_SUNKEN | BEVEL_RIM);
    DrawBevel(8, 5, 631, 63, BEVEL_SUNKEN);

    // The banner pictures share one buffer, big enough for a 500 x 50 picture.
    void* banner = std::malloc(imagesize(0, 0, 499, 49));
    PutBannerPicture(banner, 208, "TEKSCOPE.ZGR", 11, 10);
    PutBannerPicture(banner, 400, "LOGO.ZGR", 226, 10);
    std::free(banner);

    SetSpanListCount(scope_driver.span_count);
    DrawModelName();
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setcolor(RED);
    outtextxy(481, 56, "REV. 1.2");
    setcolor(LIGHTCYAN);
    outtextxy(480, 55, "REV. 1.2");

    BuildWindow(spectrum, settings.window_type);
    LimitPointerToButtons();

    // The graticule is empty now: the first display update finds no old trace to erase.
    ForgetDrawnTrace();

    // Nine picture buffers, the reserve test, then the start picture's buffer.
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        if (p == START_PICTURE) {
            void* reserve = std::malloc(MAIN_SCREEN_RESERVE_BYTES);
            if (reserve == nullptr) return MAIN_SCREEN_NO_MEMORY;
            std::free(reserve);
        }
        if (pictures[p] == nullptr)
            pictures[p] = static_cast<uint8_t*>(std::malloc(BUTTON_PICTURE_BYTES));
        if (pictures[p] == nullptr) return MAIN_SCREEN_NO_MEMORY;
    }
    for (int p = 0; p < PICTURE_COUNT; ++p)
        picture_loaded[p] = ReadZgrImage(PICTURE_W, PICTURE_H, pictures[p], picture_files[p]) == 0;
    for (int b = 0; b < START_PICTURE; ++b)
        SetFace(main_buttons[b], b);
    PollButtons(BAR_X, BAR_Y, POLL_DRAW, MAIN_BUTTON_COUNT, main_buttons);

    DrawBevel(413, 417, 630, 472, BEVEL_SUNKEN | BEVEL_RIM);
    DrawCursorFrame(YELLOW, false);

    MouseCall(MOUSE_SHOW);
    MouseMoveTo(53, 438);
    return MAIN_SCREEN_OK;
}

void ReleaseMainScreen() {
    for (int p = PICTURE_COUNT - 1; p >= 0; --p) {
        std::free(pictures[p]);
        pictures[p] = nullptr;
        picture_loaded[p] = false;
    }
    // Nothing points at a released picture: the faces fall back to their texts.
    for (int b = 0; b < START_PICTURE; ++b)
        SetFace(main_buttons[b], b);
}
