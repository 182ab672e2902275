// ZGR picture files, bevelled frames and the border colour.
#pragma once
#include <cstdint>

enum : uint8_t {
    BEVEL_SUNKEN = 1,
    BEVEL_THIN = 2,
    BEVEL_RIM = 4,
    BEVEL_ETCH = 8,
};

// Reads an encoded ZGR file (PCX layout, 4 planes) of width x height pixels into a screen image
// buffer of at least ceil(width / 8) * 4 * height + 4 bytes. 0, -1 (open or read failure) or
// -3 (size or plane count does not match).
int ReadZgrImage(int16_t width, int16_t height, void* buffer, const char* file_name);
void DrawBevel(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t style);
void SetBorderColour(uint8_t colour);
