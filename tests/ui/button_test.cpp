// Buttons and keys, the poller and input flushing.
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

namespace {

// Three buttons that do not overlap, shared by the tests. The usual order is a POLL_DRAW call to
// draw them and reset the poller, then input from KeyPush or PressAt, then Poll. Progress shows in
// the globals event_pending and last_event_code as well as in the return value, so the tests read
// all three.
class ButtonsTest : public ToolkitTest {
  protected:
    // Screen origin handed to PollButtons; button positions are relative to it. A button with left
    // 10 and top 10 is drawn from (110, 110).
    static constexpr int16_t OX = 100, OY = 100;
    Button set[3];

    void SetUp() override {
        ToolkitTest::SetUp();
        // The codes are in the form KeyEventCode produces, so a key and a click can select the
        // same button: a character in upper case, 13 for Enter, and the whole word for F1.
        set[0] = MakeButton(10, 10, BUTTON_32X32, 'A', "A");
        set[1] = MakeButton(50, 10, BUTTON_64X32, 13, "Enter");
        set[2] = MakeButton(10, 60, BUTTON_20X20, KEY_F1, "F1");
        PointFaces(set, 3);
    }

    // One checking pass over the set. A button needs at least two passes: the first takes the key
    // or press and returns 0, a later one returns the code.
    uint16_t Poll() { return EventValue(PollButtons(OX, OY, POLL_CHECK, 3, set)); }
    // A raised button has a white inner bevel at (X + 2, Y + 2), a pressed one a black one.
    int Bevel(int i) { return Px(OX + set[i].left + 2, OY + set[i].top + 2); }
    // Takes screen coordinates, so callers add OX and OY. The move comes first so that the button
    // goes down at the given point.
    void PressAt(int x, int y) {
        PointerMoveTo(x, y);
        PointerButton(0, true);
    }
    // The move happens while the button is still down, so a test can press on one button and let
    // go on another.
    void ReleaseAt(int x, int y) {
        PointerMoveTo(x, y);
        PointerButton(0, false);
    }
};

} // namespace

// A key word with a non-zero low byte is reduced to that character in upper case: 0x1579 has low
// byte 0x79, 'y', and gives 0x59. With a zero low byte the whole word is kept, so F1 stays 0x3B00
// and cannot be confused with a character.
TEST(KeyEventCode, CharactersUpperCasedOtherKeysWhole) {
    struct Case {
        uint16_t word, code;
    } cases[] = {
        {0x1579, 0x59}, // 'y'
        {0x1559, 0x59}, // 'Y'
        {0x316E, 0x4E}, // 'n'
        {KEY_ENTER, 13},    {KEY_ESC, 27},       {KEY_BACKSPACE, 8}, {0x0635, '5'},
        {0x0D2B, '+'},      {KEY_F1, 0x3B00},    {KEY_F8, 0x4200},   {KEY_UP, 0x4800},
        {KEY_LEFT, 0x4B00}, {KEY_RIGHT, 0x4D00}, {KEY_DOWN, 0x5000}, {KEY_PGUP, 0x4900},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventValue(KeyEventCode(c.word)), c.code) << std::hex << c.word;
}

TEST_F(ButtonsTest, DrawButtonRaisedAndPressedPixels) {
    // Offsets from the corner of a 64 x 32 text button with an empty label, and the colour each
    // look gives there (-1: left as it was).
    struct Case {
        int dx, dy, raised, pressed;
    } cases[] = {
        {0, 0, -1, -1},
        {63, 0, -1, -1},
        {0, 31, -1, -1},
        {63, 31, -1, -1},
        {1, 0, WHITE, WHITE},
        {62, 0, WHITE, WHITE},
        {0, 1, WHITE, WHITE},
        {0, 30, WHITE, WHITE},
        {1, 31, DARKGRAY, DARKGRAY},
        {62, 31, DARKGRAY, DARKGRAY},
        {63, 1, DARKGRAY, DARKGRAY},
        {63, 30, DARKGRAY, DARKGRAY},
        {1, 1, BLACK, BLACK},
        {62, 30, BLACK, BLACK},
        {1, 15, BLACK, BLACK},
        {2, 2, WHITE, BLACK},
        {61, 2, WHITE, BLACK},
        {61, 3, DARKGRAY, BLACK},
        {60, 3, WHITE, BLACK},
        {2, 29, WHITE, BLACK},
        {3, 28, WHITE, BLACK},
        {3, 29, DARKGRAY, BLACK},
        {30, 29, DARKGRAY, LIGHTGRAY},
        {30, 28, DARKGRAY, LIGHTGRAY},
        {61, 15, DARKGRAY, LIGHTGRAY},
        {60, 15, DARKGRAY, LIGHTGRAY},
        {2, 15, WHITE, BLACK},
        {3, 15, WHITE, BLACK},
        {4, 15, LIGHTGRAY, DARKGRAY},
        {4, 4, LIGHTGRAY, DARKGRAY},
        {61, 4, DARKGRAY, DARKGRAY},
        {5, 5, LIGHTGRAY, DARKGRAY},
        {61, 5, DARKGRAY, DARKGRAY},
        {6, 6, LIGHTGRAY, LIGHTGRAY},
        {30, 15, LIGHTGRAY, LIGHTGRAY},
    };
    // Magenta occurs in neither look, so a pixel marked -1 that still reads magenta was really
    // left undrawn.
    setfillstyle(SOLID_FILL, MAGENTA);
    bar(0, 0, 639, 479);
    DrawButton(100, 100, BUTTON_64X32, 0, "");
    DrawButton(300, 100, BUTTON_64X32, BUTTON_PRESSED, "");
    // Each offset is read from both buttons. For {61, 3} that is (161, 103), dark gray when
    // raised, and (361, 103), black when pressed.
    for (const Case& c : cases) {
        EXPECT_EQ(Px(100 + c.dx, 100 + c.dy), c.raised < 0 ? MAGENTA : c.raised)
            << "raised " << c.dx << "," << c.dy;
        EXPECT_EQ(Px(300 + c.dx, 100 + c.dy), c.pressed < 0 ? MAGENTA : c.pressed)
            << "pressed " << c.dx << "," << c.dy;
    }
    // Nothing beyond the button's own 64 x 32 pixels.
    PaintPattern();
    // The snapshot is stored row by row, so pixel (x, y) is at y * FB_WIDTH + x. A 40 x 20 button
    // at (200, 200) ends at (239, 219).
    const Screen before = Snapshot();
    DrawButton(200, 200, BUTTON_40X20, BUTTON_PRESSED, "Pg\x1e");
    EXPECT_EQ(ChangedOutside(before, 200, 200, 239, 219), 0);
    EXPECT_EQ(Px(239, 200), before[200 * FB_WIDTH + 239]); // corners left out
}

TEST_F(ButtonsTest, PressedLabelMovesTwoPixelsDownAndRight) {
    DrawButton(100, 100, BUTTON_64X32, 0, "Esc");
    DrawButton(300, 100, BUTTON_64X32, BUTTON_PRESSED, "Esc");
    int black = 0, white = 0;
    // The range keeps to the flat face in both looks. Its last offset (58, 26) becomes (60, 28) on
    // the pressed button, still light gray there, while on the raised one the dark edge already
    // covers (60, 15) and (30, 28).
    for (int dy = 6; dy <= 26; ++dy)
        for (int dx = 6; dx <= 58; ++dx) {
            int raised = Px(100 + dx, 100 + dy);
            EXPECT_EQ(raised, Px(302 + dx, 102 + dy)) << dx << "," << dy;
            // Two faces without a label would also compare equal, so the counts show that text was
            // really drawn.
            black += raised == BLACK;
            white += raised == WHITE;
        }
    EXPECT_GT(black, 10); // the label in black, with its white copy one pixel lower right
    EXPECT_GT(white, 10);
}

TEST_F(ButtonsTest, PictureFacePutAtFourOrSixPixels) {
    // Makes an 8 x 8 picture by drawing it and reading it back with getimage. The screen is
    // cleared afterwards, so yellow found later can only come from the buttons.
    setfillstyle(SOLID_FILL, YELLOW);
    bar(0, 0, 7, 7);
    std::vector<uint8_t> picture(imagesize(0, 0, 7, 7));
    getimage(0, 0, 7, 7, picture.data());
    FbClear();
    DrawButton(100, 100, BUTTON_64X32, BUTTON_PICTURE, picture.data());
    DrawButton(300, 100, BUTTON_64X32, BUTTON_PICTURE | BUTTON_PRESSED, picture.data());
    // Raised, the picture covers 104 to 111 in both directions; pressed, it starts two pixels
    // further in and covers 306 to 313 across. The pixel at (305, 105) therefore still shows the
    // dark inner shading of the pressed look.
    EXPECT_EQ(Px(104, 104), YELLOW);
    EXPECT_EQ(Px(111, 111), YELLOW);
    EXPECT_NE(Px(112, 112), YELLOW);
    EXPECT_EQ(Px(101, 101), BLACK); // outline
    EXPECT_EQ(Px(120, 120), BLACK); // the face is not filled around a picture
    EXPECT_EQ(Px(306, 106), YELLOW);
    EXPECT_EQ(Px(313, 113), YELLOW);
    EXPECT_EQ(Px(305, 105), DARKGRAY);
}

TEST_F(ButtonsTest, UnknownSizeDrawsNothingAndPointerStaysAsItWas) {
    PaintPattern();
    Screen before = Snapshot();
    DrawButton(100, 100, 5, 0, "X");
    EXPECT_EQ(ChangedPixels(before), 0);

    ShowPointerAt(10, 10);
    // Drawing must leave both the toolkit's flag and the visible pointer as they were. The second
    // half repeats this with the pointer hidden, where code that showed it unconditionally after
    // drawing would fail.
    DrawButton(100, 100, BUTTON_32X32, 0, "X");
    EXPECT_EQ(mouse_state.cursor_shown, 0xFF);
    EXPECT_TRUE(PointerVisible());
    MouseCall(MOUSE_HIDE);
    DrawButton(100, 100, BUTTON_32X32, 0, "X");
    EXPECT_EQ(mouse_state.cursor_shown, 0);
    EXPECT_FALSE(PointerVisible());
}

TEST_F(ButtonsTest, DrawModeDrawsAllAndResetsThePoller) {
    // Plants an unfinished event and two unread presses. POLL_DRAW has to drop both, or old input
    // could act on the newly drawn buttons.
    event_pending = 1;
    pointer.presses[0] = 2;
    EXPECT_EQ(EventValue(PollButtons(OX, OY, POLL_DRAW, 3, set)), 0);
    EXPECT_EQ(event_pending, 0);
    EXPECT_EQ(pointer.presses[0], 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bevel(i), WHITE) << i;
}

TEST_F(ButtonsTest, OtherModesDoNothing) {
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    Screen before = Snapshot();
    // The waiting key is bait: a mode that checked input would take it from the queue, and
    // KeyWaiting would then be false.
    KeyPush(KEY_ENTER);
    EXPECT_EQ(EventValue(PollButtons(OX, OY, 1, 3, set)), 0);
    EXPECT_EQ(EventValue(PollButtons(OX, OY, -2, 3, set)), 0);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ChangedPixels(before), 0);
}

TEST_F(ButtonsTest, KeyOfAButtonCompletesOnTheNextPoll) {
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    KeyPush(KEY_ENTER);
    // The first poll takes the key, stores its code, draws the button pressed and sounds the tone,
    // but returns 0. The second returns 13 and raises the button again. A further poll with no
    // input sets last_event_code back to 0.
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 13);
    EXPECT_EQ(Bevel(1), BLACK); // drawn pressed
    ASSERT_EQ(ToneLogCount(), 1);
    EXPECT_EQ(ToneLogEntry(0).hz, 2000);
    EXPECT_EQ(ToneTicks(0), 1u);
    EXPECT_EQ(Poll(), 13);
    EXPECT_EQ(Bevel(1), WHITE);
    EXPECT_EQ(event_pending, 0);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 0);

    // Function keys are whole words: F1 chooses the button coded 0x3B00.
    KeyPush(KEY_F1);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Poll(), KEY_F1);
}

TEST_F(ButtonsTest, KeyOfNoButtonGivesTheErrorToneAndNothing) {
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    Screen before = Snapshot();
    KeyPush(KeyWordForChar('x'));
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 'X');
    ASSERT_EQ(ToneLogCount(), 1);
    EXPECT_EQ(ToneLogEntry(0).hz, 50);
    EXPECT_EQ(ToneTicks(0), 1u);
    // A key without a button also needs a second poll to end its event. That poll returns 0 and
    // leaves 'X' in last_event_code, so the stored code alone does not mean a button was chosen.
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 'X');
    EXPECT_EQ(event_pending, 0); // the next key is taken again
    EXPECT_EQ(ChangedPixels(before), 0);
    KeyPush(KeyWordForChar('a'));
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Poll(), 'A');
}

TEST_F(ButtonsTest, ClickReturnsTheCodeOnThePollAfterTheRelease) {
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    PressAt(OX + 60, OY + 20);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Bevel(1), BLACK);
    EXPECT_EQ(Poll(), 0); // still held
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 13);
    EXPECT_EQ(Bevel(1), BLACK);
    // The release is at a different point from the press but on the same 64-pixel-wide button, so
    // the click still counts. The single 2000 Hz tone shows that polls during the hold do not
    // sound it again.
    ReleaseAt(OX + 70, OY + 25);
    EXPECT_EQ(Poll(), 13);
    EXPECT_EQ(Bevel(1), WHITE);
    EXPECT_EQ(TonesOf(2000), 1);
}

TEST_F(ButtonsTest, ReleaseOnAnotherButtonCancels) {
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    PressAt(OX + 60, OY + 20);
    EXPECT_EQ(Poll(), 0);
    // Neither code is returned: the pressed button is raised and the one under the release stays
    // untouched.
    ReleaseAt(OX + 15, OY + 15); // on button 'A'
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Bevel(1), WHITE);
    EXPECT_EQ(Bevel(0), WHITE);
    EXPECT_EQ(event_pending, 0);
    EXPECT_EQ(Poll(), 0);
}

TEST_F(ButtonsTest, ClickBesideEveryButtonGivesTheErrorTone) {
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    Screen before = Snapshot();
    PressAt(OX + 200, OY + 200);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 0);
    // A miss still leaves an event pending, with code 0; the poll after the release ends it.
    EXPECT_EQ(event_pending, 1);
    ASSERT_EQ(ToneLogCount(), 1);
    EXPECT_EQ(ToneLogEntry(0).hz, 50);
    ReleaseAt(OX + 200, OY + 200);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(event_pending, 0);
    EXPECT_EQ(ChangedPixels(before), 0);
}

TEST_F(ButtonsTest, MouseHeldBesideTheButtonsNeitherHoldsNorRepeatsAKey) {
    // A key being completed while the mouse goes down beside every button: the key completes
    // at once, and the press that follows hits nothing, so nothing acts as a held cursor button.
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    KeyPush(KEY_F1);
    EXPECT_EQ(Poll(), 0);
    PressAt(OX + 200, OY + 200);
    EXPECT_EQ(Poll(), KEY_F1);
    EXPECT_EQ(event_pending, 0);
    EXPECT_EQ(Poll(), 0); // takes the press
    EXPECT_EQ(EventValue(last_event_code), 0);
    // If a held mouse kept the last event alive, these polls would return F1 again or leave its
    // code in last_event_code.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Poll(), 0);
        EXPECT_EQ(EventValue(last_event_code), 0) << "poll " << i;
    }
    // A key while the mouse is still held is taken and completed like any other.
    KeyPush(KeyWordForChar('a'));
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Poll(), 'A');
    ReleaseAt(OX + 200, OY + 200);
    EXPECT_EQ(Poll(), 0);
    // A press on a button still waits for its release, with a key waiting meanwhile.
    PressAt(OX + 15, OY + 15);
    EXPECT_EQ(Poll(), 0);
    // A poll that took this key during the hold would change last_event_code to 13; it must stay
    // 'A' until the release.
    KeyPush(KEY_ENTER);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 'A');
    ReleaseAt(OX + 15, OY + 15);
    EXPECT_EQ(Poll(), 'A');
}

TEST_F(ButtonsTest, HitTestIsTheRectangleMovedOneUpAndLeft) {
    // Button 'A' is drawn on (110, 110)-(141, 141); it is hit on (109, 109)-(140, 140).
    struct Case {
        // The same shift applies to the other buttons. Enter is drawn on x 150 to 213 and hit on
        // 149 to 212; F1 is drawn on (110, 160)-(129, 179) and hit on (109, 159)-(128, 178).
        int x, y;
        uint16_t code;
    } cases[] = {
        {109, 109, 'A'},    {140, 140, 'A'},    {140, 109, 'A'}, {141, 120, 0},  {108, 120, 0},
        {120, 141, 0},      {120, 108, 0},      {149, 109, 13},  {212, 140, 13}, {213, 120, 0},
        {109, 159, KEY_F1}, {128, 178, KEY_F1}, {129, 170, 0},
    };
    for (const Case& c : cases) {
        // Drawing again resets the poller, so one case cannot affect the next.
        PollButtons(OX, OY, POLL_DRAW, 3, set);
        PressAt(c.x, c.y);
        Poll();
        EXPECT_EQ(EventValue(last_event_code), c.code) << c.x << "," << c.y;
        ReleaseAt(c.x, c.y);
        EXPECT_EQ(Poll(), c.code) << c.x << "," << c.y;
    }
}

TEST_F(ButtonsTest, FirstButtonInArrayOrderWins) {
    Button overlap[2] = {MakeButton(0, 0, BUTTON_64X64, 'P', "P"),
                         MakeButton(10, 10, BUTTON_32X32, 'Q', "Q")};
    PointFaces(overlap, 2);
    PollButtons(OX, OY, POLL_DRAW, 2, overlap);
    // The point (20, 20) from the origin lies in both rectangles, P covering 0 to 63 and Q 10 to
    // 41. The lower index wins.
    PressAt(OX + 20, OY + 20);
    PollButtons(OX, OY, POLL_CHECK, 2, overlap);
    EXPECT_EQ(EventValue(last_event_code), 'P');
}

TEST_F(ButtonsTest, WithoutAMouseKeysStillWork) {
    // Cleared before MOUSE_RESET, so that the reset already runs without a mouse.
    pointer.present = false;
    MouseCall(MOUSE_RESET);
    PollButtons(OX, OY, POLL_DRAW, 3, set);
    KeyPush(KeyWordForChar('a'));
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Poll(), 'A');
}

TEST_F(ButtonsTest, LimitedTextStopsAtItsLimit) {
    setcolor(WHITE);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    DrawTextLimited(10, 10, "ABCDEF", 3);
    EXPECT_TRUE(TextAt("ABC", WHITE, 10, 10, 10, 10));
    // Compares with an all-black screen. Three characters of 8 pixels starting at x 10 end at x
    // 33, so a fourth would show up outside.
    EXPECT_EQ(ChangedOutside(Screen(FB_WIDTH * FB_HEIGHT, 0), 10, 10, 33, 17), 0);
    // A negative limit draws nothing, however long the text.
    const Screen before = Snapshot();
    // With 300 characters, a limit of -1 misread as a large unsigned number would visibly draw
    // text.
    const std::string long_text(300, 'W');
    DrawTextLimited(10, 30, long_text.c_str(), -1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ButtonsTest, FlushInputEmptiesKeysAndPresses) {
    KeyPush(KEY_ENTER);
    KeyPush(KEY_ESC);
    PressAt(OX + 60, OY + 20);
    // The mouse button is still down on Enter here, but its recorded press is gone, so the poll
    // below finds no event instead of code 13. Two keys are queued to show that more than the
    // first is removed.
    FlushInput();
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(pointer.presses[0], 0);
    PollButtons(OX, OY, POLL_CHECK, 3, set);
    EXPECT_EQ(EventValue(last_event_code), 0);
}

// ---- Message boxes ----
