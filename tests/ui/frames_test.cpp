// Bevelled frames, pixel by pixel against the frame each style should give.
#include "ui/frames.h"

#include <gtest/gtest.h>

#include "common/headless_graphics.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/pointer.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

// Opens the headless screen before each test and closes it afterwards, so the frames are drawn
// into the framebuffer without a window.
struct FrameTest : ::testing::Test {
    void SetUp() override { probe::OpenHeadlessGraphics(); }
    void TearDown() override { closegraph(); }
};

enum Edge { TOP, LEFT, BOTTOM, RIGHT };
// One side of one ring. Ring k lies k pixels inside the rectangle, so ring 0 runs along its
// outermost pixels.
struct EdgeOf {
    int ring;
    Edge edge;
};

// The expected frame: colour A's edges, then colour B's on top of them.
void PaintExpected(std::vector<uint8_t>* px, int l, int t, int r, int b,
                   const std::vector<EdgeOf>& edges, int colour) {
    for (EdgeOf e : edges) {
        int k = e.ring;
        // Both ends are included: with l = 20, r = 90 and k = 1 the edge covers x from 21 to 89.
        // Corner pixels therefore belong to two edges, and the edge painted last decides their
        // colour.
        for (int x = l + k; x <= r - k; x++) {
            if (e.edge == TOP) (*px)[(t + k) * FB_WIDTH + x] = static_cast<uint8_t>(colour);
            if (e.edge == BOTTOM) (*px)[(b - k) * FB_WIDTH + x] = static_cast<uint8_t>(colour);
        }
        for (int y = t + k; y <= b - k; y++) {
            if (e.edge == LEFT) (*px)[y * FB_WIDTH + l + k] = static_cast<uint8_t>(colour);
            if (e.edge == RIGHT) (*px)[y * FB_WIDTH + r - k] = static_cast<uint8_t>(colour);
        }
    }
}

TEST_F(FrameTest, BevelStyles) {
    struct Case {
        uint8_t style;
        // Just the first colour is listed; the second is always the other one of WHITE and
        // DARKGRAY.
        int colour_a;
        std::vector<EdgeOf> a, b;
    } cases[] = {
        {BEVEL_THIN, DARKGRAY, {{1, BOTTOM}, {1, RIGHT}}, {{1, TOP}, {1, LEFT}}},
        {BEVEL_THIN | BEVEL_SUNKEN, WHITE, {{1, BOTTOM}, {1, RIGHT}}, {{1, TOP}, {1, LEFT}}},
        {BEVEL_SUNKEN,
         WHITE,
         {{1, BOTTOM}, {1, RIGHT}, {2, BOTTOM}, {2, RIGHT}},
         {{1, TOP}, {1, LEFT}, {2, TOP}, {2, LEFT}}},
        {BEVEL_RIM,
         DARKGRAY,
         {{1, BOTTOM}, {1, RIGHT}, {2, BOTTOM}, {2, RIGHT}, {0, TOP}, {0, LEFT}},
         {{1, TOP}, {1, LEFT}, {2, TOP}, {2, LEFT}, {0, BOTTOM}, {0, RIGHT}}},
        {BEVEL_RIM | BEVEL_SUNKEN,
         WHITE,
         {{1, BOTTOM}, {1, RIGHT}, {2, BOTTOM}, {2, RIGHT}, {0, TOP}, {0, LEFT}},
         {{1, TOP}, {1, LEFT}, {2, TOP}, {2, LEFT}, {0, BOTTOM}, {0, RIGHT}}},
        {BEVEL_SUNKEN | BEVEL_THIN | BEVEL_ETCH,
         WHITE,
         {{1, BOTTOM}, {1, RIGHT}, {2, TOP}, {2, LEFT}},
         {{1, TOP}, {1, LEFT}, {2, BOTTOM}, {2, RIGHT}}},
        // The etch needs the thin style, the rim needs it absent.
        {BEVEL_ETCH,
         DARKGRAY,
         {{1, BOTTOM}, {1, RIGHT}, {2, BOTTOM}, {2, RIGHT}},
         {{1, TOP}, {1, LEFT}, {2, TOP}, {2, LEFT}}},
        {BEVEL_THIN | BEVEL_RIM, DARKGRAY, {{1, BOTTOM}, {1, RIGHT}}, {{1, TOP}, {1, LEFT}}},
    };
    for (const Case& c : cases) {
        // One rectangle well inside the screen, and one whose ring 0 is the border of the screen
        // itself.
        for (auto [l, t, r, b] : {std::array{20, 30, 90, 70}, std::array{0, 0, 639, 479}}) {
            // The expected picture starts as all zeros, so the pixels of the previous case have to
            // go first.
            FbClear();
            DrawBevel(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                      static_cast<int16_t>(b), c.style);
            std::vector<uint8_t> expected(FB_WIDTH * FB_HEIGHT, 0);
            PaintExpected(&expected, l, t, r, b, c.a, c.colour_a);
            // Must follow the painting of the first colour. In the thin style the top right corner
            // of ring 1 belongs to both RIGHT and TOP, and the second colour has to win there.
            PaintExpected(&expected, l, t, r, b, c.b, c.colour_a == WHITE ? DARKGRAY : WHITE);
            // Counting the mismatches gives one failure for a wrong frame instead of one for each
            // pixel.
            int wrong = 0;
            for (int y = 0; y < FB_HEIGHT; y++)
                for (int x = 0; x < FB_WIDTH; x++)
                    wrong += framebuffer.pixel[y][x] != expected[y * FB_WIDTH + x];
            // The cast makes the style print as a number; a uint8_t would be streamed as a
            // character.
            EXPECT_EQ(wrong, 0) << "style " << int(c.style) << " at " << l << "," << t;
        }
    }
}

TEST_F(FrameTest, BevelKeepsTheCursorShown) {
    // Set before the reset, so that the mouse calls run with a pointer present.
    pointer.present = true;
    MouseCall(MOUSE_RESET);
    MouseCall(MOUSE_SHOW);
    DrawBevel(10, 10, 100, 50, 5);
    EXPECT_EQ(mouse_state.cursor_shown, 0xFF);
    EXPECT_TRUE(PointerVisible());
    // The pointer and mouse state are global and outlive the fixture, so the pointer is taken away
    // and the mouse reset again for the tests that follow.
    pointer.present = false;
    MouseCall(MOUSE_RESET);
}

} // namespace
