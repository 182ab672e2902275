// Reading the framebuffer back in tests: texts in the 8 x 8 font, pixel counts, region
// snapshots and the headless graphics set-up.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/headless_graphics.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "ui/graphics.h"

namespace probe {

inline int Pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= FB_WIDTH || y >= FB_HEIGHT) return -1;
    return framebuffer.pixel[y][x];
}

// True when text stands in the given colour with its top-left corner at (x, y), at size 1: every
// pixel of its cells has that colour exactly where the glyph has a dot.
inline bool TextIsAt(const std::string& text, int colour, int x, int y) {
    for (size_t k = 0; k < text.size(); ++k) {
        const uint8_t* glyph = font8x8[static_cast<uint8_t>(text[k])];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                bool dot = (glyph[r] & (0x80 >> c)) != 0;
                if ((Pixel(x + 8 * static_cast<int>(k) + c, y + r) == colour) != dot) return false;
            }
    }
    return true;
}

// Looks for text whose top-left corner lies within `slack` pixels of (x, y).
inline bool TextNear(const std::string& text, int colour, int x, int y, int slack = 9) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx)
            if (TextIsAt(text, colour, x + dx, y + dy)) return true;
    return false;
}

// Text drawn justified left and bottom at (x, y_bottom): its cells end on row y_bottom.
inline bool TextLeftBottom(const std::string& text, int colour, int x, int y_bottom) {
    return TextNear(text, colour, x, y_bottom - 7, 1);
}

inline int CountColour(int colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (Pixel(x, y) == colour) ++n;
    return n;
}

struct Region {
    int left, top, right, bottom;
    std::vector<uint8_t> pixels;
};

inline Region Snapshot(int left, int top, int right, int bottom) {
    Region r{left, top, right, bottom, {}};
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            r.pixels.push_back(framebuffer.pixel[y][x]);
    return r;
}

// Number of pixels that differ between two snapshots of the same rectangle.
inline int Differences(const Region& a, const Region& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) ++n;
    return n;
}

} // namespace probe
