// The picture memory: colour numbers per pixel, the bit-plane view the PCX writer reads, and
// the default 16-colour palette the display and the PNG writer show them with.
#include "platform/framebuffer.h"

#include <cstring>

Framebuffer framebuffer;

const uint8_t vga_palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void FbPlaneRow(int y, int plane, uint8_t* out) {
    std::memset(out, 0, FB_WIDTH / 8);
    if (y < 0 || y >= FB_HEIGHT || plane < 0 || plane > 3) return;
    const uint8_t* row = framebuffer.pixel[y];
    for (int x = 0; x < FB_WIDTH; x++)
        if ((row[x] >> plane) & 1) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void FbClear() {
    std::memset(framebuffer.pixel, 0, sizeof framebuffer.pixel);
    framebuffer.dirty = true;
}
