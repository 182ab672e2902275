// Host options and the script runner: events handed over one at a time as the program takes
// them, a screenshot among them.
#include <gtest/gtest.h>

#include "common/png_probe.h"
#include "common/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/display.h"
#include "platform/end_signals.h"
#include "platform/framebuffer.h"
#include "platform/host.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/ticks.h"

namespace {

namespace fs = std::filesystem;

class ScriptTest : public ::testing::Test {
  protected:
    test_dir::TempDir dir{"orvante_script"};
    void SetUp() override {
        TickSetManual(true, true); // every Idle() is one tick
        pointer.present = true;
        PointerReset();
        KeyFlush();
        DisplaySelect(DISPLAY_HEADLESS);
        DisplayOpen(); // the graphics screen is up: the script may begin
    }
    void TearDown() override {
        DisplayClose();
        HostUnloadScript();
        TickSetManual(false, false);
        PointerReset();
        pointer.present = false;
        KeyFlush();
    }
    std::string Write(const char* name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
};

TEST_F(ScriptTest, EventsWaitUntilTheProgramTookThePreviousOne) {
    std::string shot = (dir / "shot.png").string();
    std::string path = Write("s.txt", "# a comment line\n"
                                      "key F3      # trailing comment\n"
                                      "click 73 452\n"
                                      "\n"
                                      "move 10 20\n"
                                      "wait 5\n"
                                      "screenshot " +
                                          shot +
                                          "\n"
                                          "key y\n"
                                          "press 500 440\n"
                                          "release 501 441\n");
    ASSERT_EQ(HostLoadScript(path.c_str()), 0);
    EXPECT_FALSE(HostScriptFinished());

    Idle();
    ASSERT_TRUE(KeyWaiting());
    Idle();
    Idle();
    EXPECT_EQ(pointer.presses[0], 0); // the click waits while the key is in the buffer
    EXPECT_EQ(KeyRead(), KEY_F3);
    Idle();
    EXPECT_EQ(pointer.presses[0], 0); // taken, but its command has not run yet
    KeyFlush();                       // what the program does after every command

    Idle();
    EXPECT_EQ(pointer.presses[0], 1);
    EXPECT_EQ(pointer.press_x[0], 73);
    EXPECT_EQ(pointer.press_y[0], 452);
    EXPECT_TRUE(pointer.down[0]);
    Idle();
    EXPECT_TRUE(pointer.down[0]); // the release waits until the press is counted
    pointer.presses[0] = 0;       // what a MOUSE_PRESSES query does

    Idle();
    EXPECT_FALSE(pointer.down[0]);
    EXPECT_EQ(pointer.releases[0], 1);
    EXPECT_EQ(pointer.release_x[0], 73);
    Idle();
    EXPECT_EQ(pointer.x, 73); // the move waits for the release to be counted
    pointer.releases[0] = 0;

    FbClear();
    framebuffer.pixel[20][10] = 14;
    uint32_t start = TickCount();
    Idle(); // the move, then the wait begins
    EXPECT_EQ(pointer.x, 10);
    EXPECT_EQ(pointer.y, 20);
    while (!KeyWaiting() && TickCount() - start < 50)
        Idle();
    EXPECT_GE(TickCount() - start, 5u);
    EXPECT_EQ(KeyRead(), 0x1579);
    KeyFlush();
    png_probe::Picture picture;
    ASSERT_TRUE(png_probe::Read(shot, &picture));
    ASSERT_EQ(picture.width, FB_WIDTH);
    ASSERT_EQ(picture.height, FB_HEIGHT);
    EXPECT_EQ(picture.At(10, 20), 14);
    EXPECT_EQ(picture.At(0, 0), 0);

    Idle();
    EXPECT_EQ(pointer.press_x[0], 500);
    pointer.presses[0] = 0;
    Idle();
    EXPECT_EQ(pointer.release_x[0], 501);
    EXPECT_FALSE(HostScriptFinished());
    pointer.releases[0] = 0;
    EXPECT_TRUE(HostScriptFinished());
    Idle(); // the end of the script changes nothing
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(ScriptTest, NothingIsHandedOverBeforeTheScreenIsOpen) {
    ASSERT_EQ(HostLoadScript(Write("s.txt", "key Esc\n").c_str()), 0);
    DisplayClose();
    for (int i = 0; i < 5; i++)
        Idle();
    EXPECT_FALSE(KeyWaiting());
    DisplayOpen();
    Idle();
    EXPECT_TRUE(KeyWaiting());
}

TEST_F(ScriptTest, AReleaseNobodyAsksAboutHoldsTheScriptUntilNewPressesAreAskedFor) {
    // However long the program takes, the script waits: the next event comes once the program
    // counts the release, or asks for new presses instead.
    ASSERT_EQ(HostLoadScript(Write("s.txt", "click 5 5\nkey Esc\nclick 6 6\nkey Esc\n").c_str()),
              0);
    Idle();
    pointer.presses[0] = 0;
    Idle();
    EXPECT_EQ(pointer.releases[0], 1);
    for (int i = 0; i < 500; i++)
        Idle();
    EXPECT_FALSE(KeyInBuffer());
    pointer.press_queries++; // what a MOUSE_PRESSES query does: the poller looks for a press
    Idle();
    EXPECT_TRUE(KeyInBuffer());
    EXPECT_EQ(KeyRead(), KEY_ESC);
    KeyFlush();

    // Counted, the release lets the script go on at once.
    Idle();
    pointer.presses[0] = 0;
    Idle();
    pointer.releases[0] = 0; // what a MOUSE_RELEASES query does
    Idle();
    EXPECT_TRUE(KeyInBuffer());
}

TEST_F(ScriptTest, AKeyReadWithoutAFlushAfterItHoldsTheScriptUntilTheNextKeyIsAskedFor) {
    // Inside a box keys are read without the flush a main-loop command ends with: the next key
    // comes when the program asks for one again, however long it took before that.
    ASSERT_EQ(HostLoadScript(Write("s.txt", "key Right\nkey Right\nkey Esc\n").c_str()), 0);
    Idle();
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(KeyRead(), KEY_RIGHT);
    for (int i = 0; i < 500; i++)
        Idle();
    EXPECT_FALSE(KeyInBuffer());
    EXPECT_FALSE(KeyWaiting()); // the box asks for its next key
    Idle();
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(KeyRead(), KEY_RIGHT);
    // A flush after it (a command's end) lets the next one come as well.
    KeyFlush();
    Idle();
    EXPECT_TRUE(KeyInBuffer());
    EXPECT_FALSE(HostScriptFinished());
}

TEST_F(ScriptTest, ARecordsEventWaitsForThatManyMoreRecords) {
    static uint32_t records;
    records = 7;
    HostSetRecordCountSource([] { return records; });
    ASSERT_EQ(HostLoadScript(Write("s.txt", "records 3\nkey Esc\nrecords 0\nkey y\n").c_str()), 0);
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 50; k++)
            Idle();
        EXPECT_FALSE(KeyInBuffer()) << "after " << i << " records";
        records++;
    }
    Idle();
    ASSERT_TRUE(KeyInBuffer());
    EXPECT_EQ(KeyRead(), KEY_ESC);
    KeyFlush();
    Idle();
    EXPECT_TRUE(KeyInBuffer()); // none to wait for
    KeyFlush();

    // Without a source nothing would count them: the event waits for nothing.
    HostSetRecordCountSource(nullptr);
    ASSERT_EQ(HostLoadScript(Write("t.txt", "records 5\nkey Esc\n").c_str()), 0);
    Idle();
    EXPECT_TRUE(KeyInBuffer());
}

TEST_F(ScriptTest, ASettledEventWaitsUntilTheProgramSaysItIsSettled) {
    static bool settled;
    settled = false;
    HostSetSettledSource([] { return settled; });
    ASSERT_EQ(HostLoadScript(Write("s.txt", "settled\nkey Esc\n").c_str()), 0);
    for (int k = 0; k < 50; k++)
        Idle();
    EXPECT_FALSE(KeyInBuffer());
    settled = true;
    Idle();
    EXPECT_TRUE(KeyInBuffer());
    KeyFlush();

    HostSetSettledSource(nullptr); // nothing to ask: it waits for nothing
    ASSERT_EQ(HostLoadScript(Write("t.txt", "settled\nkey Esc\n").c_str()), 0);
    Idle();
    EXPECT_TRUE(KeyInBuffer());
}

// A lost link ends the waits for records, the one waiting and every later one: the events after
// them (the Esc the fatal box asks for) are handed over instead of the script hanging.
TEST_F(ScriptTest, RecordsWaitsEndWhenNoMoreRecordsWillCome) {
    HostSetRecordCountSource([] { return uint32_t{0}; }); // no record comes any more
    HostSetSettledSource([] { return false; });           // nor is the one on its way taken
    ASSERT_EQ(
        HostLoadScript(Write("s.txt", "records 3\nkey Esc\nrecords 5\nsettled\nkey y\n").c_str()),
        0);
    for (int k = 0; k < 50; k++)
        Idle();
    EXPECT_FALSE(KeyInBuffer()); // waiting for records
    HostScriptEndRecordWaits();
    Idle();
    ASSERT_TRUE(KeyInBuffer());
    EXPECT_EQ(KeyRead(), KEY_ESC);
    KeyFlush();
    Idle();
    ASSERT_TRUE(KeyInBuffer());   // the later waits end at once too
    EXPECT_EQ(KeyRead(), 0x1579); // y
    KeyFlush();
    EXPECT_TRUE(HostScriptFinished());
    HostSetRecordCountSource(nullptr);
    HostSetSettledSource(nullptr);
}

TEST_F(ScriptTest, QuitAsksForTheEndOnceThePreviousEventIsTaken) {
    ASSERT_EQ(HostLoadScript(Write("s.txt", "key F3\nquit\n").c_str()), 0);
    Idle();
    Idle();
    EXPECT_FALSE(HostEndRequested()); // the key is still in the buffer
    EXPECT_EQ(KeyRead(), KEY_F3);
    KeyFlush();
    Idle();
    EXPECT_TRUE(HostEndRequested());
    EXPECT_FALSE(KeyWaiting()); // no key stands for it: keys stay the user's
    EXPECT_TRUE(HostScriptFinished());
    HostForgetEndRequest();
}

TEST_F(ScriptTest, BadScriptsAreRefused) {
    const char* bad[] = {"key F13\n",   "key\n",       "click 1\n",    "click 1 2 3\n",
                         "wait -1\n",   "wait many\n", "records -2\n", "records\n",
                         "press x 2\n", "jump 1 2\n",  "screenshot\n", "move 1 2junk\n",
                         "quit now\n",  "report\n",    "report a b\n", "settled now\n"};
    for (const char* text : bad) {
        EXPECT_EQ(HostLoadScript(Write("bad.txt", text).c_str()), 1) << text;
        EXPECT_FALSE(HostScriptLoaded());
    }
    EXPECT_EQ(HostLoadScript((dir / "missing.txt").c_str()), 1);
    // What is not a file is refused at once: a FIFO nobody writes would hold the start for
    // ever.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(HostLoadScript((dir / "fifo").c_str()), 1);
    EXPECT_EQ(HostLoadScript(dir.path.c_str()), 1);
    EXPECT_FALSE(HostScriptLoaded());
    EXPECT_EQ(HostLoadScript(Write("ok.txt", "KEY esc\nClick 1 2\n").c_str()), 0);
}

// The host comes up headless or in a window as its options say, with a pointer when there is a
// window or a script to move it.
TEST_F(ScriptTest, HostOptions) {
    std::string path = Write("s.txt", "key Esc\n");
    {
        ASSERT_EQ(HostLoadScript(path.c_str()), 0);
        pointer.present = false;
        ASSERT_EQ(HostStart(HostOptions{true, true, path.c_str()}), 0);
        EXPECT_EQ(DisplaySelected(), DISPLAY_HEADLESS);
        EXPECT_TRUE(pointer.present); // the script has a pointer
        HostStop();
        EXPECT_FALSE(HostScriptLoaded());
    }
    {
        ASSERT_EQ(HostStart(HostOptions{true, false, nullptr}), 0);
        EXPECT_FALSE(pointer.present); // headless without a script: no mouse
        HostStop();
    }
    EXPECT_EQ(HostLoadScript("/nonexistent/s.txt"), 1);
}

// The X server gone at a logout, or the reader of the output: a write to the connection fails
// for the writer to see, where SIGPIPE would end the program before its normal end.
TEST_F(ScriptTest, AWriteToAConnectionWhoseOtherEndWentFailsAndTheProgramGoesOn) {
    HostCatchEndSignals();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
    EXPECT_FALSE(HostEndRequested());
}

// A report event appends the report source's line each time it comes; without a source nothing
// is written and the script goes on.
TEST_F(ScriptTest, ReportAppendsTheSourcesLine) {
    static int calls;
    calls = 0;
    HostSetReportSource([] { return "{\"n\":" + std::to_string(++calls) + "}"; });
    const std::string report = (dir / "r.json").string();
    ASSERT_EQ(
        HostLoadScript(Write("s.txt", "report " + report + "\nreport " + report + "\n").c_str()),
        0);
    Idle();
    EXPECT_TRUE(HostScriptFinished());
    auto contents = [&] {
        std::ifstream in(report);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(contents(), "{\"n\":1}\n{\"n\":2}\n");
    HostSetReportSource(nullptr);
    ASSERT_EQ(HostLoadScript(Write("t.txt", "report " + report + "\n").c_str()), 0);
    Idle();
    EXPECT_TRUE(HostScriptFinished());
    EXPECT_EQ(contents(), "{\"n\":1}\n{\"n\":2}\n");
}

} // namespace
