// The picture memory of the display: 640 x 480 colour numbers 0..15.
#pragma once
#include <cstdint>

constexpr int FB_WIDTH = 640;
constexpr int FB_HEIGHT = 480;

struct Framebuffer {
    uint8_t pixel[FB_HEIGHT][FB_WIDTH]; // colour number 0..15 per pixel
    bool dirty;                         // changed since the display last showed it
};

extern Framebuffer framebuffer;

// The default palette of the 16-colour modes as 8-bit red, green, blue.
extern const uint8_t vga_palette[16][3];

// One bit plane (colour bit 0..3) of row y, packed 8 pixels a byte, leftmost pixel in the
// most significant bit: 80 bytes into out.
void FbPlaneRow(int y, int plane, uint8_t* out);
// Clears every pixel to colour 0.
void FbClear();
