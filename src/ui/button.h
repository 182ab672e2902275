// A button: its record, its five sizes and its drawing, raised or pressed, with a text label or
// a picture face.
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

// Copies count text buttons and points each copy's face at its own label.
void CopyTextButtons(Button* to, const Button* from, int count);

// Width and height of a button size; false for an unknown size.
bool ButtonSizeOf(uint8_t size, int16_t* w, int16_t* h);

// Draws a button with its top-left corner at (x, y), raised or pressed (BUTTON_PRESSED); a
// picture face (BUTTON_PICTURE, the three larger sizes only) or a label.
void DrawButton(int16_t x, int16_t y, uint8_t size, uint8_t style, const void* face);
