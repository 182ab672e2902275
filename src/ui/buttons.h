// Buttons and keys, message boxes, the progress box and input flushing.
#pragma once
#include <cstdint>

#include "ui/event_code.h"

enum : uint8_t {
    BUTTON_20X20 = 0,
    BUTTON_32X32 = 1,
    BUTTON_64X64 = 2,
    BUTTON_40X20 = 3,
    BUTTON_64X32 = 4,
};

enum : uint8_t {
    BUTTON_PRESSED = 1,
    BUTTON_PICTURE = 2,
};

#pragma pack(push, 1)
struct Button {
    int16_t left;
    int16_t top;
    uint8_t size;
    uint8_t style;
    EventCode code;
    const void* face; // a screen image, or the label text
    char label[7];
};
#pragma pack(pop)

enum : int8_t { POLL_DRAW = 0, POLL_CHECK = -1 };
enum : uint8_t { ICON_WARN = 0, ICON_ERROR = 1, ICON_SELECT = 2 };
enum : int8_t { PROGRESS_OPEN = 0, PROGRESS_STEP = -1 };

// Poller state, shared by every button set.
extern EventCode last_event_code;
extern uint16_t event_pending;

// Message box inputs for ICON_SELECT.
extern const Button* choice_buttons;
extern uint8_t choice_count;

// Progress box settings.
extern int16_t progress_x;
extern int16_t progress_y;
extern int16_t progress_max;
extern const char* progress_title;

// POLL_DRAW draws the set and discards a pending press; POLL_CHECK gives the code of a completed
// event (a button released over itself, or a key), else EVENT_NONE.
EventCode PollButtons(int16_t origin_x, int16_t origin_y, int8_t mode, int16_t count,
                      Button* buttons);
void DrawButton(int16_t x, int16_t y, uint8_t size, uint8_t style, const void* face);
// A modal message box centred near (centre_x, centre_y). Returns the value of the event that
// closed it (EVENT_ESC, or the chosen one of choice_buttons), or -1 without memory for the
// screen under it or without a valid choice row.
int16_t ShowMessage(int16_t centre_x, int16_t centre_y, uint8_t icon, const char* line1,
                    const char* line2);
void ProgressBox(int8_t mode, int16_t value);
void FlushInput();

// Sounds hz for ms milliseconds (through SerialDelay), then stops: the click of a pressed
// button and the tones of the boxes.
void PlayTone(int hz, uint16_t ms);

// Screen buffers of the modal boxes. box_buffer_budget is the number of takes that may still
// succeed (-1: no limit); a test sets it to play a full heap.
extern int box_buffer_budget;
void* BoxBufferTake(unsigned size);
void BoxBufferFree(void* buffer);

// Hides the pointer when it is shown; gives whether it was, for ShowCursorAfterDrawing.
bool HideCursorForDrawing();
void ShowCursorAfterDrawing(bool was_shown);

// The pointer around a modal box: when shown, its position is saved, it is confined to the box
// and moved to (move_x, move_y), then hidden. BoxPointerClose hides it, puts the saved screen
// back at (left, top), frees the buffer, and then gives the pointer the whole screen again,
// shows it and moves it back.
struct BoxPointer {
    bool shown;
    int16_t x, y;
};
BoxPointer BoxPointerOpen(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t move_x,
                          int16_t move_y);
// Confines the pointer to the box again (after a nested box gave it the whole screen).
void BoxPointerConfine(const BoxPointer& box, int16_t left, int16_t top, int16_t right,
                       int16_t bottom);
void BoxPointerClose(const BoxPointer& box, int16_t left, int16_t top, void* saved);

// Draws at most max_chars characters of text at (x, y) with the current colour and
// justification (longer texts would leave their box).
void DrawTextLimited(int x, int y, const char* text, int max_chars);
