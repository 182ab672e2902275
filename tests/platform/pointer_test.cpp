// The pointer model.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/ticks.h"

namespace {

class PointerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pointer.present = true;
        PointerReset();
    }
    void TearDown() override {
        PointerReset();
        pointer.present = false;
    }
};

TEST_F(PointerTest, ResetCentresHidesAndClears) {
    PointerButton(0, true);
    PointerSetLimits(10, 10, 20, 20);
    PointerShow();
    PointerReset();
    EXPECT_TRUE(pointer.present);
    EXPECT_EQ(pointer.x, 320);
    EXPECT_EQ(pointer.y, 240);
    EXPECT_EQ(pointer.presses[0], 0);
    EXPECT_FALSE(PointerVisible());
    PointerMoveTo(700, -5);
    EXPECT_EQ(pointer.x, 639);
    EXPECT_EQ(pointer.y, 0);
}

TEST_F(PointerTest, CountersKeepTheLastPositions) {
    PointerMoveTo(10, 20);
    PointerButton(0, true);
    PointerButton(0, true); // no change of state: not a second press
    PointerMoveTo(30, 40);
    PointerButton(0, false);
    PointerButton(0, true);
    PointerMoveTo(50, 60);
    PointerButton(1, true);
    EXPECT_EQ(pointer.presses[0], 2);
    EXPECT_EQ(pointer.press_x[0], 30);
    EXPECT_EQ(pointer.press_y[0], 40);
    EXPECT_EQ(pointer.releases[0], 1);
    EXPECT_EQ(pointer.release_x[0], 30);
    EXPECT_TRUE(pointer.down[0]);
    EXPECT_EQ(pointer.presses[1], 1);
    EXPECT_EQ(pointer.press_x[1], 50);
    PointerButton(2, true); // no third button
    EXPECT_EQ(pointer.presses[0] + pointer.presses[1], 3);
}

TEST_F(PointerTest, LimitsConfineAndTakeEitherOrder) {
    PointerMoveTo(600, 10);
    PointerSetLimits(639, 479, 0, 415);
    EXPECT_EQ(pointer.min_x, 0);
    EXPECT_EQ(pointer.max_x, 639);
    EXPECT_EQ(pointer.min_y, 415);
    EXPECT_EQ(pointer.max_y, 479);
    EXPECT_EQ(pointer.x, 600);
    EXPECT_EQ(pointer.y, 415);
    PointerMoveTo(53, 438);
    EXPECT_EQ(pointer.y, 438);
    PointerMoveTo(53, 100);
    EXPECT_EQ(pointer.y, 415);
}

TEST_F(PointerTest, VisibilityCountNeverRisesAboveShown) {
    EXPECT_FALSE(PointerVisible());
    PointerShow();
    EXPECT_TRUE(PointerVisible());
    PointerShow(); // already shown: stays at the visible state
    PointerHide();
    EXPECT_FALSE(PointerVisible());
    PointerShow();
    EXPECT_TRUE(PointerVisible());
    PointerHide();
    PointerHide();
    PointerShow(); // a hide-show pair inside a hidden stretch keeps it hidden
    EXPECT_FALSE(PointerVisible());
    PointerShow();
    EXPECT_TRUE(PointerVisible());
    pointer.present = false; // no pointer at all: never drawn
    EXPECT_FALSE(PointerVisible());
}

TEST_F(PointerTest, AClickInTheZoneIsTakenWhereItWasNotAsAPress) {
    PointerSetLimits(0, 415, 639, 479);
    PointerSetClickZone(51, 125, 562, 380);
    struct Step {
        int x, y;
        bool zone;   // taken as a click of the zone
        int press_y; // else the press's place, inside the limits
    } steps[] = {
        {300, 200, true, 0},    {51, 125, true, 0},     {562, 380, true, 0},
        {600, 200, false, 415}, {300, 450, false, 450}, {50, 200, false, 415},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        PointerMoveTo(s.x, s.y);
        PointerButton(0, true);
        PointerButton(0, false);
        int x = -1, y = -1;
        EXPECT_EQ(PointerTakeZoneClick(&x, &y), s.zone);
        if (s.zone) {
            EXPECT_EQ(x, s.x);
            EXPECT_EQ(y, s.y);
            EXPECT_EQ(pointer.presses[0], 0);
            EXPECT_EQ(pointer.releases[0], 0); // its release is the zone's too
        } else {
            EXPECT_EQ(pointer.presses[0], 1);
            EXPECT_EQ(pointer.press_y[0], s.press_y);
        }
        EXPECT_FALSE(PointerTakeZoneClick(&x, &y)); // taken once
        pointer.presses[0] = pointer.releases[0] = 0;
    }
    // New limits (a box opening) turn the zone off.
    PointerSetLimits(157, 200, 457, 280);
    PointerMoveTo(300, 150);
    PointerButton(0, true);
    int x = -1, y = -1;
    EXPECT_FALSE(PointerTakeZoneClick(&x, &y));
    EXPECT_EQ(pointer.presses[0], 1);
}

} // namespace
