// Bevelled frames and the border colour.
#pragma once
#include <cstdint>

enum : uint8_t {
    BEVEL_SUNKEN = 1,
    BEVEL_THIN = 2,
    BEVEL_RIM = 4,
    BEVEL_ETCH = 8,
};

// Draws a frame on the rectangle's edge: raised (white top and left, dark grey bottom and right)
// or BEVEL_SUNKEN; rings 1 and 2 in from the edge, or ring 1 only with BEVEL_THIN. In the
// opposite colours, BEVEL_RIM (not with BEVEL_THIN) adds the edge ring itself and BEVEL_ETCH
// (with BEVEL_THIN only) ring 2, which makes an etched line.
void DrawBevel(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t style);
// The colour of the screen's border (overscan).
void SetBorderColour(uint8_t colour);
