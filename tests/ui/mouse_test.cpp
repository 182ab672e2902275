// The mouse calls over the pointer model.
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include "platform/pointer.h"

namespace {

// Each test starts with a pointer present and freshly reset. TearDown takes the pointer away and
// releases the overlay, because both are globals that outlive the fixture.
struct MouseTest : ::testing::Test {
    void SetUp() override { Reset(true); }
    void TearDown() override {
        pointer.present = false;
        pointer.overlay_held = false;
        MouseCall(MOUSE_RESET);
    }
    static void Reset(bool with_pointer) {
        // present must be set before the call, since the reset is what carries it over into
        // mouse_state.present.
        pointer.present = with_pointer;
        MouseCall(MOUSE_RESET);
    }
};

TEST_F(MouseTest, WithoutPointerEveryCallDoesNothing) {
    Reset(false);
    EXPECT_EQ(mouse_state.present, 0);
    EXPECT_EQ(mouse_state.irq_line, IRQ_NONE);
    PointerMoveTo(100, 100);
    // Values that differ from the pointer's (100, 100), so that a read which wrote its result
    // would be noticed.
    mouse_state.x = 7;
    mouse_state.y = 9;
    for (int op :
         std::initializer_list<int>{MOUSE_IRQ_ON, MOUSE_IRQ_OFF, MOUSE_SHOW, MOUSE_HIDE, MOUSE_READ,
                                    MOUSE_MOVE, MOUSE_PRESSES, MOUSE_RELEASES, MOUSE_LIMIT, 42}) {
        EXPECT_EQ(MouseCall(static_cast<int16_t>(op)), 0) << op;
    }
    // Nothing was read, shown or held.
    EXPECT_EQ(mouse_state.x, 7);
    EXPECT_EQ(mouse_state.y, 9);
    EXPECT_EQ(mouse_state.cursor_shown, 0);
    EXPECT_FALSE(pointer.overlay_held);
    EXPECT_EQ(MouseCall(MOUSE_RESET), 0);
}

TEST_F(MouseTest, ResetReportsAllBitsAndNoInterruptLine) {
    // -1 as int16_t has the same 16 bits as the 0xFFFF stored in present.
    EXPECT_EQ(MouseCall(MOUSE_RESET), -1);
    EXPECT_EQ(mouse_state.present, 0xFFFF);
    EXPECT_EQ(mouse_state.irq_line, IRQ_NONE);
    EXPECT_EQ(mouse_state.cursor_shown, 0);
    EXPECT_FALSE(PointerVisible());
    EXPECT_EQ(MouseCall(42), -1); // unknown codes return present
}

// The calls are counted, not just remembered. After the first show, two hides need two shows
// before the cursor appears again.
TEST_F(MouseTest, ShowAndHideFollowTheDriverCount) {
    EXPECT_EQ(MouseCall(MOUSE_SHOW), -1);
    EXPECT_EQ(mouse_state.cursor_shown, 0xFF);
    EXPECT_TRUE(PointerVisible());
    MouseCall(MOUSE_HIDE);
    MouseCall(MOUSE_HIDE);
    MouseCall(MOUSE_SHOW);
    // The second hide is still in force: a hide/show pair never reveals a hidden cursor.
    EXPECT_FALSE(PointerVisible());
    // cursor_shown is 0xFF here although nothing is visible, so it cannot stand in for
    // PointerVisible.
    EXPECT_EQ(mouse_state.cursor_shown, 0xFF);
    MouseCall(MOUSE_SHOW);
    EXPECT_TRUE(PointerVisible());
}

TEST_F(MouseTest, MoveReadAndLimits) {
    mouse_state.x = 300;
    mouse_state.y = 200;
    MouseCall(MOUSE_MOVE);
    PointerButton(1, true);
    // Cleared so that the 300 and 200 checked below must come from the read and not from the
    // values passed to the move.
    mouse_state.x = mouse_state.y = 0;
    EXPECT_EQ(MouseCall(MOUSE_READ), -1);
    EXPECT_EQ(mouse_state.x, 300);
    EXPECT_EQ(mouse_state.y, 200);
    EXPECT_EQ(mouse_state.left_down, 0);
    EXPECT_EQ(mouse_state.right_down, 1);

    // The button strip of the main screen: the pointer is moved inside the new limits.
    mouse_state.x = 0;
    mouse_state.y = 415;
    mouse_state.x_max = 639;
    mouse_state.y_max = 479;
    // x and y serve as the lower limits of this call, with x_max and y_max as the upper ones. The
    // pointer was at row 200, so it is pushed down to 415.
    MouseCall(MOUSE_LIMIT);
    MouseCall(MOUSE_READ);
    EXPECT_EQ(mouse_state.y, 415);
    mouse_state.x = 53;
    // Row 10 is above the strip, so the move ends at 415, while column 53 is within the limits and
    // is kept.
    mouse_state.y = 10;
    MouseCall(MOUSE_MOVE);
    MouseCall(MOUSE_READ);
    EXPECT_EQ(mouse_state.x, 53);
    EXPECT_EQ(mouse_state.y, 415);
}

TEST_F(MouseTest, PressAndReleaseCounters) {
    PointerMoveTo(10, 20);
    PointerButton(0, true);
    PointerButton(0, false);
    PointerMoveTo(30, 40);
    PointerButton(0, true);

    // Queries number the buttons from 1, PointerButton from 0: query 1 is the left button, query 2
    // the right.
    mouse_state.query_button = 1;
    EXPECT_EQ(MouseCall(MOUSE_PRESSES), 2);
    EXPECT_EQ(mouse_state.x, 30); // the last press
    EXPECT_EQ(mouse_state.y, 40);
    EXPECT_EQ(mouse_state.left_down, 1);
    // The one release took place at (10, 20), before the pointer moved on, and that is the
    // position reported.
    EXPECT_EQ(MouseCall(MOUSE_RELEASES), 1);
    EXPECT_EQ(mouse_state.x, 10);
    EXPECT_EQ(mouse_state.y, 20);

    // No press since the last query: 0, and the state is still brought up to date.
    PointerMoveTo(50, 60);
    PointerButton(0, false);
    PointerButton(1, true);
    mouse_state.x = mouse_state.y = -1;
    EXPECT_EQ(MouseCall(MOUSE_PRESSES), 0);
    // With a count of 0 the position is still that of the last press, (30, 40), and not the
    // pointer's present (50, 60). The button states, however, are the current ones.
    EXPECT_EQ(mouse_state.x, 30);
    EXPECT_EQ(mouse_state.y, 40);
    EXPECT_EQ(mouse_state.left_down, 0);
    EXPECT_EQ(mouse_state.right_down, 1);

    mouse_state.query_button = 2;
    EXPECT_EQ(MouseCall(MOUSE_PRESSES), 1);
    EXPECT_EQ(mouse_state.x, 50);
    EXPECT_EQ(mouse_state.y, 60);
    // The query before this one used up the press, so the count starts again at 0.
    EXPECT_EQ(MouseCall(MOUSE_PRESSES), 0);
}

TEST_F(MouseTest, InterruptMaskHoldsTheOverlay) {
    // These two calls return 0 even with a pointer present, unlike show and read, which return -1.
    EXPECT_EQ(MouseCall(MOUSE_IRQ_OFF), 0);
    EXPECT_TRUE(pointer.overlay_held);
    EXPECT_EQ(mouse_state.irq_line, IRQ_NONE);
    EXPECT_EQ(MouseCall(MOUSE_IRQ_ON), 0);
    EXPECT_FALSE(pointer.overlay_held);
}

} // namespace
