// The 8 x 8 bitmap font: printable ASCII and the code-page-437 characters the screens use
// (30 and 31 triangles, 0xE6 micro, 0xF1 plus-minus). Other codes are blank.
#pragma once
#include <cstdint>

// font8x8[c][row]: bit 7 is the leftmost pixel of that row of character c.
extern const uint8_t font8x8[256][8];
