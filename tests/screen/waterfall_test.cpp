// The waterfall: rows of the recent records in the graticule, newest at the top, coloured by
// the level scale, the cursors over them, and nothing left of it once it is erased.
#include "screen/waterfall.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/headless_graphics.h"
#include "platform/framebuffer.h"
#include "screen/analyser_display.h"
#include "ui/graphics.h"

namespace {

uint8_t At(int line, int row) {
    return framebuffer.pixel[grid_y0 - 255 + row][grid_x0 + line];
}

class WaterfallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        probe::OpenHeadlessGraphics();
        ResetWaterfall();
    }
    void TearDown() override { closegraph(); }
};

TEST(WaterfallScale, RunsFromDarkAtTheFloorToBrightAtTheTop) {
    // 10 dB a division: the graticule's 256 rows hold 128 dB above the floor (-100 dB, 0).
    EXPECT_EQ(WaterfallColour(-50, 0, 10), BLACK);
    EXPECT_EQ(WaterfallColour(0, 0, 10), BLACK);
    EXPECT_EQ(WaterfallColour(1279, 0, 10), WHITE);
    EXPECT_EQ(WaterfallColour(3000, 0, 10), WHITE);
    EXPECT_EQ(WaterfallColour(110, 0, 10), BLUE); // one step up
    // A finer resolution spreads the same colours over fewer dB.
    EXPECT_EQ(WaterfallColour(1279, 1000, 1), WHITE);
    EXPECT_EQ(WaterfallColour(1000, 1000, 1), BLACK);
    int last = -1, steps = 0;
    for (int level = 0; level < 1280; level++) {
        const int c = WaterfallColour((int16_t)level, 0, 10);
        if (c != last) steps++;
        last = c;
    }
    EXPECT_EQ(steps, WATERFALL_COLOURS);
}

TEST_F(WaterfallTest, DrawsTheNewestRowAtTheTopAndLeavesRowsNotTakenEmpty) {
    std::vector<int16_t> quiet(WATERFALL_LINES, 100); // -90 dB: near the floor
    std::vector<int16_t> loud(WATERFALL_LINES, 100);
    loud[200] = 1250; // +25 dB: the top of the scale
    for (int r = 0; r < 29; r++)
        WaterfallTakeRecord(quiet.data());
    WaterfallTakeRecord(loud.data()); // the 30th, newest
    SwitchWaterfall(true);
    EXPECT_TRUE(WaterfallShown());
    DrawWaterfall({0, 10, 50, 300});
    EXPECT_EQ(At(200, 0), WHITE);
    EXPECT_EQ(At(199, 0), WaterfallColour(100, 0, 10));
    EXPECT_EQ(At(200, 1), WaterfallColour(100, 0, 10)); // the older rows below
    EXPECT_EQ(At(200, 29), WaterfallColour(100, 0, 10));
    EXPECT_EQ(At(200, 30), LIGHTGRAY); // not yet taken
    EXPECT_EQ(At(200, 255), LIGHTGRAY);
    EXPECT_EQ(At(50, 100), YELLOW); // cursor 1 over the rows and the empty part
    EXPECT_EQ(At(300, 0), YELLOW);  // cursor 2 (dashed: its first dash)
}

TEST_F(WaterfallTest, KeepsTheLast256RecordsAndEraseLeavesTheBandEmpty) {
    std::vector<int16_t> row(WATERFALL_LINES, 0);
    for (int r = 0; r < 300; r++) {
        row[0] = (int16_t)(r < 44 ? 1279 : 0); // only the 44 oldest are bright at line 0
        WaterfallTakeRecord(row.data());
    }
    EXPECT_EQ(WaterfallRowCount(), WATERFALL_ROWS);
    DrawWaterfall({0, 10, -1, -1});
    for (int r = 0; r < WATERFALL_ROWS; r++)
        ASSERT_EQ(At(0, r), BLACK) << r; // the bright ones have gone out of the 256
    // The legend is drawn under the graticule, and erased to the background.
    bool legend = false;
    for (int x = 0; x < FB_WIDTH; x++)
        legend |= framebuffer.pixel[426][x] == LIGHTRED;
    EXPECT_TRUE(legend);
    EraseWaterfall();
    for (int x = 0; x < FB_WIDTH; x++)
        ASSERT_NE(framebuffer.pixel[426][x], LIGHTRED) << x;
}

} // namespace
