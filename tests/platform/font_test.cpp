// The 8 x 8 font and the framebuffer's plane rows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/font.h"
#include "platform/framebuffer.h"

namespace {

bool Blank(int c) {
    for (int r = 0; r < 8; r++)
        if (font8x8[c][r]) return false;
    return true;
}

TEST(Font, EveryCharacterTheScreensUseHasItsOwnGlyph) {
    std::map<std::string, int> seen;
    std::vector<int> codes;
    for (int c = 33; c <= 126; c++)
        codes.push_back(c);
    for (int c : {30, 31, 0xE6, 0xF1})
        codes.push_back(c);
    for (int c : codes) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(Blank(c));
        std::string key(reinterpret_cast<const char*>(font8x8[c]), 8);
        auto [it, fresh] = seen.emplace(key, c);
        EXPECT_TRUE(fresh) << "same glyph as " << it->second;
        // The cell's first and last two columns stay empty: the gap between characters.
        for (int r = 0; r < 8; r++)
            EXPECT_EQ(font8x8[c][r] & 0x83, 0) << "row " << r;
    }
    EXPECT_TRUE(Blank(' '));
    for (int c = 0; c < 256; c++) {
        bool used = c == ' ' || (c >= 30 && c <= 126) || c == 0xE6 || c == 0xF1;
        if (used) continue;
        EXPECT_TRUE(Blank(c)) << c;
    }
    // Capitals sit on the baseline (row 6); descenders reach row 7.
    EXPECT_NE(font8x8['A'][6], 0);
    EXPECT_EQ(font8x8['A'][7], 0);
    EXPECT_NE(font8x8['g'][7], 0);
    EXPECT_NE(font8x8[0xE6][7], 0);
}

TEST(Framebuffer, PlaneRowsPackBitsLeftmostFirst) {
    FbClear();
    EXPECT_TRUE(framebuffer.dirty);
    framebuffer.pixel[7][0] = 0x9;   // planes 0 and 3
    framebuffer.pixel[7][9] = 0x6;   // planes 1 and 2
    framebuffer.pixel[7][639] = 0xF; // all planes
    uint8_t row[80];
    struct Case {
        int plane;
        uint8_t b0, b1, b79;
    } cases[] = {
        {0, 0x80, 0x00, 0x01}, {1, 0x00, 0x40, 0x01}, {2, 0x00, 0x40, 0x01}, {3, 0x80, 0x00, 0x01}};
    for (const Case& c : cases) {
        FbPlaneRow(7, c.plane, row);
        EXPECT_EQ(row[0], c.b0) << c.plane;
        EXPECT_EQ(row[1], c.b1) << c.plane;
        EXPECT_EQ(row[79], c.b79) << c.plane;
    }
    FbPlaneRow(8, 0, row);
    for (uint8_t b : row)
        EXPECT_EQ(b, 0);
    std::memset(row, 0xFF, sizeof row);
    FbPlaneRow(480, 0, row); // outside: zeros, no overrun
    for (uint8_t b : row)
        EXPECT_EQ(b, 0);
}

} // namespace
