// The main screen around the spectrum display: frame, banner panel, button bar, cursor panel.
//
// Results: BuildMainScreen returns a MAIN_SCREEN_ code, 0 for success.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "ui/button.h"

// The button bar: ten buttons, offsets from the bar origin.
constexpr int MAIN_BUTTON_COUNT = 10;
constexpr int16_t BAR_X = 9;
constexpr int16_t BAR_Y = 440;
// The ten buttons, then the commands on keys of their own (help, and the additions to the
// design): buttons never drawn and off the screen, so the poller takes their keys as it takes
// a button's and no click reaches them. The main loop polls all MAIN_POLL_COUNT.
extern Button main_buttons[];
extern const int MAIN_POLL_COUNT;

// Indexes into main_buttons.
enum : int {
    BUTTON_STOP = 0,
    BUTTON_AVERAGE_RESET = 1,
    BUTTON_X_AXIS = 2,
    BUTTON_Y_AXIS = 3,
    BUTTON_SETUP = 4,
    BUTTON_HARDCOPY = 5,
    BUTTON_CURSOR_SELECT = 6,
    BUTTON_CURSOR_LEFT = 7,
    BUTTON_CURSOR_RIGHT = 8,
    BUTTON_ESC = 9,
};

// Bytes of one 56 x 24 button picture buffer.
constexpr int BUTTON_PICTURE_BYTES = 806;
// The reserve that must be free after the button pictures are taken.
constexpr long MAIN_SCREEN_RESERVE_BYTES = 200000;

// The pointer is kept on the button strip while the main screen is in front.
constexpr int16_t POINTER_STRIP_TOP = 415;

// The active-cursor frame around the cursor buttons.
constexpr int16_t CURSOR_FRAME_LEFT = 490;
constexpr int16_t CURSOR_FRAME_TOP = 428;
constexpr int16_t CURSOR_FRAME_RIGHT = 622;
constexpr int16_t CURSOR_FRAME_BOTTOM = 464;

enum : int {
    MAIN_SCREEN_OK = 0,
    MAIN_SCREEN_NO_MEMORY = 1, // a picture buffer or the reserve could not be obtained
};

// Draws the whole main screen (everything but the spectrum display), builds the spectrum's
// window and takes the ten button pictures. Returns MAIN_SCREEN_OK, or MAIN_SCREEN_NO_MEMORY
// (the caller then takes the memory-failure exit; ReleaseMainScreen frees what was taken).
int BuildMainScreen(Spectrum* spectrum);

// Releases the button pictures, the last one first. Safe to call more than once.
void ReleaseMainScreen();

// Button 1 shows the start picture while the acquisition is stopped, the stop picture otherwise.
void SetStopButtonFace(bool stopped);

// The active-cursor frame in the given colour, dashed or solid; the line style is solid after.
void DrawCursorFrame(int colour, bool dashed);

// Confines the pointer to the button strip (0, 415)-(639, 479), with TakeGraticuleClicks.
void LimitPointerToButtons();
// A click on the graticule, above the strip, is taken as a click there (MouseTakeClick) until
// a box sets the pointer's limits; the main loop says so again at each pass.
void TakeGraticuleClicks();
