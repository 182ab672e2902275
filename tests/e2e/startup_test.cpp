// The real program, sealed, in a directory of its own: port switches, the settings file, the
// banner, the integrity test and the exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "common/golden_cfg.h"
#include "common/program_run.h"

namespace {

namespace fs = std::filesystem;
using golden_cfg::kDefaultsCom1;
using golden_cfg::kTriggerMinus50;
using golden_cfg::kWarning;
using test_dir::Bytes;
using test_dir::ReadBytes;
using test_dir::WriteBytes;

// Host options every run gets: headless, against the simulated instrument at full speed.
const char* const kHostOptions = "--headless --sim --sim-unpaced";
// The user's way out: Esc, then Y at the exit question.
const char* const kExit = "key Esc\nkey Y\n";

struct RunResult {
    int exit_code;
    std::string output; // standard output and standard error
};

struct StartupTest : program_run::ProgramTest {
    // Runs `program` (in the test directory) with the host options, a script and the switches.
    RunResult Run(const std::string& switches, const std::string& script = kExit,
                  const std::string& program = "./orvante",
                  const std::string& host = kHostOptions) {
        RunResult r;
        r.exit_code = RunProgram(host + " " + switches, script, program);
        r.output = Output();
        return r;
    }
};

TEST_F(StartupTest, PortSwitchesWriteTheDefaultsWithTheLastPort) {
    RunResult r = Run("/2 /1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(Cfg(), kDefaultsCom1);
    EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
    // The banner, at the start and as the last thing at the end; plain text into a file.
    size_t first = r.output.find("ORVANTE  REV. 1.2");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ORVANTE  REV. 1.2", first + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);

    // /4 over a file with other settings: they are lost, the port is COM4.
    WriteBytes(dir / "ORVANTE.CFG", kTriggerMinus50);
    r = Run("/4");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    Bytes cfg = Cfg();
    ASSERT_EQ(cfg.size(), 24u);
    EXPECT_EQ(cfg[0], 0xE8);
    EXPECT_EQ(cfg[1], 0x02);
    EXPECT_EQ(cfg[7], 0x00);
}

TEST_F(StartupTest, OtherArgumentsReadTheFileAndTheEndWritesItBack) {
    WriteBytes(dir / "ORVANTE.CFG", kTriggerMinus50);
    RunResult r = Run("/5 /x -1 COM2");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
    EXPECT_EQ(Cfg(), kTriggerMinus50);
    // Each is named on the console, so a wrong switch does not go unseen.
    for (const char* word : {"/5", "/x", "-1", "COM2"})
        EXPECT_NE(r.output.find(std::string("Ignored ") + word +
                                ": the port switches are /1 to /4; the port saved in "
                                "ORVANTE.CFG is used.\n"),
                  std::string::npos)
            << word << "\n"
            << r.output;
    r = Run("/2 COM1");
    EXPECT_NE(r.output.find("Ignored COM1: the port switches are /1 to /4.\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Ignored /2"), std::string::npos) << r.output;
}

TEST_F(StartupTest, MissingShortOrChangedFilesWarnAndUseTheDefaults) {
    Bytes changed = kTriggerMinus50;
    changed[4] = 0x05; // 5 dB per division, check value left as it was
    struct Case {
        const char* what;
        bool present;
        Bytes bytes;
    } cases[] = {
        {"missing", false, {}},
        {"23 bytes", true, Bytes(kTriggerMinus50.begin(), kTriggerMinus50.end() - 1)},
        {"one byte changed", true, changed},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "ORVANTE.CFG");
        if (c.present) WriteBytes(dir / "ORVANTE.CFG", c.bytes);
        RunResult r = Run("");
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(kWarning), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(Cfg(), kDefaultsCom1) << c.what; // the defaults with COM1, written at the end
    }
}

TEST_F(StartupTest, ReadOnlySettingsFileIsReportedAndTheRunGoesOn) {
    WriteBytes(dir / "ORVANTE.CFG", kTriggerMinus50);
    fs::permissions(dir / "ORVANTE.CFG",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunResult r = Run("/3");
    EXPECT_EQ(r.exit_code, EXIT_SETTINGS_NOT_SAVED) << r.output;
    EXPECT_NE(r.output.find("ERROR:Can't write ORVANTE.CFG file.\n\a\a\a"), std::string::npos)
        << r.output;
    EXPECT_EQ(Cfg(), kTriggerMinus50);
}

TEST_F(StartupTest, NoDisplayIsAGraphicsErrorAndTheSettingsAreNotWritten) {
    // A window run where the video system cannot start, and one with no screen at all (where
    // SDL would fall back to its offscreen driver, which shows nothing).
    for (const char* env :
         {"SDL_VIDEODRIVER=no_such_driver", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"}) {
        environment = env;
        WriteBytes(dir / "ORVANTE.CFG", kTriggerMinus50);
        fs::last_write_time(dir / "ORVANTE.CFG",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        auto written = fs::last_write_time(dir / "ORVANTE.CFG");
        RunResult r = Run("", "", "./orvante", "--sim --sim-unpaced");
        EXPECT_EQ(r.exit_code, 1) << env << "\n" << r.output;
        EXPECT_NE(r.output.find("Graphics error: "), std::string::npos) << env << "\n" << r.output;
        EXPECT_NE(r.output.find("No window: "), std::string::npos) << env << "\n" << r.output;
        EXPECT_NE(r.output.find("Start with --headless to run without one.\n"), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("XDG_RUNTIME_DIR"), std::string::npos) << env << "\n" << r.output;
        EXPECT_EQ(fs::last_write_time(dir / "ORVANTE.CFG"), written) << env;
    }
}

TEST_F(StartupTest, AnAlteredOrUnsealedProgramStopsWithAWarning) {
    // One character of a text the program holds is changed: the file is altered, but nothing
    // the program runs before its test is broken by it.
    Bytes program = ReadBytes(dir / "orvante");
    const std::string text = "Spectrum analyser for";
    auto at = std::search(program.begin(), program.end(), text.begin(), text.end());
    ASSERT_NE(at, program.end());
    at[0] = 's';
    WriteBytes(dir / "altered", program);
    fs::permissions(dir / "altered", fs::perms::owner_all);
    for (std::string exe : {std::string("./altered"), std::string(ORVANTE_BINARY_DIR "/orvante")}) {
        RunResult r = Run("/1", kExit, exe);
        EXPECT_EQ(r.exit_code, 1) << exe << "\n" << r.output;
        EXPECT_NE(r.output.find("integrity test"), std::string::npos) << exe << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir / "ORVANTE.CFG")) << exe;
    }
}

} // namespace
