// Where the window puts the picture: any window size, the aspect kept, whole factors kept
// sharp where they fill the window as well as the design's margin allows.
#include <gtest/gtest.h>

#include "platform/display.h"

namespace {

TEST(DisplayPictureRect, FitsAnyWindowWithTheAspectKept) {
    struct Case {
        int w, h;              // the window's output
        int left, top, pw, ph; // the picture in it
    } cases[] = {
        {656, 496, 8, 8, 640, 480},       // the default window at factor 1: the design's margin
        {1312, 992, 16, 16, 1280, 960},   // at factor 2
        {1280, 960, 0, 0, 1280, 960},     // filled, each pixel 2 x 2
        {1300, 975, 10, 7, 1280, 960},    // a little larger: the whole factor, a margin
        {1000, 750, 0, 0, 1000, 750},     // between factors: as large as fits
        {1920, 1080, 240, 0, 1440, 1080}, // a wide screen: bands left and right
        {800, 1200, 0, 300, 800, 600},    // a tall window: bands above and below
        {320, 240, 0, 0, 320, 240},       // smaller than the screen
        {1, 1, 0, 0, 1, 1},               // never nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        int left = -1, top = -1, pw = -1, ph = -1;
        DisplayPictureRect(c.w, c.h, &left, &top, &pw, &ph);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(pw, c.pw);
        EXPECT_EQ(ph, c.ph);
        EXPECT_LE(left + pw, c.w);
        EXPECT_LE(top + ph, c.h);
    }
}

TEST(DisplayPictureRect, FullScreenNeedsAWindow) {
    DisplayToggleFullscreen(); // headless: nothing to put on the screen
    EXPECT_FALSE(DisplayFullscreen());
}

} // namespace
