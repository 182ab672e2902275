// The real program's ends and outside files: end signals end it through the normal end (the
// instrument's reset, the settings saved), a lost link ends it with its own exit code, and a
// FIFO or /dev/zero in place of any file it reads gives that file's error instead of a hang.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/settings_file.h"
#include "app/startup.h"
#include "common/golden_cfg.h"
#include "common/program_run.h"
#include "ui/graphics.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const kReset = "ACQ:STATE RUN;:HEAD ON;VERB ON"; // the driver file's Reset_On_Exit
constexpr int kExitLinkLost = 3;                             // documented in the README
constexpr int kExitDisplayLost = 4;                          // likewise

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct EndAndFilesTest : program_run::ProgramTest {
    // The timer runs twice as fast as a PC's: the instrument's replies still have the receive
    // time-out of 10 ticks to come in on a loaded machine.
    EndAndFilesTest() { environment = "ORVANTE_TICK_US=27462"; }

    // Starts the program headless against the simulated instrument in the test directory.
    void Start(const std::string& script, const std::vector<std::string>& extra = {}) {
        StartProgram(Args(extra), script);
    }
    int Run(const std::string& script, const std::vector<std::string>& extra = {}) {
        return RunProgram(Args(extra), script);
    }
    static std::string Args(const std::vector<std::string>& extra) {
        std::string args = "--headless --sim --sim-unpaced --sim-log sim.log";
        for (const std::string& a : extra)
            args += " " + a;
        return args;
    }
    // Runs the program in a window on an X server of the test's own (a free display, found with
    // -displayfd) with the script until it has taken up.png; then the shell commands `then` run,
    // with the program's process number in $p and the server's in $x, and the program is given a
    // minute at most to end. Its exit code.
    int RunOnOwnServer(const std::string& script, const std::string& then) {
        for (const char* f : {"ORVANTE.CFG", "up.png", "rc.txt"})
            fs::remove(dir / f);
        std::ofstream(dir / "s.txt") << script;
        std::string command =
            "cd '" + dir.string() +
            "' && { : >display.txt; Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp "
            "3>display.txt >xvfb.txt 2>&1 & x=$!; while [ \"$(wc -l <display.txt)\" -lt 1 ] && "
            "kill -0 $x 2>/dev/null; do sleep 0.05; done; DISPLAY=:$(head -n 1 display.txt) "
            "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ORVANTE_TICK_US=27462 exec "
            "./orvante --sim --sim-unpaced --sim-log sim.log --script s.txt >out.txt 2>&1 "
            "</dev/null & p=$!; while [ ! -f up.png ] && kill -0 $p 2>/dev/null; do sleep 0.05; "
            "done; " +
            then +
            "; for i in $(seq 1200); do kill -0 $p 2>/dev/null || break; sleep 0.05; done; kill "
            "-KILL $p 2>/dev/null; wait $p; echo $? >rc.txt; kill $x 2>/dev/null; wait $x; }";
        std::system(command.c_str());
        int rc = -1;
        std::ifstream(dir / "rc.txt") >> rc;
        return rc;
    }
    // What a normal end leaves: the reset sent last, the settings written, the closing banner.
    void ExpectNormalEnd(int rc, int expected_rc = 0) {
        EXPECT_EQ(rc, expected_rc) << Output();
        EXPECT_EQ(Cfg(), golden_cfg::kDefaultsCom1) << Output();
        std::vector<std::string> log = SimLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), kReset);
        std::string out = Output();
        size_t banner = out.find("ORVANTE  REV. 1.2");
        ASSERT_NE(banner, std::string::npos) << out;
        EXPECT_NE(out.find("ORVANTE  REV. 1.2", banner + 1), std::string::npos) << out;
    }
};

TEST_F(EndAndFilesTest, EndSignalsEndTheRunThroughTheNormalEnd) {
    struct Case {
        const char* what;
        int sig;
        const char* script; // what is on the screen when the signal comes
    } cases[] = {
        {"SIGTERM in the main loop", SIGTERM, "wait 40\nscreenshot up.png\n"},
        {"SIGINT in the main loop", SIGINT, "wait 40\nscreenshot up.png\n"},
        {"SIGHUP in the main loop", SIGHUP, "wait 40\nscreenshot up.png\n"},
        {"SIGTERM at the exit question", SIGTERM, "wait 40\nkey Esc\nwait 10\nscreenshot up.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "ORVANTE.CFG");
        fs::remove(dir / "up.png");
        Start(c.script);
        ASSERT_TRUE(WaitFor("up.png")) << Output();
        Signal(c.sig);
        ExpectNormalEnd(ExitCode());
    }
}

TEST_F(EndAndFilesTest, QuitEndsTheRunThroughTheNormalEndFromWhereverItIs) {
    // The settings the run starts with: the defaults, or a dBm unit, whose terminator reminder
    // is up at the start until Esc.
    SetDefaultSettings(0x3F8);
    settings.ref_unit = 600;
    uint8_t dbm[SETTINGS_FILE_SIZE];
    EncodeSettings(settings, dbm);
    const Bytes with_dbm(dbm, dbm + SETTINGS_FILE_SIZE);
    struct Case {
        const char* what;
        const Bytes* cfg;
        const char* script; // its screenshot shows where the program is when quit comes
        const char* shown;  // a text of that screen, in black
    } cases[] = {
        {"main screen", &golden_cfg::kDefaultsCom1, "wait 20\nscreenshot at.png\nquit\n", nullptr},
        {"an open menu", &golden_cfg::kDefaultsCom1,
         "wait 20\nkey F5\nwait 5\nscreenshot at.png\nquit\n", "SETUP MENU"},
        {"the start-up reminder", &with_dbm, "wait 20\nscreenshot at.png\nquit\n",
         "The selected unit require an adequate 600ohm terminator at scope input!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_dir::WriteBytes(dir / "ORVANTE.CFG", *c.cfg);
        int rc = Run(c.script);
        EXPECT_EQ(rc, 0) << Output();
        EXPECT_EQ(Cfg(), *c.cfg);
        std::vector<std::string> log = SimLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), kReset);
        if (c.shown) {
            EXPECT_TRUE(png_probe::FindText(Shot("at.png"), c.shown, BLACK, 0, 100, 640, 400));
        }
        fs::remove(dir / "at.png");
    }
}

TEST_F(EndAndFilesTest, TheStartUpReportsAreInAnOutputFileWhileTheProgramRuns) {
    Start("wait 20\nscreenshot up.png\n");
    ASSERT_TRUE(WaitFor("up.png")) << Output();
    std::string out = Output(); // still running: nothing has made it flush at an end
    EXPECT_FALSE(fs::exists(dir / "rc.txt"));
    for (const char* report : {"Working directory: ", "Simulated instrument on ",
                               "DETECT SCOPE model: TDS210....", "Done."})
        EXPECT_NE(out.find(report), std::string::npos) << report << "\n" << out;
    Signal(SIGTERM);
    ExpectNormalEnd(ExitCode());
}

// An end signal while a silent instrument is being identified ends the start then, and says so,
// rather than waiting for the identification to give up and blaming the instrument.
TEST_F(EndAndFilesTest, ASignalDuringTheIdentificationEndsTheStartAndSaysSo) {
    Start("", {"--sim-fault", "silent"});
    // The identification has begun once the instrument was asked who it is.
    for (;;) {
        const std::vector<std::string> log = SimLog();
        if (std::find_if(log.begin(), log.end(), [](const std::string& l) {
                return l.find("ID?") != std::string::npos;
            }) != log.end())
            break;
        ASSERT_FALSE(fs::exists(dir / "rc.txt")) << Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Signal(SIGTERM);
    EXPECT_EQ(ExitCode(), 1) << Output();
    const std::string out = Output();
    EXPECT_NE(out.find("The start was ended by a signal before the instrument had answered."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Can't find TekScope"), std::string::npos) << out;
}

TEST_F(EndAndFilesTest, TheConsoleSaysWhatASaveWroteOrWhyItCouldNot) {
    struct Case {
        const char* what;
        void (*arrange)(const fs::path& dir);
        const char* said;
    } cases[] = {
        {"a plot saved", [](const fs::path&) {}, "Saved DOC/FFT_0000.PLT\n"},
        {"no header.hgl", [](const fs::path& d) { fs::remove(d / "header.hgl"); },
         "Could not write DOC/FFT_0000.PLT: header.hgl is missing in the working directory\n"},
        {"DOC not a directory",
         [](const fs::path& d) {
             fs::remove_all(d / "DOC");
             test_dir::WriteText(d / "DOC", "a file");
         },
         "Could not write DOC/FFT_0000.PLT: DOC is not a directory\n"},
    };
    const std::string header = test_dir::ReadText(dir / "header.hgl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "DOC");
        fs::create_directory(dir / "DOC");
        test_dir::WriteText(dir / "header.hgl", header);
        c.arrange(dir.path);
        EXPECT_EQ(Run("wait 20\nkey F8\nkey Enter\nwait 10\nquit\n"), 0) << Output();
        EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
    }
    fs::remove(dir / "DOC");
}

TEST_F(EndAndFilesTest, ASignalEndsAWindowRunThroughTheNormalEndToo) {
    if (!Have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    std::ofstream(dir / "s.txt") << "wait 40\nscreenshot up.png\n";
    std::string command =
        "cd '" + dir.string() +
        "' && SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ORVANTE_TICK_US=27462 xvfb-run -a "
        "sh -c './orvante --sim --sim-unpaced --sim-log sim.log --script s.txt >out.txt 2>&1 "
        "</dev/null & p=$!; while [ ! -f up.png ] && kill -0 $p 2>/dev/null; do sleep 0.05; done; "
        "kill -TERM $p; wait $p; echo $? >rc.txt' >xvfb.txt 2>&1";
    std::system(command.c_str());
    ExpectNormalEnd(ExitCode());
}

// The X server going away under a window run (the session dropped, the user logged out) ends
// the program through the normal end, with the exit code of a lost display, instead of Xlib
// ending it inside the event pump with nothing sent and nothing saved.
TEST_F(EndAndFilesTest, ALostDisplayEndsAWindowRunNormallyWithItsOwnExitCode) {
    if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    struct Case {
        const char* what;
        const char* script; // what is on the screen when the server goes
    } cases[] = {
        {"in the main loop", "wait 40\nscreenshot up.png\n"},
        {"at the exit question", "wait 40\nkey Esc\nwait 10\nscreenshot up.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server is killed once the window shows the screen.
        const int rc = RunOnOwnServer(c.script, "kill $x");
        ExpectNormalEnd(rc, kExitDisplayLost);
        EXPECT_NE(Output().find("The window's display went away"), std::string::npos) << Output();
    }
}

// A logout: SIGTERM to the program and to its X server at once, the server first by a few
// milliseconds, or the program first. However the two fall, the end asks nothing of the
// server that may be going and ends through the normal end (bench/logouts.sh runs many).
TEST_F(EndAndFilesTest, ALogoutEndsAWindowRunNormallyWhicheverGoesFirst) {
    if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    struct Case {
        const char* what;
        const char* kills;
    } cases[] = {
        {"together", "kill -TERM $p $x"},
        {"the server first", "kill -TERM $x; sleep 0.005; kill -TERM $p"},
        {"the program first", "kill -TERM $p; sleep 0.005; kill -TERM $x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int rc = RunOnOwnServer("wait 40\nscreenshot up.png\n", c.kills);
        // A server whose going is seen before the signal makes it the end of a lost display.
        EXPECT_TRUE(rc == 0 || rc == kExitDisplayLost) << rc;
        ExpectNormalEnd(rc, rc == kExitDisplayLost ? kExitDisplayLost : 0);
    }
}

TEST_F(EndAndFilesTest, ALostLinkEndsNormallyWithItsOwnExitCode) {
    int rc = Run("wait 100\nkey Esc\n", {"--sim-fault", "die:5"});
    ExpectNormalEnd(rc, kExitLinkLost);
    // A good run next to it still ends with 0.
    fs::remove(dir / "ORVANTE.CFG");
    ExpectNormalEnd(Run("wait 20\nkey Esc\nkey Y\n"));
    // Settings that could not be saved say so over the lost link's code.
    fs::remove(dir / "ORVANTE.CFG");
    fs::create_directory(dir / "ORVANTE.CFG");
    EXPECT_EQ(Run("wait 100\nkey Esc\n", {"--sim-fault", "die:5"}), EXIT_SETTINGS_NOT_SAVED)
        << Output();
}

TEST_F(EndAndFilesTest, AWorkingDirectoryThatCannotBeWrittenIsSaidAtTheStart) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    ASSERT_EQ(chmod(dir.path.c_str(), 0500), 0);
    const int rc = Run("wait 20\nkey Esc\nkey Y\n");
    chmod(dir.path.c_str(), 0700);
    const std::string out = Output();
    const size_t said = out.find("The working directory cannot be written");
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_LT(said, out.find("DETECT SCOPE")) << out; // before the instrument is asked
    EXPECT_EQ(rc, EXIT_SETTINGS_NOT_SAVED) << out;
    // A directory that can be written says nothing of the kind.
    ExpectNormalEnd(Run("wait 20\nkey Esc\nkey Y\n"));
    EXPECT_EQ(Output().find("cannot be written"), std::string::npos) << Output();
}

TEST_F(EndAndFilesTest, AFifoOrDevZeroInPlaceOfAnInputFileGivesItsErrorNoHang) {
    struct Case {
        const char* file;
        int rc;
        const char* text; // in the output
        const char* script;
    } cases[] = {
        // Neither read nor replaced: the end says the settings were not saved.
        {"ORVANTE.CFG", EXIT_SETTINGS_NOT_SAVED, "File ORVANTE.CFG do not exist or corrupted.",
         "wait 10\nkey Esc\nkey Y\n"},
        {"DRIVERS.LST", 1, "Can't find file DRIVERS.LST", ""},
        {"TDS210.DRV", 1, "Can't find file TDS210.DRV", ""},
        // The missing normalisation box, closed by the first Esc.
        {"TDS210.NRM", 0, "", "wait 10\nkey Esc\nwait 10\nkey Esc\nkey Y\n"},
        // A picture and an icon are left out; the run goes on.
        {"stop.zgr", 0, "", "wait 10\nkey Esc\nkey Y\n"},
        {"select.zgr", 0, "", "wait 10\nkey Esc\nkey Y\n"},
    };
    for (const char* kind : {"FIFO", "/dev/zero"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " as " + kind);
            fs::path saved = dir / (std::string(c.file) + ".saved");
            if (fs::exists(dir / c.file)) fs::rename(dir / c.file, saved);
            if (std::string(kind) == "FIFO")
                ASSERT_EQ(mkfifo((dir / c.file).c_str(), 0644), 0);
            else
                fs::create_symlink("/dev/zero", dir / c.file);
            EXPECT_EQ(Run(c.script), c.rc) << Output();
            EXPECT_NE(Output().find(c.text), std::string::npos) << Output();
            fs::remove(dir / c.file);
            if (fs::exists(saved)) fs::rename(saved, dir / c.file);
            fs::remove(dir / "ORVANTE.CFG");
        }
    }
}

TEST_F(EndAndFilesTest, TheSaveErrorAtTheEndStaysAfterTheClosingBannerWithItsOwnExitCode) {
    // A directory of that name: the settings cannot be written.
    fs::create_directory(dir / "ORVANTE.CFG");
    int rc = Run("wait 10\nkey Esc\nkey Y\n");
    EXPECT_EQ(rc, EXIT_SETTINGS_NOT_SAVED) << Output();
    std::string out = Output();
    size_t banner = out.rfind("ORVANTE  REV. 1.2");
    size_t error = out.rfind("ERROR:Can't write ORVANTE.CFG file.\n\a\a\a");
    ASSERT_NE(error, std::string::npos) << out;
    EXPECT_GT(error, banner) << out;
    EXPECT_EQ(out.substr(error), "ERROR:Can't write ORVANTE.CFG file.\n\a\a\a");
}

// A working directory others may write (no sticky bit): ORVANTE.CFG planted there as a link to
// a file of the user's is neither read nor written through; the start says why, and the save
// puts a file of its own in the link's place. What killed runs left of earlier saves is gone.
TEST_F(EndAndFilesTest, APlantedSettingsLinkInASharedDirectoryIsNotFollowed) {
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "the user's own file";
    fs::create_symlink(victim, dir / "ORVANTE.CFG");
    for (const char* left : {"ORVANTE.CFG.a1B2c3", "ORVANTE.CFG.zzzzzz",
                             ".orvante-installed.Q9w8e7", "DOC/FFT_0000.PLT.a1B2c3"})
        std::ofstream(dir / left) << "left by a killed run";
    std::ofstream(dir / "ORVANTE.CFG.keep") << "not the program's";
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    const int rc = Run("wait 20\nkey Esc\nkey Y\n");
    chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(rc, 0) << Output();
    EXPECT_NE(Output().find("The working directory is not yours alone (others may write it): "
                            "ORVANTE.CFG and DOC are used there only as their own, never through "
                            "a link."),
              std::string::npos)
        << Output();
    EXPECT_NE(Output().find(golden_cfg::kWarning), std::string::npos) << Output(); // not read
    EXPECT_EQ(test_dir::ReadText(victim), "the user's own file");
    EXPECT_FALSE(fs::is_symlink(dir / "ORVANTE.CFG"));
    EXPECT_EQ(Cfg(), golden_cfg::kDefaultsCom1);
    for (const char* left : {"ORVANTE.CFG.a1B2c3", "ORVANTE.CFG.zzzzzz",
                             ".orvante-installed.Q9w8e7", "DOC/FFT_0000.PLT.a1B2c3"})
        EXPECT_FALSE(fs::exists(dir / left)) << left;
    EXPECT_TRUE(fs::exists(dir / "ORVANTE.CFG.keep"));

    // In the user's own directory the link is the user's choice and is followed as before.
    fs::remove(dir / "ORVANTE.CFG");
    fs::create_symlink(victim, dir / "ORVANTE.CFG");
    EXPECT_EQ(Run("wait 20\nkey Esc\nkey Y\n"), 0) << Output();
    EXPECT_EQ(Output().find("not yours alone"), std::string::npos) << Output();
    EXPECT_TRUE(fs::is_symlink(dir / "ORVANTE.CFG"));
    EXPECT_EQ(test_dir::ReadBytes(victim), golden_cfg::kDefaultsCom1);
}

// DOC planted as a link in a working directory others may write: no document is written where
// it points, and the start's clean-up removes nothing there; the save says it could not write.
TEST_F(EndAndFilesTest, APlantedDocLinkInASharedDirectoryIsNotFollowed) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "FFT_0000.PLT.a1B2c3") << "someone's file named like a temporary";
    fs::remove_all(dir / "DOC");
    fs::create_directory_symlink(elsewhere, dir / "DOC");
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    const int rc = Run("records 2\nkey F8\nkey Down\nkey Enter\nkey 6\nkey Enter\nkey Esc\n"
                       "key n\nrecords 1\nquit\n");
    chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(rc, 0) << Output();
    EXPECT_TRUE(fs::exists(elsewhere / "FFT_0000.PLT.a1B2c3"));
    EXPECT_FALSE(fs::exists(elsewhere / "FFT_0000.CSV"));
    EXPECT_NE(Output().find("Could not write DOC/FFT_0000.CSV"), std::string::npos) << Output();

    // In the user's own directory the link is the user's choice: documents go through it.
    EXPECT_EQ(Run("records 2\nkey F8\nkey Down\nkey Enter\nkey 6\nkey Enter\nrecords 1\nquit\n"), 0)
        << Output();
    EXPECT_TRUE(fs::exists(elsewhere / "FFT_0000.CSV")) << Output();
}

} // namespace
