// The window's view of the framebuffer and the parts of it a present has to send.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/framebuffer.h"
#include "platform/screen_changes.h"

namespace {

class ScreenChangesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FbClear();
        ComposeView(&view, false, 0, 0);
        shown = view;
    }
    ScreenView view{}, shown{};
    ChangeRect rects[4]{};
};

TEST_F(ScreenChangesTest, NothingChangedSendsNothing) {
    EXPECT_EQ(TakeChanges(view, &shown, rects, 4), 0);
}

TEST_F(ScreenChangesTest, ChangedRowsBecomeBandsAsWideAsTheirChanges) {
    struct Case {
        const char* what;
        int pixels[3][2]; // (x, y), y < 0 unused
        int count;
        ChangeRect first, last;
    };
    const Case cases[] = {
        {"one pixel", {{5, 7}, {0, -1}, {0, -1}}, 1, {5, 7, 1, 1}, {5, 7, 1, 1}},
        {"two rows next to each other join",
         {{10, 20}, {30, 21}, {0, -1}},
         1,
         {10, 20, 21, 2},
         {10, 20, 21, 2}},
        {"rows apart are two bands",
         {{0, 0}, {639, 479}, {0, -1}},
         2,
         {0, 0, 1, 1},
         {639, 479, 1, 1}},
        {"more bands than allowed",
         {{1, 100}, {2, 102}, {3, 104}},
         3,
         {1, 100, 1, 1},
         {3, 104, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& p : c.pixels)
            if (p[1] >= 0) view.pixel[p[1]][p[0]] = 14;
        int n = TakeChanges(view, &shown, rects, 4);
        ASSERT_EQ(n, c.count);
        auto same = [](const ChangeRect& a, const ChangeRect& b) {
            return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
        };
        EXPECT_TRUE(same(rects[0], c.first))
            << rects[0].x << "," << rects[0].y << " " << rects[0].w << "x" << rects[0].h;
        EXPECT_TRUE(same(rects[n - 1], c.last)) << rects[n - 1].x << "," << rects[n - 1].y << " "
                                                << rects[n - 1].w << "x" << rects[n - 1].h;
        // The shown picture is now up to date: nothing more to send.
        EXPECT_EQ(std::memcmp(shown.pixel, view.pixel, sizeof view.pixel), 0);
        EXPECT_EQ(TakeChanges(view, &shown, rects, 4), 0);
    }
}

TEST_F(ScreenChangesTest, BandsBeyondTheLimitMergeIntoTheLast) {
    for (int y = 0; y < 20; y += 2)
        view.pixel[y][y] = 9;
    int n = TakeChanges(view, &shown, rects, 4);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(rects[3].y, 6);
    EXPECT_EQ(rects[3].h, 19 - 6);
    EXPECT_EQ(rects[3].x, 6);
    EXPECT_EQ(rects[3].w, 18 - 6 + 1);
}

TEST_F(ScreenChangesTest, ThePointerIsInTheViewNotInTheFramebuffer) {
    framebuffer.pixel[5][5] = 4;
    ComposeView(&view, true, 0, 0);
    EXPECT_EQ(view.pixel[0][0], 0);  // outline at the tip
    EXPECT_EQ(view.pixel[5][1], 15); // white inside
    EXPECT_EQ(view.pixel[5][5], 0);  // the outline covers the picture
    EXPECT_EQ(view.pixel[0][5], 0);  // outside the arrow: the picture (colour 0 here)
    EXPECT_EQ(framebuffer.pixel[5][5], 4);
    // Clipped at the screen's edge: no write outside the picture.
    ComposeView(&view, true, FB_WIDTH - 2, FB_HEIGHT - 3);
    EXPECT_EQ(view.pixel[FB_HEIGHT - 3][FB_WIDTH - 2], 0);
    EXPECT_EQ(view.pixel[FB_HEIGHT - 1][FB_WIDTH - 1], 15);
    // Hidden, the view is the framebuffer.
    ComposeView(&view, false, 0, 0);
    EXPECT_EQ(view.pixel[5][5], 4);
}

} // namespace
