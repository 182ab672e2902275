// The menus end to end: the sealed program, headless with scripts against the simulated
// instrument, checked by the commands the instrument received (its log read back), by what the
// screen shows (screenshots read back cell by cell) and by what is kept (ORVANTE.CFG).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/golden_cfg.h"
#include "common/png_probe.h"
#include "common/program_run.h"
#include "dsp/window.h"

namespace {

namespace fs = std::filesystem;
using png_probe::Picture;

const char* const kReset = "ACQ:STATE RUN;:HEAD ON;VERB ON"; // the driver file's Reset_On_Exit
const char* const kExit = "key Esc\nkey y\n";
// What the first start sends after the entry set-up: every setting, the trigger once (after the
// vertical command, whose range its level depends on).
// What the program asks after each vertical command: what the instrument took (driver file's
// Vert_Query).
const char* const kVertQuery = "CH1:PRO?;SCA?;BAN?";
const std::vector<std::string> kStartCommands = {
    "HORIZONTAL:MAIN:SCALE 2.5E-2", "CH1:SCALE 5E-3",
    "TRIGGER:MAIN:LEVEL 0.000E+00;:TRIGGER:MAIN:EDGE:COUPLING DC"};

constexpr int BLACK = 0, DARKGRAY = 8, YELLOW = 14;
constexpr int kGridLeft = png_probe::GRID_LEFT, kGridRight = png_probe::GRID_RIGHT,
              kGridTop = png_probe::GRID_TOP, kGridBottom = png_probe::GRID_BOTTOM;
using png_probe::PeakColumn;
// Every option list is the 256 x 256 box with its corner here.
constexpr int kListX = 192, kListY = 125;

struct MenusTest : program_run::ProgramTest {
    // The settings commands the program sent after its entry set-up, in order, without the
    // data requests, the read-back of the vertical one and the simulator's own notes ("! ...").
    std::vector<std::string> SettingsCommands() {
        std::vector<std::string> out;
        bool started = false;
        for (const std::string& line : SimLog()) {
            if (line.rfind("HORIZONTAL:MAIN:SCALE", 0) == 0) started = true;
            if (!started || line == "CURVE?" || line == kVertQuery || line.rfind("! ", 0) == 0)
                continue;
            out.push_back(line);
        }
        return out;
    }
    // True when the command is followed by the five data requests of a resynchronisation (the
    // command's own trigger command and the vertical read-back may come between).
    bool ResynchronisedAfter(const std::string& command) {
        std::vector<std::string> log = SimLog();
        for (size_t i = 0; i < log.size(); i++) {
            if (log[i] != command) continue;
            size_t k = i + 1;
            while (k < log.size() && (log[k].rfind("TRIGGER:", 0) == 0 || log[k] == kVertQuery))
                k++;
            int requests = 0;
            while (k < log.size() && log[k] == "CURVE?") {
                requests++;
                k++;
            }
            return requests >= 5;
        }
        return false;
    }
};

// The highest trace point in a column, as a graticule row (0 top line, 255 bottom line).
int TraceTop(const Picture& p, int x) {
    for (int y = kGridTop; y <= kGridBottom; y++)
        if (p.At(x, y) == BLACK) return y - kGridTop;
    return 256;
}

// The columns of the graticule with cursor (yellow) pixels in them.
std::vector<int> CursorColumns(const Picture& p) {
    std::vector<int> columns;
    for (int x = kGridLeft; x <= kGridRight; x++)
        if (png_probe::Count(p, YELLOW, x, kGridTop, x, kGridBottom) > 60) columns.push_back(x);
    return columns;
}

// The open list's title and its highlighted row (-1 when none is).
std::string ListTitle(const Picture& p, const std::string& title) {
    return png_probe::FindText(p, title, BLACK, kListX + 20, kListY + 18, kListX + 190, kListY + 26)
               ? title
               : "";
}
int HighlightRow(const Picture& p) {
    for (int j = 0; j < 8; j++)
        if (p.At(kListX + 100, kListY + 48 + 20 * j) == DARKGRAY) return j;
    return -1;
}
// The text of a visible row of the open list.
bool RowShows(const Picture& p, int row, const std::string& text) {
    const int top = kListY + 51 + 20 * row;
    return png_probe::FindText(p, text, BLACK, kListX + 23, top - 1, kListX + 25, top + 1);
}

// The level label at graticule line s (0 bottom .. 240): right-justified left of the graticule,
// centred on the line.
bool LevelLabelIs(const Picture& p, int s, const std::string& text) {
    const int left = kGridLeft - 6 - 8 * static_cast<int>(text.size());
    const int y = kGridBottom - s;
    return png_probe::FindText(p, text, BLACK, left - 2, y - 6, left + 2, y - 1);
}

std::string Header(const Picture& p, int x, int y_bottom, int cells) {
    return png_probe::TextAt(p, x, y_bottom, cells);
}

TEST_F(MenusTest, ASpanChangeSendsTheTimeBaseResynchronisesAndShowsTheToneAtItsNewBin) {
    // 2441.40625 Hz is bin 250 of the 5 kHz span and bin 100 of the 12.5 kHz span. Power
    // averaging over 256 records would keep the old span's tone for long if the average did not
    // restart; paced, only a few records come in before the second screenshot.
    std::string script = "wait 30\nkey F5\nkey Down\nkey Enter\nkey Enter\nkey Down\nkey Enter\n"
                         "key F5\nkey Enter\nkey Down\nkey Down\nkey Enter\nkey 2\nkey 5\nkey 6\n"
                         "key Enter\nwait 40\nscreenshot a.png\nkey F3\nscreenshot list.png\n"
                         "key Up\nkey Enter\nwait 100\nscreenshot b.png\n" +
                         std::string(kExit);
    int rc = Run("--sim-tone 2441.40625", script);
    ASSERT_EQ(rc, 0) << Output();

    Picture list = Shot("list.png");
    EXPECT_EQ(ListTitle(list, "FREQUENCY SPAN"), "FREQUENCY SPAN");
    // The 13 spans in the driver file's order, opened on the last one, the first start's span.
    EXPECT_EQ(HighlightRow(list), 7);
    EXPECT_TRUE(RowShows(list, 7, "5.00KHz"));
    EXPECT_TRUE(RowShows(list, 6, "12.5KHz"));
    EXPECT_TRUE(RowShows(list, 0, "1.25MHz"));

    std::vector<std::string> commands = SettingsCommands();
    std::vector<std::string> want = kStartCommands;
    want.push_back("HORIZONTAL:MAIN:SCALE 1E-2");
    want.push_back(kReset);
    EXPECT_EQ(commands, want);
    EXPECT_TRUE(ResynchronisedAfter("HORIZONTAL:MAIN:SCALE 1E-2"));

    Picture a = Shot("a.png"), b = Shot("b.png");
    EXPECT_EQ(Header(a, 51, 88, 16), "X:  0.312KHz/DIV");
    EXPECT_EQ(Header(b, 51, 88, 16), "X:  0.781KHz/DIV");
    EXPECT_EQ(Header(b, 51, 101, 14), "Average: Power");
    EXPECT_EQ(Header(b, 211, 101, 20), "Average length:  256");
    EXPECT_TRUE(png_probe::FindText(a, "5.000", BLACK, 538, 384, 548, 392));
    EXPECT_TRUE(png_probe::FindText(b, "12.50", BLACK, 538, 384, 548, 392));
    EXPECT_TRUE(png_probe::FindText(b, "6.25", BLACK, 290, 384, 302, 392));
    EXPECT_FALSE(png_probe::FindText(b, "5.000", BLACK, 538, 384, 548, 392));
    EXPECT_EQ(PeakColumn(a), kGridLeft + 250);
    EXPECT_EQ(PeakColumn(b), kGridLeft + 100);
    // Nothing of the old span's tone is left in the average: bin 250 is down in the noise.
    EXPECT_GT(TraceTop(b, kGridLeft + 250), TraceTop(b, kGridLeft + 100) + 80);
}

TEST_F(MenusTest, AReferenceLevelSendsTheVerticalScaleAndCautionsWhenItIsDue) {
    // At the 50 MHz span the highest safe input is 13 V: the 40 V p-p row is cautioned
    // (20 log10(13/20) = -3.7 dB), the 80 mV row not.
    std::string script = "wait 30\nkey F3\nkey PgUp\nkey PgUp\nkey Enter\nwait 30\n"
                         "key F4\nscreenshot y.png\nkey Enter\nscreenshot levels.png\n"
                         "key PgDn\nkey Down\nkey Enter\nwait 40\n"
                         "screenshot caution.png\nkey Esc\nwait 10\nscreenshot ref.png\n"
                         "key F4\nkey Enter\nkey PgUp\nkey Enter\nwait 40\n"
                         "screenshot low.png\n" +
                         std::string(kExit);
    int rc = Run("--sim-unpaced", script);
    ASSERT_EQ(rc, 0) << Output();

    Picture y = Shot("y.png"), levels = Shot("levels.png");
    EXPECT_EQ(ListTitle(y, "Y-AXIS MENU"), "Y-AXIS MENU");
    EXPECT_EQ(HighlightRow(y), 0);
    EXPECT_TRUE(RowShows(y, 1, "Resolution [dB/DIV]"));
    EXPECT_EQ(ListTitle(levels, "0dB Ref. Level"), "0dB Ref. Level");
    EXPECT_TRUE(RowShows(levels, 0, " +83.0dB\xE6"));
    EXPECT_TRUE(RowShows(levels, 7, "+129.0dB\xE6"));

    Picture caution = Shot("caution.png");
    EXPECT_TRUE(png_probe::FindText(caution, "CAUTION! Signals above -3.7dB @ max frequency", BLACK,
                                    100, 225, 500, 260))
        << Output();
    EXPECT_TRUE(png_probe::FindText(caution,
                                    "may damage the oscilloscope!!! Press Esc to continue.", BLACK,
                                    80, 240, 500, 280));
    Picture ref = Shot("ref.png"), low = Shot("low.png");
    EXPECT_EQ(Header(ref, 403, 88, 19), "Ref(0dB): +143.0dB\xE6");
    EXPECT_FALSE(png_probe::FindText(ref, "CAUTION!", BLACK, 100, 225, 500, 260));
    EXPECT_EQ(Header(low, 403, 88, 19), "Ref(0dB):  +89.0dB\xE6");
    EXPECT_FALSE(png_probe::FindText(low, "CAUTION!", BLACK, 100, 225, 500, 260));

    std::vector<std::string> want = kStartCommands;
    for (const char* c :
         {"HORIZONTAL:MAIN:SCALE 2.5E-6", "CH1:SCALE 5E0",
          "TRIGGER:MAIN:LEVEL 0.000E+00;:TRIGGER:MAIN:EDGE:COUPLING DC", "CH1:SCALE 1E-2",
          "TRIGGER:MAIN:LEVEL 0.000E+00;:TRIGGER:MAIN:EDGE:COUPLING DC", kReset})
        want.push_back(c);
    EXPECT_EQ(SettingsCommands(), want);
    // Each vertical command (the start's and the two rows chosen) is followed by its trigger
    // command and the question of what the instrument took.
    std::vector<std::string> log = SimLog();
    int asked = 0;
    for (size_t i = 0; i + 2 < log.size(); i++)
        if (log[i].rfind("CH1:SCALE ", 0) == 0) {
            EXPECT_EQ(log[i + 1].rfind("TRIGGER:MAIN:LEVEL", 0), 0u) << log[i + 1];
            EXPECT_EQ(log[i + 2], kVertQuery);
            asked++;
        }
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(ResynchronisedAfter("CH1:SCALE 5E0"));
    EXPECT_TRUE(ResynchronisedAfter("CH1:SCALE 1E-2"));
}

TEST_F(MenusTest, ADbmUnitRemindsOfItsTerminatorAndTheMenuOpensAgainAtItsFirstItem) {
    std::string script = "wait 30\nkey F4\nkey Down\nkey Down\nkey Down\nkey Enter\n"
                         "screenshot units.png\nkey PgDn\nkey Enter\nwait 10\n"
                         "screenshot reminder.png\nkey Esc\nwait 10\nscreenshot again.png\n"
                         "key Down\nkey Down\nkey Down\nkey Enter\nkey PgUp\nkey Enter\nwait 10\n"
                         "screenshot volts.png\nkey Esc\nwait 10\nscreenshot closed.png\n" +
                         std::string(kExit);
    int rc = Run("--sim-unpaced", script);
    ASSERT_EQ(rc, 0) << Output();

    Picture units = Shot("units.png");
    EXPECT_EQ(ListTitle(units, "0dB Ref. Unit"), "0dB Ref. Unit");
    EXPECT_EQ(HighlightRow(units), 2); // dBµ, the first start's unit
    EXPECT_TRUE(RowShows(units, 0, "Volts(p-p)"));
    EXPECT_TRUE(RowShows(units, 7, "dBm(Z=300ohm)"));

    Picture reminder = Shot("reminder.png");
    EXPECT_TRUE(png_probe::FindText(
        reminder, "This unit require an adequate 600ohm terminator at scope input!", BLACK, 40, 225,
        600, 260))
        << Output();
    EXPECT_TRUE(png_probe::FindText(reminder, "Press Esc to continue.", BLACK, 100, 240, 500, 280));

    // The texts rebuilt: the header shows the reference in the new unit.
    Picture again = Shot("again.png");
    EXPECT_EQ(Header(again, 403, 88, 28), "Ref(0dB): -34.8dBm(Z=600ohm)");
    EXPECT_EQ(ListTitle(again, "Y-AXIS MENU"), "Y-AXIS MENU");
    EXPECT_EQ(HighlightRow(again), 0);

    // Volts(p-p): no reminder, the menu again at its first item, the texts in volts.
    Picture volts = Shot("volts.png");
    EXPECT_FALSE(png_probe::FindText(volts, "terminator", BLACK, 40, 225, 600, 260));
    EXPECT_EQ(ListTitle(volts, "Y-AXIS MENU"), "Y-AXIS MENU");
    EXPECT_EQ(HighlightRow(volts), 0);
    Picture closed = Shot("closed.png");
    EXPECT_EQ(Header(closed, 403, 88, 22), "Ref(0dB):  40.0mV(p-p)");

    // A unit change sends nothing.
    std::vector<std::string> want = kStartCommands;
    want.push_back(kReset);
    EXPECT_EQ(SettingsCommands(), want);
}

TEST_F(MenusTest, ResolutionAndFloorThroughTheNumericEntryRelabelTheGraticule) {
    std::string script = "wait 30\nkey F4\nkey Down\nkey Enter\nscreenshot res.png\nkey 5\n"
                         "key Enter\nwait 10\nscreenshot a.png\nkey F4\nscreenshot memory.png\n"
                         "key Down\nkey Enter\nscreenshot floor.png\nkey 5\nkey 0\nkey Enter\n"
                         "wait 10\nscreenshot b.png\n" +
                         std::string(kExit);
    int rc = Run("--sim-unpaced", script);
    ASSERT_EQ(rc, 0) << Output();

    Picture res = Shot("res.png"), floor = Shot("floor.png");
    EXPECT_TRUE(png_probe::FindText(res, "Resolution [dB/DIV]", BLACK, 230, 150, 400, 170));
    EXPECT_TRUE(png_probe::FindText(floor, "Floor Level [dB]", BLACK, 230, 150, 400, 170));
    // The Y-axis menu opens at the item chosen last.
    Picture memory = Shot("memory.png");
    EXPECT_EQ(HighlightRow(memory), 1);

    Picture a = Shot("a.png"), b = Shot("b.png");
    EXPECT_EQ(Header(a, 211, 88, 11), "Y:  5dB/DIV");
    const char* labels_a[] = {"-100", "-90", "-80", "-70", "-60", "-50", "-40"};
    const char* labels_b[] = {"-50", "-40", "-30", "-20", "-10", "  0", " 10"};
    for (int k = 0; k <= 6; k++) {
        EXPECT_TRUE(LevelLabelIs(a, 40 * k, labels_a[k])) << labels_a[k];
        EXPECT_TRUE(LevelLabelIs(b, 40 * k, labels_b[k])) << labels_b[k];
    }
    std::vector<std::string> want = kStartCommands;
    want.push_back(kReset);
    EXPECT_EQ(SettingsCommands(), want);
}

TEST_F(MenusTest, AWindowChangeWhileStoppedTakesExactlyOneRecordAndShowsItsRipple) {
    // Stopped 30 ticks before a.png, the program has had its last record long before; the
    // window change comes 60 ticks after it, far later than the look at the log takes.
    Start("--sim-unpaced",
          "wait 40\nkey F1\nwait 30\nscreenshot a.png\nwait 60\nkey F5\nkey Enter\n"
          "screenshot windows.png\nkey Down\nkey Down\nkey Enter\nwait 30\n"
          "screenshot b.png\nwait 30\nscreenshot c.png\n" +
              std::string(kExit));
    ASSERT_TRUE(WaitFor("a.png")) << Output();
    int stopped = DataRequests();
    ASSERT_TRUE(WaitFor("c.png")) << Output();
    int after = DataRequests();
    ASSERT_EQ(ExitCode(), 0) << Output();
    EXPECT_EQ(after, stopped + 1);
    EXPECT_EQ(DataRequests(), stopped + 1);

    Picture windows = Shot("windows.png");
    EXPECT_EQ(ListTitle(windows, "WEIGHTING WINDOWS"), "WEIGHTING WINDOWS");
    EXPECT_EQ(HighlightRow(windows), 5);
    EXPECT_TRUE(RowShows(windows, 7, "Rectangle"));

    Picture a = Shot("a.png"), b = Shot("b.png"), c = Shot("c.png");
    char ripple_hanning[16], ripple_rectangle[16];
    FormatRipple(ripple_hanning, WINDOW_HANNING);
    FormatRipple(ripple_rectangle, WINDOW_RECTANGLE);
    EXPECT_TRUE(png_probe::FindText(a, ripple_hanning, BLACK, 576, 168, 582, 176));
    EXPECT_TRUE(png_probe::FindText(b, ripple_rectangle, BLACK, 576, 168, 582, 176));
    EXPECT_EQ(Header(b, 403, 101, 20), "Weighting: Rectangle");
    // The new record is drawn with the new window; then the trace stands.
    EXPECT_GT(png_probe::Differences(a, b, kGridLeft, kGridTop, kGridRight, kGridBottom), 0);
    EXPECT_EQ(png_probe::Differences(b, c, kGridLeft, kGridTop, kGridRight, kGridBottom), 0);
}

TEST_F(MenusTest, ThdOfAToneOnABinAgreesWithTheTrueThdWithCursorsOnThePeaks) {
    // 976.5625 Hz is bin 100 of the 5 kHz span; harmonics 30 and 40 dB down give a THD of
    // sqrt(10^-3 + 10^-4) = 3.317 %. The tone nearly fills the 8-bit range.
    std::string script =
        "wait 30\nkey F5\nscreenshot setup.png\nkey Down\nkey Down\nkey Down\nkey Down\n"
        "key Down\nkey Enter\nscreenshot peaks.png\nkey Enter\n"
        "key F5\nscreenshot setup2.png\nkey Up\nkey Up\nkey Enter\n"
        "key F5\nkey Up\nkey Enter\nwait 20\n"
        "key Up\nkey Right\nwait 20\nscreenshot one.png\nkey Right\nwait 20\nscreenshot two.png\n"
        "key F5\nscreenshot setup3.png\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\n"
        "key Enter\nwait 20\nscreenshot order.png\n" +
        std::string(kExit);
    int rc = Run("--sim-unpaced --sim-tone 976.5625 --sim-amplitude 0.024 --sim-harmonics 30,40 "
                 "--sim-noise 0",
                 script);
    ASSERT_EQ(rc, 0) << Output();

    Picture setup = Shot("setup.png");
    EXPECT_EQ(ListTitle(setup, "SETUP MENU"), "SETUP MENU");
    EXPECT_TRUE(RowShows(setup, 2, "THD comp.  DISABLED"));
    EXPECT_TRUE(RowShows(setup, 3, "Cursors    FREE"));
    EXPECT_TRUE(RowShows(setup, 5, "Peaks det. DISABLED"));
    Picture peaks = Shot("peaks.png");
    EXPECT_EQ(ListTitle(peaks, "PEAKS DETECTOR MENU"), "PEAKS DETECTOR MENU");
    EXPECT_TRUE(RowShows(peaks, 0, "Status     DISABLED"));
    EXPECT_TRUE(RowShows(peaks, 1, "Ordered by MAGNITUDE"));
    Picture setup2 = Shot("setup2.png");
    EXPECT_EQ(HighlightRow(setup2), 5);
    EXPECT_TRUE(RowShows(setup2, 5, "Peaks det. ENABLED"));
    Picture setup3 = Shot("setup3.png");
    EXPECT_EQ(HighlightRow(setup3), 2);
    EXPECT_TRUE(RowShows(setup3, 2, "THD comp.  ENABLED"));
    EXPECT_TRUE(RowShows(setup3, 3, "Cursors    ON PEAKS"));

    // Cursor 1 on the fundamental, cursor 2 steps from peak to peak by magnitude: the second
    // harmonic, then the third.
    Picture one = Shot("one.png"), two = Shot("two.png");
    EXPECT_EQ(CursorColumns(one), (std::vector<int>{kGridLeft + 100, kGridLeft + 200}));
    EXPECT_EQ(CursorColumns(two), (std::vector<int>{kGridLeft + 100, kGridLeft + 300}));
    std::string thd = png_probe::TextAt(two, 571, 148, 6);
    EXPECT_NEAR(std::atof(thd.c_str()), 3.317, 0.05) << thd;
    EXPECT_EQ(png_probe::TextAt(two, 603, 140, 2), " 2");

    // By frequency both peak cursors go to peak 0, the lowest peak, at or below the tone.
    Picture order = Shot("order.png");
    std::vector<int> columns = CursorColumns(order);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_LE(columns[0], kGridLeft + 100);
}

TEST_F(MenusTest, TriggerLevelAndCouplingSendTheTriggerCommand) {
    std::string script = "wait 30\nkey F5\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"
                         "screenshot trigger.png\nkey Down\nkey Enter\nscreenshot coupling.png\n"
                         "key PgDn\nkey Enter\nwait 20\nscreenshot again.png\nkey Enter\n"
                         "screenshot level.png\nkey -\nkey 5\nkey 0\nkey Enter\nwait 20\n"
                         "screenshot closed.png\n" +
                         std::string(kExit);
    int rc = Run("--sim-unpaced", script);
    ASSERT_EQ(rc, 0) << Output();

    Picture trigger = Shot("trigger.png"), coupling = Shot("coupling.png");
    EXPECT_EQ(ListTitle(trigger, "TRIGGER MENU"), "TRIGGER MENU");
    EXPECT_TRUE(RowShows(trigger, 0, "Trigger Level [%]"));
    EXPECT_TRUE(RowShows(trigger, 1, "Coupling  DC"));
    EXPECT_EQ(ListTitle(coupling, "TRIGGER TYPE"), "TRIGGER TYPE");
    EXPECT_TRUE(RowShows(coupling, 3, "Noise Rej"));
    // After a coupling the trigger menu is open again at its first item, with the new coupling.
    Picture again = Shot("again.png");
    EXPECT_EQ(ListTitle(again, "TRIGGER MENU"), "TRIGGER MENU");
    EXPECT_EQ(HighlightRow(again), 0);
    EXPECT_TRUE(RowShows(again, 1, "Coupling  Noise Rej"));
    Picture level = Shot("level.png");
    EXPECT_TRUE(png_probe::FindText(level, "Trigger Level [%]", BLACK, 230, 150, 400, 170));
    Picture closed = Shot("closed.png");
    EXPECT_FALSE(png_probe::FindText(closed, "TRIGGER MENU", BLACK, 200, 140, 400, 160));

    // -50 % of the 40 mV p-p reference is -10 mV.
    std::vector<std::string> want = kStartCommands;
    for (const char* c :
         {"TRIGGER:MAIN:LEVEL 0.000E+00;:TRIGGER:MAIN:EDGE:COUPLING NOISEREJ",
          "TRIGGER:MAIN:LEVEL -1.000E-02;:TRIGGER:MAIN:EDGE:COUPLING NOISEREJ", kReset})
        want.push_back(c);
    EXPECT_EQ(SettingsCommands(), want);
    EXPECT_TRUE(ResynchronisedAfter(want[3]));
    EXPECT_TRUE(ResynchronisedAfter(want[4]));
}

TEST_F(MenusTest, EscAtEveryLevelChangesNothingSendsNothingAndLeavesTheScreenWhole) {
    // Stopped, so that the screen stands still: every list and entry opened and left with Esc.
    // Each visit: the keys that open a list or entry (PgUp puts a menu that remembers its last
    // item back on its first), the number of levels open, and the title shown.
    struct Visit {
        const char* keys;
        int depth;
        const char* title;
    } visits[] = {
        {"key F3\n", 1, "FREQUENCY SPAN"},
        {"key F4\n", 1, "Y-AXIS MENU"},
        {"key F4\nkey PgUp\nkey Enter\n", 2, "0dB Ref. Level"},
        {"key F4\nkey PgUp\nkey Down\nkey Enter\n", 2, "Resolution [dB/DIV]"},
        {"key F4\nkey PgUp\nkey Down\nkey Down\nkey Enter\n", 2, "Floor Level [dB]"},
        {"key F4\nkey PgUp\nkey Down\nkey Down\nkey Down\nkey Enter\n", 2, "0dB Ref. Unit"},
        {"key F5\n", 1, "SETUP MENU"},
        {"key F5\nkey PgUp\nkey Enter\n", 2, "WEIGHTING WINDOWS"},
        {"key F5\nkey PgUp\nkey Down\nkey Enter\n", 2, "AVERAGE MENU"},
        {"key F5\nkey PgUp\nkey Down\nkey Enter\nkey Enter\n", 3, "SPECTRUM AVERAGING"},
        {"key F5\nkey PgUp\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Enter\n", 3,
         "NUMBER OF AVERAGES"},
        {"key F5\nkey PgUp\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 2,
         "TRIGGER MENU"},
        {"key F5\nkey PgUp\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Enter\n", 3,
         "Trigger Level [%]"},
        {"key F5\nkey PgUp\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\n"
         "key Enter\n",
         3, "TRIGGER TYPE"},
        {"key F5\nkey PgUp\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 2,
         "PEAKS DETECTOR MENU"},
    };
    std::string script = "wait 30\nkey F1\nwait 30\nscreenshot before.png\n";
    int n = 0;
    for (const Visit& v : visits) {
        script += std::string(v.keys) + "wait 5\nscreenshot open" + std::to_string(n) + ".png\n";
        for (int k = 0; k < v.depth; k++)
            script += "key Esc\n";
        script += "wait 5\nscreenshot closed" + std::to_string(n) + ".png\n";
        n++;
    }
    script += kExit;
    int rc = Run("--sim-unpaced", script);
    ASSERT_EQ(rc, 0) << Output();
    EXPECT_EQ(Cfg(), golden_cfg::kDefaultsCom1);
    std::vector<std::string> want = kStartCommands;
    want.push_back(kReset);
    EXPECT_EQ(SettingsCommands(), want);

    Picture before = Shot("before.png");
    for (int k = 0; k < n; k++) {
        SCOPED_TRACE(visits[k].title);
        Picture open = Shot("open" + std::to_string(k) + ".png");
        EXPECT_TRUE(png_probe::FindText(open, visits[k].title, BLACK, 200, 140, 440, 170));
        // Closed again, the screen is as it was, but for the clock.
        Picture closed = Shot("closed" + std::to_string(k) + ".png");
        EXPECT_EQ(png_probe::Differences(before, closed, 0, 0, 639, 300), 0);
        EXPECT_EQ(png_probe::Differences(before, closed, 0, 301, 639, 479) -
                      png_probe::Differences(before, closed, 571, 301, 639, 379),
                  0);
    }
}

TEST_F(MenusTest, ChangedSettingsAreSavedAtTheEndAndInForceAtTheNextStart) {
    // Every setting of the menus changed once.
    std::string script =
        "wait 30\n"
        "key F3\nkey Up\nkey Enter\nwait 10\n"                                  // 12.5 kHz
        "key F4\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 10\n" // 400 mV p-p
        "key F4\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Up\nkey Enter\n"  // Volts(eff)
        "key Down\nkey Enter\nkey 5\nkey Enter\n"                               // 5 dB/div
        "key F4\nkey Down\nkey Enter\nkey 5\nkey 0\nkey Enter\n"                // floor -50 dB
        "key F5\nkey Enter\nkey Down\nkey Down\nkey Enter\nwait 10\n"           // Rectangle
        "key F5\nkey Down\nkey Enter\nkey Enter\nkey Down\nkey Enter\n"         // Power
        "key F5\nkey Enter\nkey Down\nkey Enter\n"                              // auto averaging
        "key F5\nkey Enter\nkey Down\nkey Enter\nkey 6\nkey 4\nkey Enter\n"     // 64 averages
        "key F5\nkey Down\nkey Enter\n"                                         // THD
        "key F5\nkey Down\nkey Enter\n"                                         // on peaks
        "key F5\nkey Down\nkey Enter\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Enter\n"
        "wait 10\nkey Enter\nkey 5\nkey 0\nkey Enter\nwait 10\n" // LF Reject, 50 %
        "key F5\nkey Down\nkey Enter\nkey Enter\n"               // peaks on
        "key F5\nkey Enter\nkey Down\nkey Enter\n"               // by frequency
        + std::string(kExit);
    int rc = Run("--sim-unpaced", script);
    ASSERT_EQ(rc, 0) << Output();
    const std::vector<uint8_t> changed = {0xf8, 0x03, 0x01, 0x03, 0x05, 0x32, 0x01, 0x32,
                                          0x02, 0x01, 0x40, 0x00, 0x01, 0x01, 0x01, 0x01,
                                          0x01, 0x07, 0x01, 0x00, 0xa8, 0x5c, 0x00, 0x00};
    EXPECT_EQ(Cfg(), changed);

    // The next start sends them and shows them.
    rc = Run("--sim-unpaced", "wait 40\nscreenshot next.png\n" + std::string(kExit));
    ASSERT_EQ(rc, 0) << Output();
    std::vector<std::string> commands = SettingsCommands();
    std::vector<std::string> want = {
        "HORIZONTAL:MAIN:SCALE 1E-2", "CH1:SCALE 5E-2",
        "TRIGGER:MAIN:LEVEL 1.000E-01;:TRIGGER:MAIN:EDGE:COUPLING LFREJ", kReset};
    EXPECT_EQ(commands, want);
    Picture next = Shot("next.png");
    EXPECT_EQ(Header(next, 51, 88, 16), "X:  0.781KHz/DIV");
    EXPECT_EQ(Header(next, 211, 88, 11), "Y:  5dB/DIV");
    EXPECT_EQ(Header(next, 403, 88, 22), "Ref(0dB): 141.4mV(eff)");
    EXPECT_EQ(Header(next, 51, 101, 14), "Average: Power");
    EXPECT_EQ(Header(next, 211, 101, 20), "Average length: AUTO");
    EXPECT_EQ(Header(next, 403, 101, 20), "Weighting: Rectangle");
    EXPECT_TRUE(LevelLabelIs(next, 0, "-50"));
    EXPECT_EQ(Cfg(), changed);
}

TEST_F(MenusTest, AnInstrumentThatStopsAnsweringAfterASpanChangeEndsInTheFatalError) {
    // Paced, stopped at once: six records are taken before the span change, the instrument
    // answers two more and then nothing, in the middle of the resynchronisation.
    std::string script = "key F1\nwait 40\nkey F3\nkey Up\nkey Enter\nwait 140\n"
                         "screenshot box.png\nkey Esc\n";
    int rc = Run("--sim-fault die:8", script);
    EXPECT_EQ(rc, 3) << Output(); // the normal end, after a lost link
    Picture box = Shot("box.png");
    EXPECT_TRUE(png_probe::FindText(box, "FATAL COMMUNICATION ERROR!", BLACK, 150, 240, 300, 270))
        << Output();
    std::vector<std::string> want = kStartCommands;
    want.push_back("HORIZONTAL:MAIN:SCALE 1E-2");
    want.push_back(kReset);
    EXPECT_EQ(SettingsCommands(), want);
    // The new span is saved with the rest.
    std::vector<uint8_t> saved = golden_cfg::kDefaultsCom1;
    saved[2] = 0x01;
    saved[20] = 0xfb;
    saved[21] = 0xc6;
    EXPECT_EQ(Cfg(), saved);
}

} // namespace
