// Message boxes: a warning or error with an Esc button, or a question with two or three choice
// buttons.
#pragma once
#include <cstdint>

#include "ui/button.h"

enum : uint8_t { ICON_WARN = 0, ICON_ERROR = 1, ICON_SELECT = 2 };

// Where the program centres its message boxes: over the middle of the trace area.
constexpr int16_t BOX_CENTRE_X = 307;
constexpr int16_t BOX_CENTRE_Y = 240;

// The buttons an ICON_SELECT box offers: two or three.
struct MessageChoices {
    const Button* buttons = nullptr;
    uint8_t count = 0;
};

// In an unattended run (a --measure run without a script) no one answers a box: a box that waits
// for Esc then prints its two lines on the console and closes as at Esc, so that no box holds
// the run. Off at start.
void SetBoxesUnattended(bool unattended);
bool BoxesUnattended();

// A modal message box centred near (centre_x, centre_y); an ICON_SELECT box shows the choices.
// Returns the value of the event that closed it (EVENT_ESC, or the chosen one of the choices),
// or -1 without memory for the screen under it or without a valid choice row.
int16_t ShowMessage(int16_t centre_x, int16_t centre_y, uint8_t icon, const char* line1,
                    const char* line2, MessageChoices choices = {});

// A box in the message boxes' style with a title and lines of text (at most 75 characters, left
// aligned, so the caller's columns line up), an Esc button at its top right; modal until Esc.
// Returns the value of EVENT_ESC, or -1 without memory for the screen under it. Given two or
// three choices, the box shows them at its top right instead of Esc and is modal until one is
// chosen; it returns the chosen one's value (-1 for a choice row that is not two or three).
constexpr int TEXT_BOX_MAX_LINES = 30;
constexpr int TEXT_BOX_FIRST_LINE = 48; // the first line's top, below the box's top
constexpr int TEXT_BOX_LINE_HEIGHT = 12;
int16_t ShowTextBox(int16_t centre_x, int16_t centre_y, const char* title, const char* const* lines,
                    int count, MessageChoices choices = {});
