// The main screen: the buttons answer their keys and clicks where the bar puts them, the
// pictures and texts of the banner, the pointer kept on the button strip.
#include "app/main_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/screen_probe.h"
#include "common/temp_dir.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/framebuffer.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/speaker.h"
#include "platform/ticks.h"
#include "screen/analyser_display.h"
#include "screen/help_box.h"
#include "state/settings.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button.h"
#include "ui/button_poller.h"
#include "ui/event_code.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/progress_box.h"
#include "ui/tone.h"
#include "ui/zgr_file.h"

namespace {

// Writes a ZGR picture of width x height in one colour.
void WritePicture(const char* name, int width, int height, int colour) {
    // The full-screen viewport makes the coordinates below absolute. The picture is painted over
    // the top left corner of the live screen and captured from there, so pictures have to be
    // written before BuildMainScreen draws.
    setviewport(0, 0, 639, 479, 1);
    setfillstyle(SOLID_FILL, colour);
    bar(0, 0, width - 1, height - 1);
    // Corners are inclusive, hence the - 1, and the buffer must have its full size before getimage
    // fills it.
    std::vector<uint8_t> image(imagesize(0, 0, width - 1, height - 1));
    getimage(0, 0, width - 1, height - 1, image.data());
    ASSERT_EQ(WriteZgrImage(image.data(), name), 0);
}

// Gives each test a headless screen, manual ticks, default settings, a known scope model and a
// present mouse. The tests call BuildMainScreen themselves, because some need picture files in
// place first.
class MainScreenTest : public ::testing::Test {
  protected:
    Spectrum spectrum{};
    // Lent to the program by AttachTraceRows, so TearDown detaches it before the fixture is
    // destroyed.
    int16_t trace[512];
    void SetUp() override {
        probe::OpenHeadlessGraphics();
        TickSetManual(true, true);
        TickCountersRun(true);
        KeyFlush();
        SetDefaultSettings(COM1_BASE);
        std::memset(&scope_driver, 0, sizeof scope_driver);
        std::strcpy(scope_driver.model, "TDS210");
        // Set before the reset call, so that the reset runs with a mouse in place; TearDown clears
        // it before its own reset in the same way.
        pointer.present = true;
        MouseCall(MOUSE_RESET);
        // Starting from 0 means that the 255 checked in the pointer test must have been written
        // after this point.
        for (int16_t& t : trace)
            t = 0;
        AttachTraceRows(trace);
    }
    // Undoes SetUp for the tests that follow; the screen is released while graphics are still
    // open, and closegraph comes last.
    void TearDown() override {
        ReleaseMainScreen();
        AttachTraceRows(nullptr);
        TickCountersRun(false);
        KeyFlush();
        pointer.present = false; // no mouse for the tests that follow
        MouseCall(MOUSE_RESET);
        closegraph();
    }
};

// The code is what a poll returns and key_word is what goes into the keyboard queue. They differ
// for Esc, which is pushed as KEY_ESC but answers 27.
struct ButtonPlace {
    uint16_t code;
    uint16_t key_word;
    int x, y, w, h; // on the screen
};

// The first nine entries must keep the order of main_buttons, because the picture test uses one
// index for both tables. The F keys stand 64 pixels apart from x = 9, so the sixth is at 9 + 5 *
// 64 = 329.
const ButtonPlace places[] = {
    {KEY_F1, KEY_F1, 9, 440, 64, 32},         {KEY_F2, KEY_F2, 73, 440, 64, 32},
    {KEY_F3, KEY_F3, 137, 440, 64, 32},       {KEY_F4, KEY_F4, 201, 440, 64, 32},
    {KEY_F5, KEY_F5, 265, 440, 64, 32},       {KEY_F8, KEY_F8, 329, 440, 64, 32},
    {KEY_UP, KEY_UP, 423, 430, 64, 32},       {KEY_LEFT, KEY_LEFT, 492, 430, 64, 32},
    {KEY_RIGHT, KEY_RIGHT, 556, 430, 64, 32}, {27, KEY_ESC, 9, 418, 40, 20},
};

// Runs a single polling step, so a click or key needs two calls before its code comes back.
// EventValue reduces the result to the value that the table holds.
uint16_t Poll() {
    return EventValue(PollButtons(BAR_X, BAR_Y, POLL_CHECK, MAIN_BUTTON_COUNT, main_buttons));
}

TEST_F(MainScreenTest, ButtonsAnswerTheirClicksAndKeysWhereTheBarPutsThem) {
    test_dir::TempDir dir("orvante_screen", test_dir::Cwd::ENTER);
    ASSERT_EQ(BuildMainScreen(&spectrum), 0);
    for (const ButtonPlace& p : places) {
        // A click in the middle of the button.
        PointerMoveTo(p.x + p.w / 2, p.y + p.h / 2);
        // A press alone returns 0 but already sets last_event_code; the code is returned by the
        // poll after the release.
        PointerButton(0, true);
        EXPECT_EQ(Poll(), 0);
        EXPECT_EQ(EventValue(last_event_code), p.code);
        PointerButton(0, false);
        EXPECT_EQ(Poll(), p.code) << std::hex << p.code;
        // Its key.
        KeyPush(p.key_word);
        // The first poll after a key returns 0 and the second one returns the code.
        EXPECT_EQ(Poll(), 0);
        EXPECT_EQ(Poll(), p.code) << std::hex << p.code;
        // The button's outer frame starts at its corner: white top edge, dark grey bottom.
        EXPECT_EQ(probe::Pixel(p.x + 1, p.y), WHITE);
        // The last row is p.y + p.h - 1, which for F1 is 440 + 32 - 1 = 471.
        EXPECT_EQ(probe::Pixel(p.x + 1, p.y + p.h - 1), DARKGRAY);
    }
}

TEST_F(MainScreenTest, KeyCommandsAnswerOnlyTheirKeysAndTheHelpNamesEveryKey) {
    test_dir::TempDir dir("orvante_screen", test_dir::Cwd::ENTER);
    ASSERT_EQ(BuildMainScreen(&spectrum), 0);
    // Polls MAIN_POLL_COUNT entries instead of the MAIN_BUTTON_COUNT used by Poll, which brings in
    // the commands that have a key but no drawn button.
    auto poll = [] {
        return EventValue(PollButtons(BAR_X, BAR_Y, POLL_CHECK, MAIN_POLL_COUNT, main_buttons));
    };
    // Static, to keep a copy of the whole frame off the stack.
    static uint8_t before[FB_HEIGHT][FB_WIDTH];
    std::memcpy(before, framebuffer.pixel, sizeof before);
    for (uint16_t word : {KEY_F10, KeyWordForChar('?')}) {
        ToneLogClear();
        KeyPush(word);
        EXPECT_EQ(poll(), 0);
        EXPECT_EQ(poll(), EventValue(KeyEventCode(word))) << std::hex << word;
        // Fatal, because entry 0 is read next and must exist.
        ASSERT_GE(ToneLogCount(), 1);
        EXPECT_EQ(ToneLogEntry(0).hz, 2000) << "a button's click, not the error tone";
        EXPECT_EQ(std::memcmp(before, framebuffer.pixel, sizeof before), 0)
            << "nothing of such a button is drawn";
    }
    // No click reaches them: a click beside every button of the strip hits nothing.
    PointerMoveTo(0, 479);
    // The point (0, 479) is left of the first button at x = 9 and below its last row, 471. Since a
    // press returns 0 even on a button, last_event_code is what shows that nothing was hit.
    PointerButton(0, true);
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(EventValue(last_event_code), 0);
    PointerButton(0, false);
    EXPECT_EQ(poll(), 0);

    // Every key of the main screen is in the help's key column.
    struct Name {
        uint16_t code;
        const char* name;
    } names[] = {{KEY_F1, "F1"},       {KEY_F2, "F2"},   {KEY_F3, "F3"}, {KEY_F4, "F4"},
                 {KEY_F5, "F5"},       {KEY_F6, "F6"},   {KEY_F7, "F7"}, {KEY_F8, "F8"},
                 {KEY_F9, "F9"},       {KEY_F10, "F10"}, {KEY_UP, "Up"}, {KEY_LEFT, "Left"},
                 {KEY_RIGHT, "Right"}, {27, "Esc"},      {'?', "?"},     {KEY_F12, "F12"}};
    for (int b = 0; b < MAIN_POLL_COUNT; ++b) {
        const uint16_t code = EventValue(main_buttons[b].code);
        const char* name = nullptr;
        for (const Name& n : names)
            if (n.code == code) name = n.name;
        // A command added to main_buttons stops the test here until its name is in the table
        // above.
        ASSERT_NE(name, nullptr) << "a key the test cannot name: " << std::hex << code;
        bool listed = false;
        for (int i = 0; i < HELP_ROW_COUNT; ++i) {
            // The spaces at both ends make the search match whole names: " F1 " is not found in "
            // F10 ", and a name at either end of the column still matches.
            const std::string keys = std::string(" ") + help_rows[i].keys + " ";
            listed = listed || keys.find(std::string(" ") + name + " ") != std::string::npos;
        }
        EXPECT_TRUE(listed) << name << " is missing in the help";
    }
}

TEST_F(MainScreenTest, PointerStaysOnTheButtonStrip) {
    test_dir::TempDir dir("orvante_screen", test_dir::Cwd::ENTER);
    ASSERT_EQ(BuildMainScreen(&spectrum), 0);
    EXPECT_TRUE(PointerVisible());
    EXPECT_EQ(pointer.x, 53);
    EXPECT_EQ(pointer.y, 438);
    // Row 100 lies above the strip, so y is held at its top edge; the next move, to (700, 600), is
    // cut back to the screen's last pixel, (639, 479).
    PointerMoveTo(320, 100);
    EXPECT_EQ(pointer.y, POINTER_STRIP_TOP);
    PointerMoveTo(700, 600);
    EXPECT_EQ(pointer.x, 639);
    EXPECT_EQ(pointer.y, 479);
    // The trace memory starts on the bottom line, inside the graticule.
    for (int16_t t : trace)
        ASSERT_EQ(t, 255);
}

TEST_F(MainScreenTest, PicturesAreShownAndMissingOnesLeaveTextButtons) {
    test_dir::TempDir dir("orvante_screen", test_dir::Cwd::ENTER);
    const char* const faces[] = {"stop.zgr",   "ave_rst.zgr", "x_axis.zgr",
                                 "y_axis.zgr", "setup.zgr",   "hardcopy.zgr",
                                 "crsr_s.zgr", "crsr_l.zgr",  "crsr_r.zgr"};
    for (const char* f : faces)
        WritePicture(f, 56, 24, RED);
    // A colour of its own tells the start face from the red stop face when button 1 is switched
    // below.
    WritePicture("start.zgr", 56, 24, GREEN);
    WritePicture("TEKSCOPE.ZGR", 208, 50, BLUE);
    WritePicture("LOGO.ZGR", 400, 50, MAGENTA);
    std::filesystem::remove("y_axis.zgr");

    ASSERT_EQ(BuildMainScreen(&spectrum), 0);
    // Banner pictures at (11, 10) and (226, 10), copied as they are.
    EXPECT_EQ(probe::CountColour(BLUE, 11, 10, 11 + 207, 10 + 49), 208 * 50);
    // Presence is enough here: the model name and revision text checked in the banner test fall
    // inside this area, so an exact count would not hold.
    EXPECT_GT(probe::CountColour(MAGENTA, 226, 10, 226 + 399, 10 + 49), 0);
    EXPECT_EQ(probe::CountColour(BLUE, 0, 64, 639, 479), 0);
    // Picture faces inside buttons, put 4 pixels in from the corner; the one without its
    // picture is a text button.
    for (int b = 0; b < 9; ++b) {
        const ButtonPlace& p = places[b];
        if (b == BUTTON_Y_AXIS) {
            // With no file to load, the picture bit must be off, and no red may appear anywhere in
            // the 64 x 32 button.
            EXPECT_EQ(main_buttons[b].style & BUTTON_PICTURE, 0);
            EXPECT_EQ(probe::CountColour(RED, p.x, p.y, p.x + 63, p.y + 31), 0);
        } else {
            // A 56 x 24 face set 4 pixels in covers offsets 4 to 59 across and 4 to 27 down, so
            // all 1344 pixels must be red.
            EXPECT_EQ(probe::CountColour(RED, p.x + 4, p.y + 4, p.x + 59, p.y + 27), 56 * 24) << b;
        }
    }
    // While stopped, button 1 shows the start picture.
    SetStopButtonFace(true);
    // The face is checked after a draw poll with a count of 1, which covers just the first entry.
    // Its picture starts at (9 + 4, 440 + 4) = (13, 444).
    PollButtons(BAR_X, BAR_Y, POLL_DRAW, 1, main_buttons);
    EXPECT_EQ(probe::CountColour(GREEN, 13, 444, 13 + 55, 444 + 23), 56 * 24);
    SetStopButtonFace(false);
    PollButtons(BAR_X, BAR_Y, POLL_DRAW, 1, main_buttons);
    EXPECT_EQ(probe::CountColour(RED, 13, 444, 13 + 55, 444 + 23), 56 * 24);
}

TEST_F(MainScreenTest, BannerShowsModelAndRevisionAndTheCursorPanel) {
    test_dir::TempDir dir("orvante_screen", test_dir::Cwd::ENTER);
    ASSERT_EQ(BuildMainScreen(&spectrum), 0);
    EXPECT_TRUE(probe::TextLeftBottom("REV. 1.2", LIGHTCYAN, 480, 55));
    // The model name at size 2, one character every 17 pixels, outlined in dark grey.
    const int right = 334 + 17 * 6;
    // Asks for more than 120 pixels, an average of 20 per character, without fixing the exact
    // glyph shapes. The outline check below widens the area by one pixel on each side.
    EXPECT_GT(probe::CountColour(BLACK, 334, 41, right, 57), 6 * 20);
    EXPECT_GT(probe::CountColour(DARKGRAY, 333, 40, right + 1, 58), 6 * 20);
    // Starts one character width past the end, at x = 453, to show that no further characters
    // follow the name.
    EXPECT_EQ(probe::CountColour(BLACK, right + 17, 41, right + 60, 57), 0);
    // The active-cursor frame, solid yellow.
    EXPECT_EQ(probe::CountColour(YELLOW, CURSOR_FRAME_LEFT, CURSOR_FRAME_TOP, CURSOR_FRAME_RIGHT,
                                 CURSOR_FRAME_BOTTOM),
              2 * (CURSOR_FRAME_RIGHT - CURSOR_FRAME_LEFT + 1) +
                  2 * (CURSOR_FRAME_BOTTOM - CURSOR_FRAME_TOP - 1));
}

} // namespace
