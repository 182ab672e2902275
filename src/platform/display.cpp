// The display: selection of the backend and the calls that go through it. The headless
// backend has no window at all and never touches SDL.
#include "platform/display.h"

#include <atomic>
#include <cstdio>

#include "platform/display_backend.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/wake.h"

namespace {

struct DisplayState {
    DisplayKind kind = DISPLAY_HEADLESS;
    const DisplayBackend* backend = &display_headless_backend;
    bool open = false;
    std::atomic<bool> quit{false};
    bool lost = false;
    bool answer_yes = false; // the next answer for the user after a quit request is Y
    int border = 0;
    char error[256] = "";
};

DisplayState display;

int HeadlessOpen() {
    return 0;
}
void HeadlessClose() {}
void HeadlessPresent() {
    framebuffer.dirty = false;
}
bool HeadlessPump() {
    return false;
}
bool HeadlessNeedsPresent() {
    return framebuffer.dirty;
}
int HeadlessEventFd() {
    return -1;
}
int HeadlessPresentIntervalMs() {
    return 16;
}
int HeadlessDeadlineMs() {
    return -1;
}

// After a quit request: Esc and Y in turn whenever the program has taken the last one.
void AnswerForTheUser() {
    if (!display.quit.load(std::memory_order_relaxed) || KeyInBuffer()) return;
    KeyPush(display.answer_yes ? KeyWordForChar('y') : KEY_ESC);
    display.answer_yes = !display.answer_yes;
}

} // namespace

const DisplayBackend display_headless_backend = {
    HeadlessOpen,         HeadlessClose,   HeadlessPresent,           HeadlessPump,
    HeadlessNeedsPresent, HeadlessEventFd, HeadlessPresentIntervalMs, HeadlessDeadlineMs};

void DisplaySelect(DisplayKind kind) {
    if (display.open) DisplayClose();
    display.kind = kind;
    display.backend = kind == DISPLAY_WINDOW ? &display_window_backend : &display_headless_backend;
}

DisplayKind DisplaySelected() {
    return display.kind;
}

int DisplayOpen() {
    if (display.open) return DISPLAY_OK;
    display.error[0] = 0;
    display.quit = false;
    display.lost = false;
    display.answer_yes = false;
    if (display.backend->open() != 0) return DISPLAY_UNAVAILABLE;
    display.open = true;
    return DISPLAY_OK;
}

void DisplayClose() {
    if (!display.open) return;
    display.backend->close();
    display.open = false;
}

bool DisplayIsOpen() {
    return display.open;
}

void DisplayPresent() {
    if (display.open) display.backend->present();
}

bool DisplayPump() {
    const bool took = display.open && display.backend->pump();
    AnswerForTheUser();
    return took;
}

int DisplayEventFd() {
    return display.open ? display.backend->event_fd() : -1;
}

int DisplayPresentIntervalMs() {
    return display.open ? display.backend->present_interval_ms() : 16;
}

int DisplayNextDeadlineMs() {
    return display.open ? display.backend->deadline_ms() : -1;
}

bool DisplayNeedsPresent() {
    return display.open && display.backend->needs_present();
}

void DisplaySetBorder(int colour) {
    display.border = colour & 15;
}
int DisplayBorderColour() {
    return display.border;
}

bool DisplayQuitRequested() {
    return display.quit;
}
void DisplayRequestQuit() {
    display.quit = true;
    IdleWake();
}

bool DisplayLost() {
    return display.lost;
}
void DisplayReportLost() {
    display.lost = true;
    DisplayRequestQuit();
}

const char* DisplayError() {
    return display.error;
}
void DisplaySetError(const char* text) {
    std::snprintf(display.error, sizeof display.error, "%s", text ? text : "");
}
