// The main loop: averaging lengths, cursor steps, stop and start, the exit question, and whole
// passes against the in-memory instrument on the serial loopback.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "common/fake_scope.h"
#include "common/screen_probe.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/speaker.h"
#include "platform/ticks.h"
#include "screen/analyser_display.h"
#include "screen/axis_menus.h"
#include "screen/setup_menu.h"
#include "state/settings.h"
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

namespace {

// Key words handed to the keyboard one at a time from the Idle hook, each once the previous
// one was taken, the way a person types; the instrument steps on the same hook.
struct Feeder {
    std::deque<uint16_t> keys;
    fake::Scope* scope = nullptr;
    bool esc_when_lost = false; // answers the fatal error box
    int signal_in_box = 0;      // raised a few idles after the last key was taken (in its box)
    int idles_since_taken = 0;
    int idles = 0;
};
Feeder feeder;

void FeedHook(void*) {
    ++feeder.idles;
    if (feeder.scope) feeder.scope->Step();
    if (feeder.esc_when_lost && CommunicationLost() && !KeyWaiting()) KeyPush(KEY_ESC);
    if (!feeder.keys.empty() && !KeyWaiting()) {
        KeyPush(feeder.keys.front());
        feeder.keys.pop_front();
        feeder.idles_since_taken = 0;
    } else if (feeder.signal_in_box && !KeyWaiting() && ++feeder.idles_since_taken == 3) {
        std::raise(feeder.signal_in_box);
    }
}

class MainLoopTest : public ::testing::Test {
  protected:
    Spectrum spectrum{};
    int16_t trace[512];

    void SetUp() override {
        probe::OpenHeadlessGraphics();
        TickSetManual(true, true);
        TickCountersRun(true);
        feeder = Feeder{};
        SetIdleHook(FeedHook, nullptr);
        KeyFlush();
        SetDefaultSettings(COM1_BASE);
        settings.cursor_on_peaks = 0;
        settings.peaks_enabled = 1;
        settings.thd_enabled = 1;
        settings.auto_average = 0;
        settings.average_type = 1;
        settings.average_count = 8;
        std::memset(&scope_driver, 0, sizeof scope_driver);
        std::strcpy(scope_driver.model, "TEST1");
        std::strcpy(scope_driver.eom, "\n");
        std::strcpy(scope_driver.data_req, "CURVE?\n");
        scope_driver.spans[0] = SpanEntry{500, 'K', "%5.1f", "50E-3"};
        scope_driver.span_count = 1;
        settings.span_index = 0;
        ASSERT_EQ(SpectrumInit(&spectrum), 0);
        BuildWindow(&spectrum, settings.window_type);
        for (int i = 0; i < 512; ++i)
            trace[i] = 255;
        AttachTraceRows(trace);
        ResetMainLoopState();
        ResetDisplayMemory();
        spectrum.peak_count = 0;
        spectrum.thd_percent = 0;
        spectrum.thd_harmonics = 0;
        ToneLogClear();
        pointer.present = true;
        MouseCall(MOUSE_RESET);
        ASSERT_EQ(BuildMainScreen(&spectrum), 0);
        DrawSpectrum(spectrum, 0);
    }
    void TearDown() override {
        ReleaseMainScreen();
        SpectrumFree(&spectrum);
        AttachTraceRows(nullptr);
        SetIdleHook(nullptr, nullptr);
        TickCountersRun(false);
        KeyFlush();
        pointer.present = false; // no mouse for the tests that follow
        MouseCall(MOUSE_RESET);
        closegraph();
    }
};

TEST(AutoLengthTest, LengthsDoubleAfterTheirRunsUpTo256) {
    ResetMainLoopState();
    ResetAverage();
    // Records averaged with each length after a reset.
    const int expected[][2] = {{1, 2},   {2, 3},   {4, 4},    {8, 6},    {16, 10},
                               {32, 18}, {64, 34}, {128, 66}, {256, 500}};
    for (const auto& run : expected) {
        for (int n = 0; n < run[1]; ++n) {
            AutoLengthStep();
            ASSERT_EQ(loop.average_length, run[0]) << "record " << n << " of length " << run[0];
        }
    }
    // A reset starts the schedule again from 1.
    ResetAverage();
    EXPECT_EQ(loop.average_length, 1);
    AutoLengthStep();
    AutoLengthStep();
    EXPECT_EQ(loop.average_length, 1);
    AutoLengthStep();
    EXPECT_EQ(loop.average_length, 2);
}

TEST(PassKeyTest, CursorButtonsActWhilePressed) {
    struct Case {
        uint16_t result, pressed, key;
    } cases[] = {
        {0, KEY_LEFT, KEY_LEFT},   // press in progress: one step per pass
        {0, KEY_RIGHT, KEY_RIGHT}, //
        {KEY_LEFT, KEY_LEFT, 0},   // its completion steps no more
        {KEY_RIGHT, KEY_RIGHT, 0}, //
        {0, KEY_UP, 0},            // other buttons act on completion only
        {0, 0, 0},                 //
        {KEY_UP, KEY_UP, KEY_UP},  //
        {KEY_F1, KEY_F1, KEY_F1},  //
        {27, 27, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventValue(PassKey(EventCode{c.result}, EventCode{c.pressed})), c.key)
            << c.result << " " << c.pressed;
}

TEST_F(MainLoopTest, FreeCursorStepGrowsWhileHeldAndStopsAtTheEnds) {
    // Twenty steps right: 1 line for 4 steps, then 2, 4, 8 and 16.
    const int positions[] = {1,  2,  3,  4,  6,  8,  10, 12, 16,  20,
                             24, 28, 36, 44, 52, 60, 76, 92, 108, 124};
    for (int p : positions) {
        StepCursor(&spectrum, EVENT_RIGHT);
        ASSERT_EQ(loop.cursor1_line, p);
    }
    EXPECT_EQ(loop.cursor_step, 16);
    EXPECT_EQ(loop.cursor2_line, 0);
    EXPECT_EQ(DisplayMemoryShown().shown_cursor1, 124); // the display followed

    // The step does not grow beyond 16, and the line stops at 511 and at 0.
    for (int n = 0; n < 40; ++n)
        StepCursor(&spectrum, EVENT_RIGHT);
    EXPECT_EQ(loop.cursor1_line, 511);
    EXPECT_EQ(loop.cursor_step, 16);
    for (int n = 0; n < 40; ++n)
        StepCursor(&spectrum, EVENT_LEFT);
    EXPECT_EQ(loop.cursor1_line, 0);
    StepCursor(&spectrum, EVENT_LEFT);
    EXPECT_EQ(loop.cursor1_line, 0);
}

TEST_F(MainLoopTest, PeakCursorsStepOverThePeakTableAndMeasureThd) {
    settings.cursor_on_peaks = 1;
    // Fundamental at bin 100 (0 dB), harmonics at 200 (-20 dB) and 300 (-40 dB).
    spectrum.peak_table[0] = PeakEntry{1000, 100};
    spectrum.peak_table[1] = PeakEntry{800, 200};
    spectrum.peak_table[2] = PeakEntry{600, 300};
    spectrum.peak_count = 3;
    loop.cursor_step = 8;

    StepCursor(&spectrum, EVENT_LEFT); // already on entry 0
    EXPECT_EQ(loop.cursor1_peak, 0);
    EXPECT_EQ(loop.cursor1_line, 100);
    EXPECT_EQ(loop.cursor_step, 1);
    EXPECT_EQ(loop.step_countdown, 4);

    loop.active_cursor = true;
    StepCursor(&spectrum, EVENT_RIGHT);
    EXPECT_EQ(loop.cursor2_peak, 1);
    EXPECT_EQ(loop.cursor2_line, 200);
    EXPECT_NEAR(spectrum.thd_percent, 10.0f, 0.01f);
    EXPECT_EQ(spectrum.thd_harmonics, 1);
    StepCursor(&spectrum, EVENT_RIGHT);
    StepCursor(&spectrum, EVENT_RIGHT); // stays on the last entry
    EXPECT_EQ(loop.cursor2_peak, 2);
    EXPECT_EQ(loop.cursor2_line, 300);
    EXPECT_EQ(spectrum.thd_harmonics, 2);
    EXPECT_EQ(loop.cursor1_line, 100);

    // Without THD the cursors still step; THD is left as it was.
    settings.thd_enabled = 0;
    StepCursor(&spectrum, EVENT_LEFT);
    EXPECT_EQ(loop.cursor2_line, 200);
    EXPECT_EQ(spectrum.thd_harmonics, 2);

    // No peaks: Left and Right leave the cursors where they are.
    spectrum.peak_count = 0;
    loop.cursor1_peak = loop.cursor2_peak = 0;
    loop.cursor1_line = loop.cursor2_line = 100;
    StepCursor(&spectrum, EVENT_RIGHT);
    StepCursor(&spectrum, EVENT_LEFT);
    EXPECT_EQ(loop.cursor2_peak, 0);
    EXPECT_EQ(loop.cursor1_line, 100);
    EXPECT_EQ(loop.cursor2_line, 100);
}

TEST_F(MainLoopTest, AClickOnTheGraticulePlacesTheActiveCursor) {
    // Free cursors: the line under the click, kept inside the graticule.
    struct Free {
        bool second; // cursor 2 active
        int16_t x;   // the click's screen column
        int16_t line1, line2;
    } free_cases[] = {
        {false, 51 + 300, 300, 0}, {true, 51 + 17, 300, 17}, {true, 51, 300, 0},
        {false, 51 + 511, 511, 0}, {false, 10, 0, 0},        {false, 600, 511, 0},
    };
    for (const Free& c : free_cases) {
        SCOPED_TRACE(c.x);
        loop.active_cursor = c.second;
        PlaceCursorAtClick(&spectrum, c.x);
        EXPECT_EQ(c.second ? loop.cursor2_line : loop.cursor1_line, c.second ? c.line2 : c.line1);
        EXPECT_EQ(DisplayMemoryShown().shown_cursor1, loop.cursor1_line); // the display followed
    }

    // Cursors on peaks: the nearest peak, whatever the table's order; THD follows.
    settings.cursor_on_peaks = 1;
    spectrum.peak_table[0] = PeakEntry{1000, 100};
    spectrum.peak_table[1] = PeakEntry{600, 300};
    spectrum.peak_table[2] = PeakEntry{800, 200};
    spectrum.peak_count = 3;
    loop.active_cursor = false;
    loop.cursor1_peak = loop.cursor2_peak = 0;
    struct OnPeaks {
        bool second;
        int16_t line; // clicked
        uint8_t peak; // taken
        int16_t bin;
    } peak_cases[] = {
        {true, 290, 1, 300},
        {true, 160, 2, 200},
        {false, 0, 0, 100},
        {true, 511, 1, 300},
    };
    for (const OnPeaks& c : peak_cases) {
        SCOPED_TRACE(c.line);
        loop.active_cursor = c.second;
        PlaceCursorAtClick(&spectrum, static_cast<int16_t>(51 + c.line));
        EXPECT_EQ(c.second ? loop.cursor2_peak : loop.cursor1_peak, c.peak);
        EXPECT_EQ(c.second ? loop.cursor2_line : loop.cursor1_line, c.bin);
    }
    EXPECT_GT(spectrum.thd_harmonics, 0);
    // No peaks: a click leaves the cursors where they are.
    spectrum.peak_count = 0;
    const int16_t before = loop.cursor2_line;
    PlaceCursorAtClick(&spectrum, 51 + 10);
    EXPECT_EQ(loop.cursor2_line, before);
}

TEST_F(MainLoopTest, UpSwitchesTheActiveCursorAndItsFrame) {
    auto frame_yellow = [] {
        return probe::CountColour(YELLOW, CURSOR_FRAME_LEFT, CURSOR_FRAME_TOP, CURSOR_FRAME_RIGHT,
                                  CURSOR_FRAME_TOP);
    };
    const int solid = CURSOR_FRAME_RIGHT - CURSOR_FRAME_LEFT + 1;
    EXPECT_EQ(frame_yellow(), solid);

    RunCommand(&spectrum, EVENT_UP);
    EXPECT_TRUE(loop.active_cursor);
    EXPECT_GT(frame_yellow(), solid / 3);
    EXPECT_LT(frame_yellow(), solid);
    RunCommand(&spectrum, EVENT_RIGHT);
    EXPECT_EQ(loop.cursor2_line, 1);
    EXPECT_EQ(loop.cursor1_line, 0);

    RunCommand(&spectrum, EVENT_UP);
    EXPECT_FALSE(loop.active_cursor);
    EXPECT_EQ(frame_yellow(), solid);
    RunCommand(&spectrum, EVENT_RIGHT);
    EXPECT_EQ(loop.cursor1_line, 1);
}

TEST_F(MainLoopTest, StopSwapsTheButtonFaceAndRestartResetsTheAverage) {
    // Without picture files the faces are the buttons' texts.
    auto face = [] {
        return std::string(static_cast<const char*>(main_buttons[BUTTON_STOP].face));
    };
    EXPECT_EQ(face(), "STOP");
    loop.average_length = 8;
    loop.auto_length = 64;
    RunCommand(&spectrum, EVENT_F1);
    EXPECT_TRUE(loop.acquisition_stopped);
    EXPECT_EQ(face(), "START");
    EXPECT_TRUE(probe::TextNear("START", WHITE, 9 + 32 - 20, 440 + 16 - 4, 3));
    EXPECT_EQ(loop.average_length, 8); // stopping keeps the average

    RunCommand(&spectrum, EVENT_F1);
    EXPECT_FALSE(loop.acquisition_stopped);
    EXPECT_EQ(face(), "STOP");
    EXPECT_EQ(loop.average_length, 1);
    EXPECT_EQ(loop.auto_length, -1);

    loop.average_length = 8;
    RunCommand(&spectrum, EVENT_F2);
    EXPECT_EQ(loop.average_length, 1);
}

TEST_F(MainLoopTest, EveryCommandFlushesInputAndLimitsThePointerAgain) {
    for (uint16_t key : {KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F8, uint16_t(27)}) {
        PointerSetLimits(0, 0, 639, 479);
        KeyPush(KEY_F1);
        // The menus take the keys themselves: Esc closes them.
        if (key == KEY_F3 || key == KEY_F4 || key == KEY_F5 || key == KEY_F8)
            feeder.keys = {KEY_ESC};
        RunCommand(&spectrum, EventCode{key});
        EXPECT_FALSE(KeyWaiting()) << key;
        EXPECT_EQ(pointer.min_y, POINTER_STRIP_TOP) << key;
        EXPECT_EQ(pointer.max_y, 479) << key;
        EXPECT_FALSE(loop.acquisition_stopped) << key;
    }
}

TEST_F(MainLoopTest, ExitQuestionTakesYAndNInEitherCase) {
    struct Case {
        char key;
        bool exits;
    } cases[] = {{'n', false}, {'N', false}, {'y', true}, {'Y', true}};
    for (const Case& c : cases) {
        feeder.keys = {KeyWordForChar(c.key)};
        EXPECT_EQ(AskExit(), c.exits) << c.key;
    }
    // The box is gone again: the main screen is as it was.
    probe::Region before = probe::Snapshot(0, 0, 639, 479);
    feeder.keys = {KeyWordForChar('n')};
    AskExit();
    EXPECT_EQ(probe::Differences(before, probe::Snapshot(0, 0, 639, 479)), 0);
}

// Closing the window is the answer "end the program" wherever it comes: the exit question and
// any other box give way at once (as to Esc, not as to an answer), and the next pass ends the
// loop for the normal end. Nothing waits for a key.
TEST_F(MainLoopTest, ClosingTheWindowEndsTheProgramFromAnyBox) {
    DisplayRequestQuit();
    feeder.keys = {};
    EXPECT_FALSE(AskExit());
    EXPECT_EQ(ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_WARN, "a", "Press Esc to continue."),
              EventValue(EVENT_ESC));
    EXPECT_EQ(MainLoopPass(&spectrum), LOOP_EXIT);
    KeyFlush();
    DisplayClose(); // a fresh display has no close request
    ASSERT_EQ(DisplayOpen(), 0);
    EXPECT_FALSE(DisplayQuitRequested());
}

// Keys the program has no use for reach it and get the error tone (50 Hz) on the main screen,
// like any other key without a button; the window gives them their BIOS words.
TEST_F(MainLoopTest, KeysWithoutAFunctionGiveTheErrorTone) {
    for (uint16_t word : {KEY_HOME, KEY_END, KEY_INSERT, KEY_TAB, KEY_F11, KEY_F12}) {
        ToneLogClear();
        KeyFlush();
        KeyPush(word);
        EXPECT_EQ(PollButtons(BAR_X, BAR_Y, POLL_CHECK, MAIN_BUTTON_COUNT, main_buttons),
                  EVENT_NONE);
        ASSERT_GE(ToneLogCount(), 1) << word;
        EXPECT_EQ(ToneLogEntry(0).hz, 50) << word;
        EXPECT_EQ(PollButtons(BAR_X, BAR_Y, POLL_CHECK, MAIN_BUTTON_COUNT, main_buttons),
                  EVENT_NONE); // the event completes with nothing
    }
}

// Whole passes against the in-memory instrument.
class MainLoopPassTest : public MainLoopTest {
  protected:
    fake::Scope scope;
    uint8_t samples[1024];

    void SetUp() override {
        MainLoopTest::SetUp();
        spectrum.sample_buffer = samples;
        request_outstanding = 0;
        fake::Attach(&scope);
        SetIdleHook(FeedHook, nullptr);
        feeder.scope = &scope;
        serial_port.tx_size = 256;
        serial_port.rx_size = 20000;
        ASSERT_EQ(SerialOpen(COM1_BASE, 6, 8, 0, 1), 0);
    }
    void TearDown() override {
        feeder.scope = nullptr;
        fake::Detach();
        spectrum.sample_buffer = nullptr;
        MainLoopTest::TearDown();
    }
    // Runs passes as the loop does (Idle before each); returns the pass's result when it ended
    // the loop, or 0 after n passes.
    int Passes(int n) {
        for (int i = 0; i < n; ++i) {
            Idle();
            if (int result = MainLoopPass(&spectrum); result != LOOP_GO_ON) return result;
        }
        return 0;
    }
    int Requests() const {
        int n = 0;
        for (const std::string& c : scope.log)
            n += c == "CURVE?";
        return n;
    }
};

TEST_F(MainLoopPassTest, RecordsAreRequestedTakenAndDrawn) {
    ASSERT_EQ(Passes(1), 0);
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_EQ(Requests(), 0); // the request leaves the port at the next Idle
    ASSERT_EQ(Passes(40), 0);
    EXPECT_GE(scope.blocks_sent, 3);
    // Each taken record was followed by the next request at once.
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_EQ(Requests(), scope.blocks_sent);
    // The trace of the last record is on the screen.
    EXPECT_GT(probe::CountColour(BLACK, grid_x0, grid_y0 - 255, grid_x0 + 511, grid_y0), 100);
}

TEST_F(MainLoopPassTest, StopStillProcessesTheRecordOnItsWayThenRequestsNoMore) {
    scope.slice = 50;        // the block takes about 20 passes to come
    ASSERT_EQ(Passes(1), 0); // a request is outstanding now
    feeder.keys = {KEY_F1};
    int16_t before = spectrum.spectrum_level[10];
    for (int i = 0; i < 60 && !loop.acquisition_stopped; ++i)
        ASSERT_EQ(Passes(1), 0);
    ASSERT_TRUE(loop.acquisition_stopped);
    EXPECT_LT(serial_port.rx_count.load(), 1031); // its block is still on the way
    ASSERT_EQ(Passes(60), 0);
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(scope.blocks_sent, 1);
    EXPECT_EQ(request_outstanding, 0);
    EXPECT_NE(spectrum.spectrum_level[10], before); // the record was processed
    // Stopped with nothing outstanding, time running out is no lost link.
    ASSERT_EQ(Passes(200), 0);
    EXPECT_FALSE(CommunicationLost());

    // Restart: requests again, the average starts afresh.
    feeder.keys = {KEY_F1};
    ASSERT_EQ(Passes(60), 0);
    EXPECT_FALSE(loop.acquisition_stopped);
    EXPECT_GT(Requests(), 1);
}

TEST_F(MainLoopPassTest, CursorHoldOffKeepsRecordsWaitingAndResetsTheStep) {
    ASSERT_EQ(Passes(30), 0);
    int taken = scope.blocks_sent;
    // A held cursor button: press on Right and keep it down.
    pointer.present = true;
    PointerMoveTo(556 + 30, 430 + 15);
    PointerButton(0, true);
    ASSERT_EQ(Passes(30), 0);
    // One step per pass, growing; no record was taken while the hold-off ran.
    EXPECT_GT(loop.cursor1_line, 30);
    EXPECT_EQ(loop.cursor_step, 16);
    EXPECT_LE(scope.blocks_sent, taken + 1);
    EXPECT_EQ(serial_port.cursor_holdoff.load(), CURSOR_HOLDOFF_TICKS);
    int beeps = 0;
    for (int i = 0; i < ToneLogCount(); ++i)
        beeps += ToneLogEntry(i).hz == 2000;
    EXPECT_GE(beeps, 30);

    PointerButton(0, false);
    ASSERT_EQ(Passes(1), 0);
    int16_t held_at = loop.cursor1_line;
    // Records flow again once the hold-off has run out, and the step is back to 1.
    ASSERT_EQ(Passes(40), 0);
    EXPECT_EQ(loop.cursor1_line, held_at);
    EXPECT_EQ(loop.cursor_step, 1);
    EXPECT_GT(scope.blocks_sent, taken + 1);
}

TEST_F(MainLoopPassTest, EscThenNGoesOnAndEscThenYEndsTheLoop) {
    ASSERT_EQ(Passes(5), 0);
    feeder.keys = {KEY_ESC, KeyWordForChar('n')};
    ASSERT_EQ(Passes(20), 0);
    EXPECT_TRUE(feeder.keys.empty());
    EXPECT_EQ(pointer.min_y, POINTER_STRIP_TOP); // limits back on the strip after the box
    feeder.keys = {KEY_ESC, KeyWordForChar('y')};
    EXPECT_EQ(Passes(20), LOOP_EXIT);
}

TEST_F(MainLoopPassTest, AnEndSignalEndsTheLoopLikeAConfirmedExitAlsoFromABox) {
    HostForgetEndRequest();
    ASSERT_EQ(Passes(5), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Straight from the loop, and from inside the exit question, which it closes.
        for (bool in_box : {false, true}) {
            HostForgetEndRequest();
            if (in_box) {
                feeder.keys = {KEY_ESC};
                feeder.signal_in_box = sig;
            } else {
                std::raise(sig);
            }
            EXPECT_EQ(Passes(50), LOOP_EXIT);
            EXPECT_TRUE(HostEndRequested());
            feeder.signal_in_box = 0;
        }
    }
    HostForgetEndRequest();
}

TEST_F(MainLoopPassTest, SilentInstrumentEndsInTheFatalErrorBox) {
    scope.blocks_left = 2;
    ASSERT_EQ(Passes(30), 0);
    EXPECT_EQ(scope.blocks_sent, 2);
    // 90 ticks after the last request the box comes; Esc closes it and the loop ends.
    feeder.esc_when_lost = true;
    EXPECT_EQ(Passes(200), LOOP_LINK_LOST);
    EXPECT_TRUE(CommunicationLost());
}

// Keys typed into the menus' lists. A list drops the input typed ahead
// after each move, so a key is typed only once the previous one was taken and either
// dropped with it or given a few idles to act, as the headless script does.
struct Typist {
    std::deque<uint16_t> keys;
    uint32_t flushes = 0;
    int idles_since_taken = -1; // -1: nothing typed yet, or not taken yet
    bool typed = false;
};
Typist typist;
void TypeHook(void*) {
    if (feeder.scope) feeder.scope->Step();
    Typist& t = typist;
    if (t.typed) {
        if (KeyWaiting()) return;
        if (KeyFlushCount() == t.flushes && ++t.idles_since_taken < 20) return;
        t.typed = false;
    }
    if (t.keys.empty()) return;
    t.flushes = KeyFlushCount();
    t.idles_since_taken = 0;
    t.typed = true;
    KeyPush(t.keys.front());
    t.keys.pop_front();
}

// The menus of F3 and F5, as the main loop's commands run them.
class MenuCommandTest : public MainLoopPassTest {
  protected:
    void SetUp() override {
        MainLoopPassTest::SetUp();
        std::strcpy(scope_driver.horiz_scale, "HOR:SCA ");
        std::strcpy(scope_driver.vert_scale, "CH1:SCA ");
        std::strcpy(scope_driver.trigger_setup, "TRIG:LEV %.3f;COUP %s");
        scope_driver.spans[1] = SpanEntry{1, 'K', "%5.3f", "25E-3"};
        std::strcpy(scope_driver.span_labels[0], "1.0 KHz");
        std::strcpy(scope_driver.span_labels[1], "500 Hz ");
        scope_driver.span_count = 2;
        SetSpanListCount(2);
        ResetSetupMenus();
        ResetAxisMenus();
    }
    // Runs the command with the keys typed into its lists (see Typist).
    void Command(EventCode key, std::deque<uint16_t> keys) {
        typist = Typist{};
        typist.keys = std::move(keys);
        SetIdleHook(TypeHook, nullptr);
        RunCommand(&spectrum, key);
        SetIdleHook(FeedHook, nullptr);
        EXPECT_TRUE(typist.keys.empty()) << "keys left over";
        EXPECT_FALSE(KeyWaiting());
    }
};

TEST_F(MenuCommandTest, SpanChangeSendsTheTimeBaseAndRestartsTheAverage) {
    ASSERT_EQ(Passes(20), 0);
    loop.average_length = 8;
    loop.auto_length = 16;
    loop.skip_processing = false;
    size_t from = scope.log.size();
    // The list opens on the span in force (the last line of the driver file); Up picks the first.
    Command(EVENT_F3, {KEY_UP, KEY_ENTER});
    EXPECT_EQ(settings.span_index, 1);
    std::vector<std::string> sent = scope.LogFrom(from);
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(sent[0], "HOR:SCA 25E-3");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(sent[i], "CURVE?") << i;
    EXPECT_EQ(loop.average_length, 1);
    EXPECT_EQ(loop.auto_length, -1);
    EXPECT_TRUE(loop.skip_processing);
    EXPECT_EQ(request_outstanding, 1); // the resynchronisation's last request

    // Esc: nothing sent, nothing restarted.
    ASSERT_EQ(Passes(20), 0);
    loop.average_length = 8;
    from = scope.log.size();
    Command(EVENT_F3, {KEY_ESC});
    EXPECT_EQ(settings.span_index, 1);
    EXPECT_EQ(loop.average_length, 8);
    Idle();
    for (const std::string& c : scope.LogFrom(from))
        EXPECT_EQ(c, "CURVE?"); // the main loop's own requests only
}

TEST_F(MenuCommandTest, WindowChangeAsksForARecordOnlyWhenNoneIsOnItsWay) {
    scope.slice = 50; // a block takes about 20 passes to come
    ASSERT_EQ(Passes(1), 0);
    ASSERT_EQ(request_outstanding, 1);
    Idle();
    ASSERT_EQ(Requests(), 1);
    // Running, with a record on its way: it is the one shown with the new window, and no
    // second request joins it.
    Command(EVENT_F5, {KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_ENTER}); // Rectangle
    EXPECT_EQ(settings.window_type, WINDOW_RECTANGLE);
    EXPECT_TRUE(loop.skip_processing);
    Idle();
    EXPECT_EQ(Requests(), 1);

    // Stopped, with nothing on its way: exactly one record is asked for, taken and shown.
    loop.acquisition_stopped = true;
    ASSERT_EQ(Passes(60), 0);
    ASSERT_EQ(request_outstanding, 0);
    int requests = Requests();
    int16_t before = spectrum.spectrum_level[10];
    Command(EVENT_F5, {KEY_ENTER, KEY_UP, KEY_ENTER}); // Papoulis
    EXPECT_EQ(settings.window_type, WINDOW_PAPOULIS);
    ASSERT_EQ(Passes(60), 0);
    EXPECT_EQ(Requests(), requests + 1);
    EXPECT_EQ(request_outstanding, 0);
    EXPECT_NE(spectrum.spectrum_level[10], before);
}

TEST_F(MenuCommandTest, PeakOrderDetectsAgainAndPutsBothPeakCursorsOnPeakZero) {
    settings.cursor_on_peaks = 1;
    settings.peaks_by_frequency = 0;
    for (int i = 0; i < 512; ++i)
        spectrum.spectrum_level[i] = 300;
    spectrum.spectrum_level[40] = 500; // the lowest peak
    spectrum.spectrum_level[100] = 900;
    spectrum.spectrum_level[300] = 700;
    DetectPeaks(&spectrum, settings.peaks_enabled, 0);
    loop.cursor1_peak = 1;
    loop.cursor2_peak = 2;
    // Setup menu, the peaks item, its order item.
    Command(EVENT_F5,
            {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(settings.peaks_by_frequency, 1);
    ASSERT_EQ(spectrum.peak_count, 3);
    EXPECT_EQ(spectrum.peak_table[0].bin, 40);
    EXPECT_EQ(spectrum.peak_table[2].bin, 300);
    EXPECT_EQ(loop.cursor1_peak, 0);
    EXPECT_EQ(loop.cursor2_peak, 0);
    // The menus remember where they were left.
    EXPECT_EQ(SetupMenuMemory().setup_menu_item, 5);
    EXPECT_EQ(SetupMenuMemory().peaks_menu_item, 1);
}

TEST_F(MenuCommandTest, EscInEveryListOfTheSetupTreeChangesNothingAndSendsNothing) {
    ASSERT_EQ(Passes(20), 0);
    loop.acquisition_stopped = true;
    ASSERT_EQ(Passes(60), 0);
    const Settings before = settings;
    size_t from = scope.log.size();
    // Windows; average type; number of averages; trigger level; coupling; peaks menu.
    Command(EVENT_F5, {KEY_ENTER, KEY_DOWN, KEY_ESC,   KEY_DOWN,  KEY_ENTER, KEY_ENTER, KEY_DOWN,
                       KEY_ESC,   KEY_DOWN, KEY_DOWN,  KEY_ENTER, KEY_ESC,   KEY_ESC,   KEY_DOWN,
                       KEY_DOWN,  KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_ESC,   KEY_DOWN,  KEY_ENTER,
                       KEY_ESC,   KEY_ESC,  KEY_DOWN,  KEY_ENTER, KEY_ESC,   KEY_ESC});
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
    Idle();
    EXPECT_TRUE(scope.LogFrom(from).empty());
}

} // namespace
