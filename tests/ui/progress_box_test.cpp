// The progress box.
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button.h"
#include "ui/button_poller.h"
#include "ui/event_code.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/progress_box.h"
#include "ui/tone.h"

#include "common/toolkit_fixture.h"

using namespace toolkit_test;

TEST_F(ToolkitTest, ProgressBarInFourStepsOfAHundredPixels) {
    ProgressBoxState box;
    box.max = 4;
    box.title = "Reading the instrument";
    ProgressBox(&box, PROGRESS_OPEN, 0);
    EXPECT_EQ(Px(120, 250), LIGHTRED);
    EXPECT_EQ(Px(520, 250), LIGHTRED);
    EXPECT_EQ(Px(107, 240), DARKGRAY); // the box spans (107, 217)-(533, 263), a raised rim
    EXPECT_EQ(Px(111, 240), LIGHTGRAY);
    EXPECT_TRUE(CentredTextAt("Reading the instrument", BLACK, 320, 227));
    for (int step = 1; step <= 4; ++step) {
        ProgressBox(&box, PROGRESS_STEP, static_cast<int16_t>(step));
        // The track runs from x 120 to 520, so with a max of 4 each step adds 100 pixels: step 3
        // fills up to and including x 420, and 421 still shows the track.
        const int end = 120 + 100 * step;
        EXPECT_EQ(Px(end, 245), BLUE) << step;
        EXPECT_EQ(Px(end, 255), BLUE) << step;
        EXPECT_EQ(Px(end - 100, 250), BLUE) << step;
        // Step 4 ends on x 520, the track's last checked pixel, so no unfilled part is left to
        // test.
        if (step < 4) {
            EXPECT_EQ(Px(end + 1, 250), LIGHTRED) << step;
        }
        // Rows 244 and 256 bound the fill, which is 11 pixels high, 245 to 255.
        EXPECT_NE(Px(end, 244), BLUE);
        EXPECT_NE(Px(end, 256), BLUE);
    }
}

TEST_F(ToolkitTest, ProgressBoxClampsPlaceAndValues) {
    PaintPattern();
    const Screen before = Snapshot();
    ProgressBoxState box;
    box.x = 0;
    box.y = 1000;
    box.max = 0;
    box.title = "A title far too long for the progress box, it goes on and on and on";
    ProgressBox(&box, PROGRESS_OPEN, -20);
    // The box reaches 213 pixels sideways and 23 up and down from its centre, so the nearest
    // centre that fits is (213, 456), as 479 - 23 = 456. The corrected values are stored in the
    // caller's state.
    EXPECT_EQ(box.x, 213);
    EXPECT_EQ(box.y, 456);
    EXPECT_EQ(box.max, 1);
    ProgressBox(&box, PROGRESS_STEP, -5);
    // The track moves with the centre: 213 - 200 = 13 on the left, 213 + 200 = 413 on the right.
    EXPECT_EQ(Px(13, 466), LIGHTRED);
    ProgressBox(&box, PROGRESS_STEP, 99);
    EXPECT_EQ(Px(413, 466), BLUE);
    EXPECT_EQ(ChangedOutside(before, 0, 433, 426, 479), 0);

    // Going back draws nothing; other modes do nothing.
    const Screen full = Snapshot();
    ProgressBox(&box, PROGRESS_STEP, 0);
    ProgressBox(&box, 3, 1);
    EXPECT_EQ(Snapshot(), full);
}
