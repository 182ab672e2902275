// The analyser end to end: the sealed program, headless with scripts against the simulated
// instrument, checked by what a user sees (screenshots read back cell by cell) and keeps (exit
// code, ORVANTE.CFG, the commands the instrument received); and once in a real window under
// Xvfb, captured from the X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "common/golden_cfg.h"
#include "common/png_probe.h"
#include "common/program_run.h"

namespace {

namespace fs = std::filesystem;
using png_probe::Picture;

const char* const kReset = "ACQ:STATE RUN;:HEAD ON;VERB ON"; // the driver file's Reset_On_Exit
const char* const kExit = "key Esc\nkey y\n";

constexpr int kGridLeft = png_probe::GRID_LEFT, kGridRight = png_probe::GRID_RIGHT,
              kGridTop = png_probe::GRID_TOP, kGridBottom = png_probe::GRID_BOTTOM;
using png_probe::PeakColumn;
constexpr int BLACK = 0, LIGHTGRAY = 7, DARKGRAY = 8, YELLOW = 14, WHITE = 15;

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct AnalyserTest : program_run::ProgramTest {
    Picture Shot(const std::string& name) {
        Picture p = ProgramTest::Shot(name);
        EXPECT_EQ(p.width, 640) << name;
        EXPECT_EQ(p.height, 480) << name;
        return p;
    }
    // What every normal end leaves: the settings written and the reset sent last. The exit code
    // is 0, or 3 after the loss of the link.
    void ExpectNormalEnd(int rc, int expected_rc = 0) {
        EXPECT_EQ(rc, expected_rc) << Output();
        EXPECT_EQ(Cfg(), golden_cfg::kDefaultsCom1);
        std::vector<std::string> log = SimLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), kReset);
        size_t banner = Output().find("ORVANTE  REV. 1.2");
        ASSERT_NE(banner, std::string::npos) << Output();
        EXPECT_NE(Output().find("ORVANTE  REV. 1.2", banner + 1), std::string::npos) << Output();
    }
};

int YellowIn(const Picture& p, int x) {
    return png_probe::Count(p, YELLOW, x, kGridTop, x, kGridBottom);
}

// A solid cursor line: every pixel of its column is yellow, or black where the trace crosses.
bool SolidCursorAt(const Picture& p, int x) {
    for (int y = kGridTop; y <= kGridBottom; y++)
        if (p.At(x, y) != YELLOW && p.At(x, y) != BLACK) return false;
    return true;
}

// The screen row of a level read-out's trace point: 255 - (level in tenths x 2) / 10 below the
// graticule's top, with the floor at -100 dB and 10 dB per division.
int TraceRowOf(double db) {
    int tenths = static_cast<int>(std::lround((db + 100) * 10));
    return kGridTop + 255 - (tenths * 2) / 10;
}

TEST_F(AnalyserTest, ScreenShowsTheToneTheHeaderAndTheCursorsWithTheirReadOuts) {
    struct Case {
        const char* tone; // Hz, exactly on a bin of the 5 kHz span (bin k = k x 5000 / 512 Hz)
        int bin;
    } cases[] = {{"1953.125", 200}, {"29.296875", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tone);
        // Cursor 1 three lines right, then cursor 2 two lines right; the wait lets the cursor
        // hold-off run out, so that the step starts again from one line.
        int rc = Run(std::string("--sim-unpaced --sim-tone ") + c.tone,
                     "wait 60\nscreenshot a.png\nkey Right\nkey Right\nkey Right\nwait 10\nkey Up\n"
                     "key Right\nkey Right\nwait 10\nscreenshot b.png\n" +
                         std::string(kExit));
        ExpectNormalEnd(rc);
        Picture a = Shot("a.png");
        Picture b = Shot("b.png");

        // The header of the first-run settings.
        EXPECT_EQ(png_probe::TextAt(a, 51, 88, 16), "X:  0.312KHz/DIV");
        EXPECT_EQ(png_probe::TextAt(a, 211, 88, 11), "Y: 10dB/DIV");
        EXPECT_EQ(png_probe::TextAt(a, 403, 88, 19), "Ref(0dB):  +83.0dB\xE6");
        EXPECT_EQ(png_probe::TextAt(a, 51, 101, 13), "Average: None");
        EXPECT_EQ(png_probe::TextAt(a, 403, 101, 18), "Weighting: Hanning");
        // The frequency labels, centred under the graticule's left and right ends.
        EXPECT_TRUE(png_probe::FindText(a, "0.000", BLACK, 26, 384, 36, 392));
        EXPECT_TRUE(png_probe::FindText(a, "5.000", BLACK, 538, 384, 548, 392));

        // The tone is the trace's peak, at its bin; both cursors start on bin 0.
        EXPECT_EQ(PeakColumn(a), kGridLeft + c.bin);
        EXPECT_EQ(PeakColumn(b), kGridLeft + c.bin);
        EXPECT_TRUE(SolidCursorAt(a, kGridLeft));
        for (int x = kGridLeft + 1; x <= kGridRight; x++)
            ASSERT_EQ(YellowIn(a, x), 0) << "column " << x;

        // After the keys: cursor 1 solid on bin 3, cursor 2 dashed on bin 2, nothing left
        // behind on bin 0 or anywhere else.
        EXPECT_TRUE(SolidCursorAt(b, kGridLeft + 3));
        EXPECT_FALSE(SolidCursorAt(b, kGridLeft + 2));
        EXPECT_GT(YellowIn(b, kGridLeft + 2), 60);
        for (int x = kGridLeft; x <= kGridRight; x++)
            if (x != kGridLeft + 2 && x != kGridLeft + 3) {
                ASSERT_EQ(YellowIn(b, x), 0) << "column " << x;
            }
        // The active-cursor frame: solid for cursor 1, dashed once cursor 2 is active.
        EXPECT_EQ(png_probe::Count(a, YELLOW, 490, 428, 622, 428), 133);
        int dashes = png_probe::Count(b, YELLOW, 490, 428, 622, 428);
        EXPECT_GT(dashes, 40);
        EXPECT_LT(dashes, 120);

        // The read-outs: bins 3 and 2 (29.3 and 19.5 Hz), their difference, and levels that are
        // those of the trace at the cursors' columns.
        std::string row = png_probe::TextAt(b, 51, 114, 64);
        SCOPED_TRACE(row);
        EXPECT_EQ(row.substr(0, 2), "  ");
        EXPECT_EQ(row.substr(2, 9), "0.029KHz/");
        EXPECT_EQ(row.substr(17, 2), "dB");
        EXPECT_EQ(row.substr(22, 9), "0.020KHz/");
        EXPECT_EQ(row.substr(37, 2), "dB");
        EXPECT_EQ(row.substr(45, 11), ": 0.010KHz/");
        EXPECT_EQ(row.substr(62, 2), "dB");
        double level1 = std::atof(row.substr(11, 6).c_str());
        double level2 = std::atof(row.substr(31, 6).c_str());
        double delta = std::atof(row.substr(56, 6).c_str());
        EXPECT_NEAR(delta, level2 - level1, 0.051); // cursor 2 minus cursor 1
        EXPECT_EQ(b.At(kGridLeft + 3, TraceRowOf(level1)), BLACK) << level1;
        EXPECT_EQ(b.At(kGridLeft + 2, TraceRowOf(level2)), BLACK) << level2;
        // 10 mV peak is 20 mV p-p, 6.0 dB below the 0 dB reference of 40 mV p-p; on a bin's
        // centre Hanning reads 0.8 dB above the middle of its ripple.
        if (c.bin == 3) {
            EXPECT_NEAR(level1, -6.0 + 0.8, 0.3);
        }
    }
}

TEST_F(AnalyserTest, StopTakesTheRecordOnItsWayAndThenRequestsNoMore) {
    // Paced at 19200 baud a record takes more than half a second, so one is always on its way.
    Start("", "wait 120\nscreenshot s0.png\nkey F1\nscreenshot s1.png\nwait 30\n"
              "screenshot s2.png\nwait 40\nscreenshot s3.png\n" +
                  std::string(kExit));
    ASSERT_TRUE(WaitFor("s1.png")) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int at_stop = DataRequests();
    ASSERT_TRUE(WaitFor("s3.png")) << Output();
    int later = DataRequests();
    ExpectNormalEnd(ExitCode());
    EXPECT_GE(at_stop, 6); // the resynchronisation's five and the main loop's
    EXPECT_EQ(later, at_stop);
    EXPECT_EQ(DataRequests(), at_stop);

    Picture s0 = Shot("s0.png"), s1 = Shot("s1.png"), s2 = Shot("s2.png"), s3 = Shot("s3.png");
    // Button 1 shows the start picture once stopped.
    EXPECT_GT(png_probe::Differences(s0, s1, 9, 440, 72, 471), 0);
    EXPECT_EQ(png_probe::Differences(s1, s3, 9, 440, 72, 471), 0);
    // The record on its way when F1 was pressed is drawn after it; then the trace stands.
    EXPECT_GT(png_probe::Differences(s1, s2, kGridLeft, kGridTop, kGridRight, kGridBottom), 0);
    EXPECT_EQ(png_probe::Differences(s2, s3, kGridLeft, kGridTop, kGridRight, kGridBottom), 0);
}

TEST_F(AnalyserTest, ALostLinkShowsTheFatalErrorAndEndsNormally) {
    // A record held back past the reply time-out, and an instrument that stops answering.
    for (const char* fault : {"stall:8", "die:8"}) {
        SCOPED_TRACE(fault);
        fs::remove(dir / "ORVANTE.CFG");
        fs::remove(dir / "box.png");
        int rc = Run(std::string("--sim-unpaced --sim-fault ") + fault,
                     "wait 200\nscreenshot box.png\nkey Esc\n");
        ExpectNormalEnd(rc, 3);
        Picture box = Shot("box.png");
        EXPECT_TRUE(
            png_probe::FindText(box, "FATAL COMMUNICATION ERROR!", BLACK, 150, 240, 300, 270));
        EXPECT_TRUE(
            png_probe::FindText(box, "Press Esc to abort program.", BLACK, 150, 255, 300, 280));
        // Eight records answered, the ninth request never.
        EXPECT_EQ(DataRequests(), 9);
    }
}

TEST_F(AnalyserTest, EscThenNGoesOnAndEscThenLowerCaseYEnds) {
    // The question stays up for 100 ticks after q.png, far longer than the look at the log
    // 300 ms after it takes on a busy machine.
    Start("--sim-unpaced", "wait 60\nkey Esc\nwait 8\nscreenshot q.png\nwait 100\nkey N\nwait 20\n"
                           "screenshot r.png\n" +
                               std::string(kExit));
    ASSERT_TRUE(WaitFor("q.png")) << Output();
    int asking = DataRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(DataRequests(), asking); // the question holds the analysis
    ASSERT_TRUE(WaitFor("r.png")) << Output();
    EXPECT_GT(DataRequests(), asking + 5); // after N the records flow again
    ExpectNormalEnd(ExitCode());

    // The question box (352 x 80 around (307, 240)), and after N nothing of it left behind:
    // inside its rectangle only the trace, background, grid and cursor colours remain.
    Picture q = Shot("q.png"), r = Shot("r.png");
    EXPECT_TRUE(png_probe::FindText(q, "Do You really want to exit?", BLACK, 131, 245, 483, 260));
    EXPECT_TRUE(png_probe::FindText(q, "[Y] abort program, [N] return to analysis", BLACK, 131, 258,
                                    483, 275));
    EXPECT_GT(png_probe::Count(q, DARKGRAY, 131, 200, 483, 280), 0);
    int foreign = 0;
    for (int y = 200; y <= 280; y++)
        for (int x = 131; x <= 483; x++) {
            int c = r.At(x, y);
            foreign += c != BLACK && c != LIGHTGRAY && c != WHITE && c != YELLOW;
        }
    EXPECT_EQ(foreign, 0);
    EXPECT_FALSE(png_probe::FindText(r, "Do You", BLACK, 131, 240, 483, 275));
}

// The window backend on a real X server: the main screen as the X server shows it, compared
// block by block (the window magnifies by an integer factor) with the program's own screenshot.
TEST_F(AnalyserTest, TheWindowShowsTheMainScreenUnderXvfb) {
    if (!Have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    if (!Have("import")) GTEST_SKIP() << "import is not installed (Debian package imagemagick)";
    // The main screen stays up until the X server's picture of it is taken, however long that
    // takes; then SIGTERM ends the run through the normal end, as the exit question's Y would.
    std::ofstream(dir / "s.txt") << "wait 60\nscreenshot fb.png\n";
    // The X and GL libraries SDL loads keep allocations a leak check cannot name: the window
    // run goes without it. The time limit is there against a hang only.
    std::string command =
        "cd '" + dir.string() + "' && SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout " +
        std::to_string(program_run::kHangLimitSeconds) +
        " xvfb-run -a -s '-screen 0 1600x1200x24' sh -c './orvante --sim --sim-unpaced --sim-log "
        "sim.log --script s.txt >out.txt 2>&1 </dev/null & p=$!; "
        "until [ -e fb.png ] || ! kill -0 $p 2>/dev/null; do sleep 0.1; done; "
        "import -window root window.png; kill -TERM $p; wait $p; echo $? >rc.txt' >xvfb.txt 2>&1";
    std::system(command.c_str());
    ExpectNormalEnd(ExitCode());
    Picture fb = Shot("fb.png");
    Picture window;
    ASSERT_TRUE(png_probe::Read((dir / "window.png").string(), &window));
    ASSERT_EQ(window.width, 1600);
    ASSERT_EQ(window.height, 1200);

    // What does not change while the analyser runs: the banner panel and the button strip.
    // The window draws the pointer over the picture, never into the screenshot, so one
    // pointer-sized patch of them may differ.
    auto still = [](int, int y) { return y <= 63 || y >= 414; };
    // The window's place and factor: the largest factor that fits, then the offset at which a
    // sparse sample of the still parts agrees.
    int factor = 0, left = -1, top = -1;
    for (int s = 3; s >= 1 && factor == 0; s--) {
        if (640 * s > window.width || 480 * s > window.height) continue;
        for (int oy = 0; oy + 480 * s <= window.height && factor == 0; oy++)
            for (int ox = 0; ox + 640 * s <= window.width && factor == 0; ox++) {
                int misses = 0;
                for (int y = 0; y < 480 && misses <= 3; y += 7)
                    for (int x = 0; x < 640 && misses <= 3; x += 13)
                        if (still(x, y)) misses += window.At(ox + x * s, oy + y * s) != fb.At(x, y);
                if (misses <= 3) {
                    factor = s;
                    left = ox;
                    top = oy;
                }
            }
    }
    ASSERT_EQ(factor, 2) << "the main screen was not found in the capture";
    int differing = 0, x0 = 640, y0 = 480, x1 = -1, y1 = -1;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (still(x, y))
                for (int dy = 0; dy < factor; dy++)
                    for (int dx = 0; dx < factor; dx++)
                        if (window.At(left + x * factor + dx, top + y * factor + dy) !=
                            fb.At(x, y)) {
                            differing++;
                            x0 = std::min(x0, x);
                            y0 = std::min(y0, y);
                            x1 = std::max(x1, x);
                            y1 = std::max(y1, y);
                        }
    if (differing > 0) {
        EXPECT_LE(x1 - x0, 11) << differing << " pixels from (" << x0 << "," << y0 << ") to (" << x1
                               << "," << y1 << ")";
        EXPECT_LE(y1 - y0, 17) << differing << " pixels from (" << x0 << "," << y0 << ") to (" << x1
                               << "," << y1 << ")";
    }
    // Known points: the grey frame, the black outline of button 1, a live trace in the
    // graticule.
    EXPECT_EQ(window.At(left + 4 * factor, top + 240 * factor), LIGHTGRAY);
    EXPECT_EQ(window.At(left + 10 * factor, top + 441 * factor), BLACK);
    int trace = 0;
    for (int y = kGridTop; y <= kGridBottom; y++)
        for (int x = kGridLeft; x <= kGridRight; x += 4)
            trace += window.At(left + x * factor, top + y * factor) == BLACK;
    EXPECT_GT(trace, 50);
}

// An instrument as it may be found on a bench (CH1 off, single sequence, headers on): the
// set-up switches CH1 on and the acquisition to continuous before the first request, and the
// spectrum is live: the tone at its bin in two screens that differ in their noise.
TEST_F(AnalyserTest, AnInstrumentFoundWithCh1OffAndSingleSequenceGivesALiveSpectrum) {
    int rc = Run("--sim-unpaced --sim-as-found=ch1-off,single --sim-tone 1953.125 "
                 "--sim-noise 0.0003",
                 "wait 40\nscreenshot a.png\nwait 40\nscreenshot b.png\n" + std::string(kExit));
    ExpectNormalEnd(rc);
    std::vector<std::string> log = SimLog();
    auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("SEL:CH1 ON"), at("CURVE?"));
    EXPECT_LT(at("ACQ:STOPA RUNST"), at("ACQ:STATE RUN"));
    EXPECT_LT(at("ACQ:STATE RUN"), at("CURVE?"));
    for (const std::string& line : log)
        EXPECT_NE(line[0], '!') << line; // nothing refused
    Picture a = Shot("a.png");
    Picture b = Shot("b.png");
    EXPECT_EQ(PeakColumn(a), kGridLeft + 200);
    EXPECT_EQ(PeakColumn(b), kGridLeft + 200);
    int changed = 0; // in the graticule only: the header's clock may change too
    for (int y = kGridTop; y <= kGridBottom; y++)
        for (int x = kGridLeft; x <= kGridRight; x++)
            changed += a.At(x, y) != b.At(x, y);
    EXPECT_GT(changed, 20);
    EXPECT_GT(DataRequests(), 10);
}

// An instrument as a bench may leave it, each change alone and all together, and at each end
// of line its RS-232 menu offers: the analyser identifies it in either header state, sets it
// up (trigger AUTO, edge, CH1; CH1 DC at position 0), reads its blocks to their own end of
// line, and ends normally with the reset.
TEST_F(AnalyserTest, AnInstrumentAsABenchLeavesItRunsAndEndsWithTheReset) {
    const char* const starts[] = {
        "--sim-as-found=headers-off",
        "--sim-as-found=crlf",
        "--sim-as-found=trigger",
        "--sim-as-found=ch1-off",
        "--sim-as-found=position",
        "--sim-as-found=single",
        "--sim-as-found",
        "--sim-eol cr",
        "--sim-eol lfcr",
    };
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        std::filesystem::remove(dir / "ORVANTE.CFG");
        int rc = Run(std::string("--sim-unpaced --sim-tone 1953.125 ") + start,
                     "wait 30\nscreenshot a.png\n" + std::string(kExit));
        ExpectNormalEnd(rc);
        EXPECT_GT(DataRequests(), 10);
        for (const std::string& line : SimLog())
            EXPECT_NE(line[0], '!') << line; // nothing refused, no request unanswered
        EXPECT_EQ(PeakColumn(Shot("a.png")), kGridLeft + 200);
        EXPECT_EQ(Output().find("FATAL"), std::string::npos) << Output();
    }
}

// A block that is not the set-up's (here the whole 2500-point record, as after a lost DATa:STOP):
// the fatal error, with a console line that says what came.
TEST_F(AnalyserTest, AnOutOfStepBlockSaysWhatCameOnTheConsole) {
    int rc = Run("--sim-unpaced --sim-fault bad-header:8", "wait 100\n" + std::string(kExit));
    ExpectNormalEnd(rc, 3);
    EXPECT_NE(Output().find("orvante: FATAL COMMUNICATION ERROR: expected a block of 1024 "
                            "points beginning #41024, got \"#42500\": the instrument did not "
                            "take its set-up\n"),
              std::string::npos)
        << Output();
}

// A start that fails after the set-up (no screen for the window) still gives the instrument its
// reset; the next start, headless, runs.
TEST_F(AnalyserTest, AStartThatFailsAfterTheSetUpSendsTheReset) {
    environment = "SDL_VIDEODRIVER=no_such_driver";
    int rc = RunProgram("--sim --sim-unpaced --sim-log sim.log", std::nullopt);
    EXPECT_EQ(rc, 1) << Output();
    EXPECT_NE(Output().find("Graphics error: "), std::string::npos) << Output();
    std::vector<std::string> log = SimLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), kReset);
    EXPECT_NE(std::find(log.begin(), log.end(), "HEAD OFF"), log.end());
    environment.clear();
    ExpectNormalEnd(Run("--sim-unpaced", "wait 20\n" + std::string(kExit)));
}

// orvante --check against the instrument as a bench leaves it, a silent one and a device that
// is not there: what it found, and 0 only for a sound block. It writes no settings.
TEST_F(AnalyserTest, CheckReportsTheLinkAndEndsWithZeroOnlyForASoundBlock) {
    struct Case {
        const char* args;
        const char* environment;
        int rc;
        std::vector<std::string> lines;
    } cases[] = {
        {"--check --sim --sim-unpaced --sim-as-found --sim-log sim.log",
         "",
         0,
         {"Port: COM1 (/dev/pts/", "19200 baud, 8 data bits, no parity, 1 stop bit, RTS/CTS\n",
          "Identification: \"TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\\r\\n\"\n",
          "Model: TDS210 (driver file TDS210.DRV)\n", "Instrument's EOL: CRLF\n",
          "Block: #41024, 1024 points, ended CRLF: 1032 bytes ", "Check passed.\n"}},
        {"--check --sim --sim-unpaced --sim-fault silent",
         "",
         1,
         {"Can't find TekScope on com address 03F8.", "Check failed.\n"}},
        {"--check /2",
         "ORVANTE_COM2=/nonexistent/tty",
         1,
         {"Port: COM2 (/nonexistent/tty)", "Can't find UART at address 02F8",
          "/nonexistent/tty: No such file or directory\n", "Check failed.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        environment = c.environment;
        EXPECT_EQ(RunProgram(c.args, std::nullopt), c.rc) << Output();
        for (const std::string& line : c.lines)
            EXPECT_NE(Output().find(line), std::string::npos) << line << "\n" << Output();
        EXPECT_FALSE(fs::exists(dir / "ORVANTE.CFG"));
    }
    std::vector<std::string> log = SimLog(); // the sound one: set up, one record, the reset
    EXPECT_EQ(DataRequests(), 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), kReset);
}

// Every shipped model is identified from the manual's identification string and runs.
TEST_F(AnalyserTest, EveryShippedModelIsIdentified) {
    for (const char* model : {"210", "220", "224"}) {
        SCOPED_TRACE(model);
        int rc = Run(std::string("--sim-unpaced --sim-model ") + model,
                     "wait 10\n" + std::string(kExit));
        ExpectNormalEnd(rc);
        std::string want = std::string("DETECT SCOPE model: TDS") + model +
                           "....\nScanning file: TDS" + model + ".DRV\n";
        EXPECT_NE(Output().find(want), std::string::npos) << Output();
        EXPECT_EQ(Output().find("Not found!"), std::string::npos) << Output();
        fs::remove(dir / "ORVANTE.CFG");
    }
}

// The 80 V reference (10 V per division) is beyond the model at probe 1X: the simulated
// instrument takes its nearest range and logs it; at 10X it is a setting like any other.
TEST_F(AnalyserTest, AScaleTheModelDoesNotTakeIsLoggedByTheInstrument) {
    for (const char* probe : {"1", "10"}) {
        SCOPED_TRACE(probe);
        SetDefaultSettings(0x3F8);
        settings.ref_level_index = 10;
        dir.Enter();
        SaveSettings();
        dir.Leave();
        // At 1X the start's caution box says so; quit ends the run from it too.
        int rc = Run(std::string("--sim-unpaced --sim-probe ") + probe, "wait 10\nquit\n");
        EXPECT_EQ(rc, 0) << Output();
        std::vector<std::string> log = SimLog();
        auto scale = std::find(log.begin(), log.end(), "CH1:SCALE 1E1");
        ASSERT_NE(scale, log.end());
        std::string note = "! CH1:SCALE 1E1: TDS 210 takes 2.0E-3 to 5.0E0 V/div at probe 1X in "
                           "steps of 1-2-5; set to 5.0E0";
        if (std::string(probe) == "1") {
            ASSERT_NE(scale + 1, log.end());
            EXPECT_EQ(*(scale + 1), note);
        } else {
            EXPECT_EQ(std::find(log.begin(), log.end(), note), log.end());
            for (const std::string& line : log)
                EXPECT_NE(line[0], '!') << line;
        }
    }
}

// The start-up errors on this host, as the user reads them on the console.
TEST_F(AnalyserTest, StartUpErrorsNameTheDeviceTheAnswerAndTheMissingSim) {
    int rc = Run("--sim-unpaced --sim-fault silent", kExit);
    EXPECT_EQ(rc, 1);
    std::string out = Output();
    std::string hint_head = "\a\a\aNo answer on /dev/pts/";
    std::string hint_tail =
        " (COM1).\nConnect the instrument there with a null-modem cable that carries RTS and CTS "
        "and set\nits RS-232 port as above, or name the device it is on in ORVANTE_COM1,\n"
        "or start once with --port DEVICE (orvante --scan finds it).\n";
    EXPECT_NE(out.find("Can't find TekScope on com address 03F8.\n"), std::string::npos) << out;
    EXPECT_NE(out.find(hint_head), std::string::npos) << out;
    EXPECT_NE(out.find(hint_tail), std::string::npos) << out;

    rc = Run("--sim-unpaced --sim-fault bad-id", kExit);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(
        Output().find("ERROR(s):\n Error in file DRIVERS.LST\n\a\a\aThe instrument answered \"ID "
                      "NONAME/DSO 100,FV:v1.00\\n\":\nno Driver_Line of DRIVERS.LST "
                      "matches the beginning of it.\n"),
        std::string::npos)
        << Output();

    EXPECT_EQ(RunProgram("--headless --sim-tone 2000 /1", std::nullopt), 2);
    EXPECT_EQ(Output(), "orvante: --sim-tone is an option of the simulated instrument: add --sim "
                        "to use it, or leave it out to talk to a real instrument\nTry 'orvante "
                        "--help' for the options.\n");
    EXPECT_FALSE(fs::exists(dir / "ORVANTE.CFG")); // nothing was read or written
}

// In a window on a machine without sound (as under Xvfb here) the sound libraries' own
// complaints do not reach the console: nothing at all comes on standard error.
TEST_F(AnalyserTest, NoSoundLeavesTheConsoleQuiet) {
    if (!Have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    environment = "ASAN_OPTIONS=detect_leaks=0";
    errors_apart = true;
    ExpectNormalEnd(RunProgram("--sim --sim-unpaced --sim-log sim.log",
                               "wait 5\n" + std::string(kExit), "xvfb-run -a ./orvante"));
    EXPECT_EQ(test_dir::ReadText(dir / "err.txt"), "");
}

// Plots: each renders in hp2xx with no complaint.
void ExpectPlotsRender(const fs::path& doc, const fs::path& dir) {
    // Plots: hp2xx renders both orientations (dBµ is the first-run unit) with no complaint but
    // the notes on the zero-length segments where the pen is put down on the spot (the trace's
    // doubled first point, the µ drawing); the pictures are kept for looking at.
    const fs::path keep = fs::path(ORVANTE_BINARY_DIR) / "doc_pictures";
    fs::create_directories(keep);
    fs::copy_file(dir / "live.png", keep / "e2e_screen.png", fs::copy_options::overwrite_existing);
    fs::copy_file(doc / "FFT_0000.CSV", keep / "e2e_FFT_0000.CSV",
                  fs::copy_options::overwrite_existing);
    for (const char* plot : {"FFT_0000", "FFT_0001"}) {
        const std::string png = (keep / (std::string("e2e_") + plot + ".png")).string();
        std::string cmd = "cd '" + doc.string() + "' && hp2xx -m png -d 100 -f '" + png + "' " +
                          plot + ".PLT >hp2xx.log 2>&1 </dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << plot;
        std::stringstream in;
        in << std::ifstream(doc / "hp2xx.log").rdbuf();
        std::string log = in.str();
        const std::string zero = "Warning: Zero line segment length -- skipped\n";
        for (size_t at; (at = log.find(zero)) != std::string::npos;)
            log.erase(at, zero.size());
        EXPECT_NE(log.find("HPGL command(s) ignored: 0"), std::string::npos) << log;
        EXPECT_NE(log.find("Unexpected event(s):  0"), std::string::npos) << log;
        for (const char* bad : {"arning", "rror", "nknown", "llegal"})
            EXPECT_EQ(log.find(bad), std::string::npos) << plot << ": " << log;
        fs::remove(doc / "hp2xx.log");
    }
}

// The plot's cursors and read-outs are the screen's.
void ExpectPlotCursorsAsShown(const fs::path& doc, const Picture& live) {
    // The plot's cursor lines stand where the screen shows the cursors, and its read-outs are
    // the screen's.
    std::stringstream plot_text;
    plot_text << std::ifstream(doc / "FFT_0000.PLT", std::ios::binary).rdbuf();
    const std::string plot = plot_text.str();
    int c1 = -1, c2 = -1;
    const size_t cursors = plot.find("lt3,1;\npu");
    ASSERT_NE(cursors, std::string::npos);
    ASSERT_EQ(
        std::sscanf(plot.c_str() + cursors, "lt3,1;\npu%d,0;pd%*d,255;\nlt2,1;\npu%d,0;", &c1, &c2),
        2);
    EXPECT_EQ(c1, 28);
    EXPECT_EQ(c2, 12);
    EXPECT_TRUE(SolidCursorAt(live, kGridLeft + c1));
    EXPECT_GT(YellowIn(live, kGridLeft + c2), 60);
    EXPECT_FALSE(SolidCursorAt(live, kGridLeft + c2));
    const std::string readouts = png_probe::TextAt(live, 51, 114, 64);
    EXPECT_NE(plot.find("pu0,270;lb" + readouts.substr(0, 19) + "\x15\n"), std::string::npos)
        << readouts;
    EXPECT_NE(plot.find("pu160,270;lb" + readouts.substr(20, 19) + "\x15\n"), std::string::npos)
        << readouts;
    // The difference: the screen draws it after its own ':' at cell 45, the plot after ": ".
    EXPECT_NE(plot.find("pu358,270;lb: " + readouts.substr(46, 18) + "\x15\n"), std::string::npos)
        << readouts;
}

// Each PCX decodes to the screen's rows.
void ExpectImagesAsShown(const fs::path& doc, const Picture& live) {
    // Images: both decoders give exactly the kept rows of the screen, through the palette.
    struct Image {
        const char* name;
        std::vector<std::pair<int, int>> bands;
    } images[] = {
        {"FFT_0000.PCX", {{0, 2}, {63, 415}, {476, 479}}},
        {"FFT_0001.PCX", {{0, 415}, {476, 479}}},
        {"FFT_0002.PCX", {{0, 479}}},
    };
    for (const Image& image : images)
        for (const std::string& decode : {std::string("convert ") + image.name + " -depth 8 PPM:-",
                                          std::string("pcxtoppm ") + image.name}) {
            SCOPED_TRACE(decode);
            std::string cmd = "cd '" + doc.string() + "' && " + decode + " >x.ppm 2>x.err";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::stringstream in;
            in << std::ifstream(doc / "x.ppm", std::ios::binary).rdbuf();
            const std::string ppm = in.str();
            int w = 0, h = 0, max = 0, used = 0;
            ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used), 3);
            std::vector<int> rows;
            for (auto [first, last] : image.bands)
                for (int y = first; y <= last; y++)
                    rows.push_back(y);
            ASSERT_EQ(w, 640);
            ASSERT_EQ(h, static_cast<int>(rows.size()));
            ASSERT_EQ(ppm.size(), static_cast<size_t>(used + 1 + 3 * w * h));
            // The image's palette: 6-bit levels 0, 21, 42, 63 stand for 0, 87, 171, 255.
            const int level[4] = {0, 87, 171, 255};
            int wrong = 0;
            for (int r = 0; r < h; r++)
                for (int x = 0; x < w; x++) {
                    const int c = live.At(x, rows[r]);
                    const int e = (c & 8) ? 1 : 0;
                    const int want[3] = {level[2 * ((c >> 2) & 1) + e],
                                         c == 6 ? 87 : level[2 * ((c >> 1) & 1) + e],
                                         level[2 * (c & 1) + e]};
                    const unsigned char* got = reinterpret_cast<const unsigned char*>(ppm.data()) +
                                               used + 1 + 3 * (r * w + x);
                    wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
                }
            EXPECT_EQ(wrong, 0);
            fs::remove(doc / "x.ppm");
            fs::remove(doc / "x.err");
        }
}

// The CSV's levels are the trace.
void ExpectDataAsShown(const fs::path& dir, const Picture& live) {
    // The CSV, read by Python's csv module: 512 rows whose levels are the trace on the screen
    // (first-run scale: floor -100 dB, 10 dB per division), with the tone on its bin.
    std::ofstream(dir / "levels.py")
        << "import csv\n"
           "rows = list(csv.reader(open('DOC/FFT_0000.CSV')))\n"
           "data = [r for r in rows if r and not r[0].startswith('#')]\n"
           "assert data[0] == ['frequency_hz', 'level_db', "
           "'level_dBuV'], data[0]\n"
           "for r in data[1:513]: print(r[0], r[1], r[2])\n";
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && python3 levels.py >levels.txt").c_str()),
              0);
    std::ifstream levels(dir / "levels.txt");
    int k = 0, off_trace = 0, peak_bin = -1;
    double peak = -1e9;
    for (double hz, db, dbu; levels >> hz >> db >> dbu; k++) {
        EXPECT_NEAR(hz, k * 5000.0 / 512, 1e-6) << k;
        EXPECT_NEAR(dbu, db + 83.0, 0.06) << k; // the 0 dB reference is +83.0 dBµ
        const int tenths = static_cast<int>(std::lround((db + 100) * 10));
        const int y = 255 - (tenths * 2) / 10;
        if (y >= 0 && y <= 255 && live.At(kGridLeft + k, kGridTop + y) != BLACK) off_trace++;
        if (db > peak) peak = db, peak_bin = k;
    }
    EXPECT_EQ(k, 512);
    EXPECT_EQ(off_trace, 0);
    EXPECT_EQ(peak_bin, 200);
}

// The documents of one moment: with the acquisition stopped, each of the seven types saved in
// turn; every file read by programs no one here wrote and compared with the screen.
TEST_F(AnalyserTest, EveryDocumentTypeIsReadByOutsideToolsAsTheScreenShowedIt) {
    for (const char* tool : {"hp2xx", "convert", "pcxtoppm", "python3"})
        if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    // Cursor 1 to line 28 (steps of 1, 2 and 4 lines while held), cursor 2 to line 12.
    std::string script = "wait 60\n";
    for (int i = 0; i < 12; i++)
        script += "key Right\n";
    script += "wait 10\nkey Up\n";
    for (int i = 0; i < 8; i++)
        script += "key Right\n";
    script += "key F1\nwait 40\nscreenshot live.png\n";
    for (int type = 0; type < 7; type++) // TYPE, the type's number in the list, then SAVE
        script += "key F8\nkey Down\nkey Enter\nkey " + std::to_string(type + 1) +
                  "\nkey Enter\nwait 3\nscreenshot s" + std::to_string(type) + ".png\n";
    script += "key F8\nwait 3\nscreenshot menu.png\nkey Esc\nkey F1\nwait 40\n"
              "screenshot resumed.png\n" +
              std::string(kExit);
    EXPECT_EQ(Run("--sim-unpaced --sim-tone 1953.125", script), 0) << Output();
    EXPECT_EQ(SimLog().back(), kReset);
    EXPECT_EQ(Cfg().at(6), 6); // PNG full screen, kept in ORVANTE.CFG

    // Saving leaves the screen as it was, but for the note that names the file beside the
    // buttons; no document of the screen holds the note of the save before it (they are
    // compared with the live screen below).
    Picture live = Shot("live.png");
    const char* const saved[7] = {"FFT_0000.PLT", "FFT_0001.PLT", "FFT_0000.PCX", "FFT_0001.PCX",
                                  "FFT_0002.PCX", "FFT_0000.CSV", "FFT_0000.PNG"};
    for (int type = 0; type < 7; type++) {
        SCOPED_TRACE(saved[type]);
        Picture shot = Shot("s" + std::to_string(type) + ".png");
        EXPECT_EQ(png_probe::Differences(live, shot, 0, 0, 639, 479),
                  png_probe::Differences(live, shot, 56, 418, 404, 433));
        EXPECT_TRUE(png_probe::FindText(shot, std::string("Saved DOC/") + saved[type], BLACK, 56,
                                        418, 70, 433));
    }
    // A second PNG is offered the next number; after F1 the analysis goes on.
    Picture menu = Shot("menu.png");
    EXPECT_TRUE(png_probe::FindText(menu, "SAVE:FFT_0001.PNG", BLACK, 210, 170, 230, 185));
    EXPECT_GT(png_probe::Differences(live, Shot("resumed.png"), kGridLeft, kGridTop, kGridRight,
                                     kGridBottom),
              0);

    const fs::path doc = dir / "DOC";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(doc))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FFT_0000.CSV", "FFT_0000.PCX", "FFT_0000.PLT",
                                               "FFT_0000.PNG", "FFT_0001.PCX", "FFT_0001.PLT",
                                               "FFT_0002.PCX"}));

    ExpectPlotsRender(doc, dir);
    ExpectPlotCursorsAsShown(doc, live);
    ExpectImagesAsShown(doc, live);
    // The PNG is the screenshot.
    Picture png = Shot("DOC/FFT_0000.PNG");
    EXPECT_EQ(png.colour, live.colour);
    ExpectDataAsShown(dir, live);
}

// A plot that cannot be written ends in the error box; after Esc the analyser goes on.
TEST_F(AnalyserTest, DocumentErrorsEndInTheErrorBoxAndTheAnalysisGoesOn) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> arrange;
        const char* file;
        const char* why; // the box's second line
    } cases[] = {
        {"no header.hgl", [](const fs::path& d) { fs::remove(d / "header.hgl"); }, "FFT_0000.PLT",
         "Header.hgl is missing in the working directory. Press Esc to continue."},
        {"DOC is a file",
         [](const fs::path& d) {
             fs::remove_all(d / "DOC");
             std::ofstream(d / "DOC") << "not a directory";
         },
         "FFT_0000.PLT", "DOC is not a directory. Press Esc to continue."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "ORVANTE.CFG");
        for (const char* f : {"box.png", "after.png", "rc.txt"})
            fs::remove(dir / f);
        c.arrange(dir);
        Start("--sim-unpaced", "wait 40\nkey F8\nkey Enter\nwait 5\nscreenshot box.png\nwait 20\n"
                               "key Esc\nwait 40\nscreenshot after.png\n" +
                                   std::string(kExit));
        ASSERT_TRUE(WaitFor("box.png")) << Output();
        const int holding = DataRequests();
        ASSERT_TRUE(WaitFor("after.png")) << Output();
        EXPECT_GT(DataRequests(), holding + 5); // records flow again after Esc
        ExpectNormalEnd(ExitCode());
        Picture box = Shot("box.png");
        EXPECT_TRUE(png_probe::FindText(box, std::string("ERROR writing image file: DOC/") + c.file,
                                        BLACK, 100, 245, 320, 260));
        EXPECT_TRUE(png_probe::FindText(box, c.why, BLACK, 10, 258, 320, 275)) << c.why;
        EXPECT_FALSE(fs::is_directory(dir / "DOC") && fs::exists(dir / "DOC" / c.file));
        fs::remove_all(dir / "DOC");
        fs::create_directory(dir / "DOC");
        fs::copy_file(fs::path(ORVANTE_RUN_DIR) / "header.hgl", dir / "header.hgl",
                      fs::copy_options::overwrite_existing);
    }
}

// A save while the analyser runs: DOC is created for it, and the records flow on afterwards.
TEST_F(AnalyserTest, ASaveWhileRunningCreatesDocAndTheAcquisitionGoesOn) {
    fs::remove_all(dir / "DOC");
    Start("--sim-unpaced", "wait 40\nkey F8\nkey Enter\nwait 2\nscreenshot saved.png\nwait 40\n"
                           "screenshot later.png\n" +
                               std::string(kExit));
    ASSERT_TRUE(WaitFor("saved.png")) << Output();
    const int at_save = DataRequests();
    ASSERT_TRUE(WaitFor("later.png")) << Output();
    EXPECT_GT(DataRequests(), at_save + 5);
    ExpectNormalEnd(ExitCode());
    EXPECT_TRUE(fs::is_regular_file(dir / "DOC" / "FFT_0000.PLT")); // the first-run type
    EXPECT_GT(png_probe::Differences(Shot("saved.png"), Shot("later.png"), kGridLeft, kGridTop,
                                     kGridRight, kGridBottom),
              0);
}

} // namespace
