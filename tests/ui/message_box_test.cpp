// Message boxes: size, placement, icons, closing and choices.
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

// A box in inclusive screen coordinates: its right edge is the column left + w itself, so {157,
// 200, 300} ends at column 457. The height is not kept here; ExpectBoxAt takes it separately.
struct BoxGeometry {
    int left, top, w;
};

class MessageTest : public ToolkitTest {
  protected:
    // Kept in the fixture so that the call made inside RunScript can store it and the test can
    // read it after Open returns.
    int16_t result = 0;
    // Passed along for any icon, but a test of an ICON_SELECT box has to fill it before Open. It
    // refers to the test's button array, which must still exist while the box is open.
    MessageChoices choices_offered; // what Open offers an ICON_SELECT box

    // Shows a message box while the steps play the user. The steps must end with an input that
    // closes the box, because ShowMessage returns only then and result is set from its return
    // value.
    void Open(std::vector<Step> steps, int16_t cx, int16_t cy, uint8_t icon, const char* l1,
              const char* l2) {
        RunScript(std::move(steps),
                  [&] { result = ShowMessage(cx, cy, icon, l1, l2, choices_offered); });
    }

    // The frame of a box: ring 0 white at top and left, dark grey at bottom and right, and the
    // light grey face; nothing outside.
    void ExpectBoxAt(const BoxGeometry& g, const Screen& before, int h = 80) {
        // The edges are probed at mid and at 40 rows below the top, away from the corners, where
        // two edge colours meet.
        const int r = g.left + g.w, b = g.top + h, mid = g.left + g.w / 2;
        EXPECT_EQ(Px(mid, g.top), WHITE);
        EXPECT_EQ(Px(g.left, g.top + 40), WHITE);
        EXPECT_EQ(Px(mid, b), DARKGRAY);
        EXPECT_EQ(Px(r, g.top + 40), DARKGRAY);
        // Ring 1 has the colours of ring 0 swapped: dark at the top and white at the bottom, one
        // pixel further in.
        EXPECT_EQ(Px(mid, g.top + 1), DARKGRAY);
        EXPECT_EQ(Px(mid, b - 1), WHITE);
        // This point is left of even the widest text: a 616-wide box holds 600 pixels of text,
        // which begins about 20 pixels from the left edge.
        EXPECT_EQ(Px(g.left + 10, g.top + 45), LIGHTGRAY);
        EXPECT_EQ(ChangedOutside(before, g.left, g.top, r, b), 0);
    }
};

} // namespace

TEST_F(MessageTest, ShortTextsMakeTheMinimumBoxAndTheScreenComesBack) {
    PaintPattern();
    // The start position lies outside the coming box, so both the move into the box and the return
    // afterwards can be seen.
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    Open({Call([&] {
              // The box is centred on the requested point: 307 - 300 / 2 = 157 and 240 - 80 / 2 =
              // 200.
              ExpectBoxAt({157, 200, 300}, before);
              // The text lines sit 53 and 66 rows below the top of the box, at 253 and 266.
              EXPECT_TRUE(CentredTextAt("Printer not ready", BLACK, 307, 253));
              EXPECT_TRUE(CentredTextAt("Press Esc", BLACK, 307, 266));
              // The Esc button at (left + W/2 + 18, top + 8).
              EXPECT_EQ(Px(326, 208), WHITE);
              // The button's dark right edge, 63 columns from its left side at 325.
              EXPECT_EQ(Px(388, 209), DARKGRAY);
              // The pointer is confined to the box and was moved into it.
              EXPECT_EQ(pointer.min_x, 157);
              EXPECT_EQ(pointer.min_y, 200);
              EXPECT_EQ(pointer.max_x, 457);
              EXPECT_EQ(pointer.max_y, 280);
              EXPECT_EQ(pointer.x, 307);
              EXPECT_EQ(pointer.y, 224);
              EXPECT_TRUE(PointerVisible());
          }),
          Key(KEY_ESC)},
         307, 240, ICON_WARN, "Printer not ready", "Press Esc");
    // The result is the character code of Esc, 27, not the key word that the script sends.
    EXPECT_EQ(result, 27);
    EXPECT_EQ(Snapshot(), before);
    // The limits must be the whole 640 by 480 screen again, otherwise the pointer would stay
    // locked in the area of the closed box.
    EXPECT_EQ(pointer.min_x, 0);
    EXPECT_EQ(pointer.min_y, 0);
    EXPECT_EQ(pointer.max_x, 639);
    EXPECT_EQ(pointer.max_y, 479);
    EXPECT_EQ(pointer.x, 53);
    EXPECT_EQ(pointer.y, 438);
    EXPECT_TRUE(PointerVisible());
    // The opening tone: 50 Hz for three ticks.
    ASSERT_GE(ToneLogCount(), 1);
    EXPECT_EQ(ToneLogEntry(0).hz, 50);
    EXPECT_EQ(ToneTicks(0), 3u);
}

TEST_F(MessageTest, OnlyEscClosesAWarning) {
    // None of these keys closes a warning or error box. Each one, like the click beside the
    // button, is answered with an error tone of the same 50 Hz as the opening tone, which gives 1
    // + 4 = 5.
    std::vector<Step> steps = {Char('y'), Key(KEY_ENTER), Char('n')};
    Click(steps, 180, 260); // beside the button
    steps.push_back(Key(KEY_ESC));
    Open(steps, 307, 240, ICON_ERROR, "Cannot open file", "");
    EXPECT_EQ(result, 27);
    EXPECT_EQ(TonesOf(50), 5); // the opening tone, then four error tones
}

// The click at (340, 220) falls inside the Esc button, which starts at (325, 208), and must give
// the same result as the key.
TEST_F(MessageTest, ClickOnEscCloses) {
    std::vector<Step> steps;
    Click(steps, 340, 220);
    Open(steps, 307, 240, ICON_WARN, "a", "b");
    EXPECT_EQ(result, 27);
}

TEST_F(MessageTest, SizeAndPlacement) {
    const std::string l50(50, 'M'), l75(75, 'W'), l100(100, 'L');
    // The width is 8 pixels per character of the longer line plus 16, and at least 300: 50
    // characters give 416 and 75 give 616. The box is centred on (cx, cy), then pushed back onto
    // the screen. For 100 characters at 307, 307 - 308 = -1 becomes 0; at (639, 479) the corner
    // becomes 639 - 300 = 339 and 479 - 80 = 399.
    struct Case {
        int16_t cx, cy;
        std::string line1, line2;
        BoxGeometry box;
    } cases[] = {
        {307, 240, "short", "", {157, 200, 300}},
        {307, 240, "", l50, {99, 200, 416}},
        {320, 240, l75, "x", {12, 200, 616}},
        {307, 240, l100, l100, {0, 200, 616}}, // at most 75 characters count
        {0, 0, "short", "", {0, 0, 300}},
        {639, 479, "short", "", {339, 399, 300}},
        {600, 420, l50, "", {223, 380, 416}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1.size());
        PaintPattern();
        const Screen before = Snapshot();
        const BoxGeometry g = c.box;
        // Both the width and the drawn text stop at 75 characters, so the 100-character case must
        // look for the shortened line.
        const std::string shown1 = c.line1.substr(0, 75), shown2 = c.line2.substr(0, 75);
        Open({Call([&] {
                  ExpectBoxAt(g, before);
                  // An empty line draws nothing, so there is no text to look for.
                  if (!shown1.empty()) {
                      EXPECT_TRUE(
                          CentredTextAt(shown1.c_str(), BLACK, g.left + g.w / 2, g.top + 53));
                  }
                  if (!shown2.empty()) {
                      EXPECT_TRUE(
                          CentredTextAt(shown2.c_str(), BLACK, g.left + g.w / 2, g.top + 66));
                  }
              }),
              Key(KEY_ESC)},
             c.cx, c.cy, ICON_WARN, c.line1.c_str(), c.line2.c_str());
        EXPECT_EQ(result, 27);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(MessageTest, IconFromItsFileOrNone) {
    // Gives ICON_ERROR a usable picture. No file is written for ICON_WARN, which makes it the case
    // without a file.
    WriteTestIcon("access_d.zgr");
    FILE* f = std::fopen("select.zgr", "wb"); // cut short
    std::fwrite("\x30\x00\x24\x00", 1, 4, f);
    std::fclose(f);
    // The icon goes to (left + W/2 - 74, top + 7) = (233, 207): its corner is yellow, its
    // middle line black.
    struct Case {
        uint8_t icon;
        // How many buffers the box may get; -1 lifts the limit. With 1 the saved screen takes the
        // single buffer and the icon has none, yet the box must still open.
        int budget;
        bool shown;
    } cases[] = {
        {ICON_ERROR, -1, true},
        {ICON_ERROR, 1, false},   // memory for the screen only
        {ICON_WARN, -1, false},   // no file
        {ICON_SELECT, -1, false}, // file too short
    };
    static Button choices[2];
    choices[0] = MakeButton(0, 0, 0, 'Y', "Yes");
    choices[1] = MakeButton(0, 0, 0, 'N', "No");
    // ShowMessage draws a button through its face pointer, so the faces are set once the buttons
    // are in their final array.
    PointFaces(choices, 2);
    choices_offered = {choices, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        FbClear();
        SetBoxBufferBudget(c.budget);
        // The comparisons with c.shown work both ways: the icon's colours must be there when it is
        // expected and absent when it is not. The select box is closed with 'y', since it waits
        // for one of its choices, and the others with Esc.
        Open({Call([&] {
                  EXPECT_EQ(Px(233, 207) == YELLOW, c.shown);
                  EXPECT_EQ(Px(233 + 24, 207 + 10) == BLACK, c.shown);
                  if (!c.shown) {
                      EXPECT_EQ(Px(233, 207), LIGHTGRAY);
                  }
              }),
              Key(c.icon == ICON_SELECT ? KeyWordForChar('y') : KEY_ESC)},
             307, 240, c.icon, "Icon", "");
        SetBoxBufferBudget(-1);
    }
}

// Called without a script, because with no buffer for the screen behind the box ShowMessage
// returns -1 at once. The memory has to be obtained before the tone, the drawing and the pointer
// change, so that a failure leaves no trace.
TEST_F(MessageTest, NoMemoryDrawsNothing) {
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    SetBoxBufferBudget(0);
    EXPECT_EQ(ShowMessage(307, 240, ICON_WARN, "a", "b"), -1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(ToneLogCount(), 0);
    EXPECT_EQ(pointer.x, 53);
    EXPECT_EQ(pointer.max_y, 479);
    EXPECT_TRUE(PointerVisible());
}

TEST_F(MessageTest, TextBoxShowsItsLinesInColumnsUntilEsc) {
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    // A null entry is a blank row that still takes its 12 pixels: the first line is at 242 and the
    // third at 242 + 2 * 12 = 266.
    const char* lines[] = {"F1     first", nullptr, "Left   third"};
    std::vector<Step> steps = {Call([&] {
                                   // 300 wide (the minimum), 48 + 3 lines of 12 + 8 high.
                                   ExpectBoxAt({157, 194, 300}, before, 92);
                                   // The title and the lines start 12 columns inside the box, at
                                   // 157 + 12 = 169.
                                   EXPECT_TRUE(TextAt("KEYS", BLACK, 169, 169, 214, 214));
                                   EXPECT_TRUE(TextAt("F1     first", BLACK, 169, 169, 242, 242));
                                   EXPECT_TRUE(TextAt("Left   third", BLACK, 169, 169, 266, 266));
                                   EXPECT_EQ(Px(386, 202), WHITE); // the Esc button's top edge
                                   EXPECT_EQ(pointer.max_y, 286);
                                   // The pointer starts in the middle of the Esc button: its left
                                   // side is at 385 and 385 + 32 = 417, while the row is 194 + 24
                                   // = 218.
                                   EXPECT_EQ(pointer.x, 417);
                                   EXPECT_EQ(pointer.y, 218);
                               }),
                               Char('y'), Key(KEY_ENTER)};
    Click(steps, 417, 220); // on Esc
    RunScript(steps, [&] { result = ShowTextBox(307, 240, "KEYS", lines, 3); });
    EXPECT_EQ(result, 27);
    EXPECT_EQ(TonesOf(50), 3); // the opening tone, then the two keys' error tones
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(pointer.x, 53);
    EXPECT_EQ(pointer.y, 438);
    EXPECT_EQ(pointer.max_y, 479);
    // The text box follows the same rule as the message box: without memory it returns -1 and
    // leaves the screen alone.
    SetBoxBufferBudget(0);
    EXPECT_EQ(ShowTextBox(307, 240, "KEYS", lines, 3), -1);
    EXPECT_EQ(Snapshot(), before);
    SetBoxBufferBudget(-1);
}

TEST_F(MessageTest, ChoiceByKeyOrClick) {
    static Button choices[3];
    const Button filled3[3] = {MakeButton(0, 0, 0, 'Y', "Yes"), MakeButton(0, 0, 0, 'N', "No"),
                               MakeButton(0, 0, 0, 'C', "Cancel")};
    // The copied buttons get their faces only afterwards, so that each face points to the label
    // inside its own array element.
    std::memcpy(choices, filled3, sizeof choices);
    for (Button& b : choices)
        b.face = b.label;
    PaintPattern();
    const Screen before = Snapshot();

    // Two choices: the row starts at (left + W/2 + 18, top + 8) = (325, 208).
    choices_offered = {choices, 2};
    // Buttons of a choice row are 32 pixels apart. White top edges at 326 and 358 show two of
    // them, and plain grey at 390 shows that no third one follows.
    Open({Call([&] {
              EXPECT_EQ(Px(326, 208), WHITE);
              EXPECT_EQ(Px(358, 208), WHITE);
              EXPECT_EQ(Px(390, 208), LIGHTGRAY);
          }),
          Char('n')},
         307, 240, ICON_SELECT, "Exit program?", "");
    // Typing a small 'n' returns the capital letter of the button, 0x4E or 'N', so callers need to
    // compare with the button's letter alone.
    EXPECT_EQ(result, 0x4E);
    EXPECT_EQ(Snapshot(), before);

    // Three: at (left + W/2 + 2, top + 8) = (309, 208); the third is chosen by a click.
    choices_offered = {choices, 3};
    std::vector<Step> steps = {Call([&] {
        EXPECT_EQ(Px(310, 208), WHITE);
        EXPECT_EQ(Px(374, 208), WHITE);
    })};
    // The third button starts at 309 + 2 * 32 = 373, so column 380 lies within it.
    Click(steps, 380, 220);
    Open(steps, 307, 240, ICON_SELECT, "Save?", "");
    EXPECT_EQ(result, 'C');
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(MessageTest, ChoiceCountOtherThanTwoOrThreeGivesMinusOne) {
    static Button choices[4];
    const Button filled4[4] = {MakeButton(0, 0, 0, 'A', "A"), MakeButton(0, 0, 0, 'B', "B"),
                               MakeButton(0, 0, 0, 'C', "C"), MakeButton(0, 0, 0, 'D', "D")};
    std::memcpy(choices, filled4, sizeof choices);
    PointFaces(choices, 4);
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    // The count is printed through int because a uint8_t would be written to the message as a
    // character.
    for (uint8_t count : {0, 1, 4}) {
        EXPECT_EQ(ShowMessage(307, 240, ICON_SELECT, "?", "", {choices, count}), -1) << int(count);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(PointerVisible());
        EXPECT_EQ(pointer.x, 53);
    }
    // A valid count does not help when there is no array: a null pointer is refused before
    // anything is drawn.
    EXPECT_EQ(ShowMessage(307, 240, ICON_SELECT, "?", "", {nullptr, 2}), -1);
    EXPECT_EQ(Snapshot(), before);
}

// A text box with choices waits for one of them (Esc is not one), shows them where Esc would
// be, and leaves the screen as it was; a row of another count is refused.
TEST_F(MessageTest, TextBoxWithChoicesWaitsForOne) {
    static Button choices[4];
    const Button filled4[4] = {MakeButton(0, 0, 0, 'T', "T"), MakeButton(0, 0, 0, 'S', "S"),
                               MakeButton(0, 0, 0, 'Q', "Q"), MakeButton(0, 0, 0, 'D', "D")};
    std::memcpy(choices, filled4, sizeof choices);
    PointFaces(choices, 4);
    PaintPattern();
    const Screen before = Snapshot();
    // Two lines make the box 48 + 2 * 12 + 8 = 80 high, which puts its top at 240 - 40 = 200 and
    // the first line at 248.
    const char* lines[] = {"ERROR(s):", "no port"};
    // Hides the fixture's member of the same name; the lambda below stores into this local one.
    int16_t result = 0;
    // 300 wide at (157, 200), so the row of three ends 8 before the right edge: 353 to 449, at 208.
    std::vector<Step> steps = {Call([&] {
                                   EXPECT_TRUE(TextAt("ERROR(s):", BLACK, 169, 169, 248, 248));
                                   EXPECT_EQ(Px(354, 208), WHITE);
                                   EXPECT_EQ(Px(420, 208), WHITE);
                                   EXPECT_EQ(Px(351, 208), LIGHTGRAY);
                               }),
                               Key(KEY_ESC), Char('s')};
    RunScript(steps, [&] { result = ShowTextBox(307, 240, "START", lines, 2, {choices, 3}); });
    // The script presses Esc before 's', so getting 'S' also proves that Esc did not end the box.
    EXPECT_EQ(result, 'S');
    EXPECT_EQ(Snapshot(), before);
    for (uint8_t count : {1, 4})
        EXPECT_EQ(ShowTextBox(307, 240, "START", lines, 2, {choices, count}), -1) << int(count);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(MessageTest, WarningBoxLooksAsItShould) {
    WriteTestIcon("warn.zgr");
    // A plain background makes the whole screen predictable, as the comparison with the stored
    // picture covers more than the box.
    setfillstyle(SOLID_FILL, CYAN);
    bar(0, 0, 639, 479);
    Open({Call([] { ExpectScreenMatchesReference("warning_box.png"); }), Key(KEY_ESC)}, 307, 240,
         ICON_WARN, "Normalisation file not found......", "Press Esc to continue.");
}

// ---- Progress box ----
