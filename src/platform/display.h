// The display backend: an SDL2 window (of any size, the picture scaled to fit, the pointer
// drawn as an overlay) or headless (no window at all). Chosen once at start-up.
//
// Results: opening and the window's test hooks return a DISPLAY_ code, 0 for success.
#pragma once
#include <cstdint>

enum : int {
    DISPLAY_OK = 0,
    DISPLAY_UNAVAILABLE = 1, // no display, or no open window (DisplayError() may say why)
};
// DisplayWindowPixel's answer when there is no such pixel.
constexpr long DISPLAY_NO_PIXEL = -1;

enum DisplayKind { DISPLAY_WINDOW = 0, DISPLAY_HEADLESS = 1 };

// Selects the backend before the graphics mode is entered.
void DisplaySelect(DisplayKind kind);
DisplayKind DisplaySelected();
// Opens the display. Returns DISPLAY_OK, or DISPLAY_UNAVAILABLE.
int DisplayOpen();
void DisplayClose();
bool DisplayIsOpen();
// Shows the framebuffer (and the pointer overlay) now.
void DisplayPresent();
// Pumps the backend's events into the keyboard queue and the pointer model. True when it took
// any (or the window placed the system's pointer), so that a caller waiting on them looks again.
bool DisplayPump();
// The colour of the margin around the scaled screen (the VGA overscan colour).
void DisplaySetBorder(int colour);
// True when the user closed the window or the window system went away. The button poller then
// answers every box as Esc and the main loop ends the normal way; besides, every pump answers
// for the user whenever the key buffer is empty, Esc and Y in turn.
bool DisplayQuitRequested();
// Asks the program to end as if the user closed the window.
void DisplayRequestQuit();
// True when the window system went away under the open window (the X server ended, the
// session dropped). The window is then left alone; the program ends through its normal end.
bool DisplayLost();

// The descriptor Idle() watches for the backend's events, or -1 (headless, or a window
// system whose connection cannot be watched, which Idle() then pumps every few milliseconds).
int DisplayEventFd();
// The shortest time between two presents: one frame of the screen's refresh rate.
int DisplayPresentIntervalMs();
// Milliseconds until the backend has something to do that no event announces (the window's wait
// for the motion of a warp running out), or -1.
int DisplayNextDeadlineMs();

// True when the display is open and what it shows is out of date (the framebuffer changed or,
// in the window, the pointer moved); Idle() then presents, at most about 60 times a second.
bool DisplayNeedsPresent();
// Why the last DisplayOpen failed, or "".
const char* DisplayError();
// The key word the window gives for a key with the given SDL key name ("F1", "Left", "A",
// "Keypad +"...) and shift state; 0 for keys the program has no use for. For tests of the
// key mapping; works without a window.
uint16_t DisplayKeyWordForKeyName(const char* sdl_key_name, bool shift);

// Where the picture lies in a window output of w x h pixels: scaled to fit with its aspect
// kept, by a whole factor wherever the margin that leaves is at most the design's (8 screen
// pixels a side), so that each pixel is a sharp square; otherwise as large as fits.
void DisplayPictureRect(int w, int h, int* left, int* top, int* width, int* height);
// F11: the window on the whole screen, or back to its own size. No effect without a window.
void DisplayToggleFullscreen();
bool DisplayFullscreen();

// Test hooks of the window backend; without an open window they fail or do nothing.
// Where the picture lies in the window's output: its top-left corner and size.
bool DisplayWindowPlacement(int* left, int* top, int* width, int* height);
// Sets the window's size, as a user's drag of its edge would. Returns a DISPLAY_ code.
int DisplayWindowResize(int width, int height);
// The colour (0xRRGGBB) the window shows at output pixel (x, y), margin and pointer overlay
// included, drawn afresh from the current state; DISPLAY_NO_PIXEL when there is none.
long DisplayWindowPixel(int x, int y);
// True when the system's pointer has been brought to the drawn one (no warp waiting or on its
// way), so that new motions are taken as they come.
bool DisplayWindowPointerSettled();
// True when the system's pointer is the crosshair of the click zone.
bool DisplayWindowCrosshairShown();
// True when the OS pointer is hidden over the window.
bool DisplayWindowPointerHidden();
// Queues an event as the window system would send it, for the next DisplayPump: the window's
// close, a motion to output pixel (x, y), a press or release of button 0 (left) or 1 (right) at
// (x, y), or a key by its SDL key name. Each returns a DISPLAY_ code.
int DisplayWindowPushClose();
int DisplayWindowPushMotion(int x, int y);
int DisplayWindowPushButton(int button, bool down, int x, int y);
int DisplayWindowPushKey(const char* sdl_key_name, bool shift);
