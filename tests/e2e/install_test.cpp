// The installed program: cmake --install into a temporary prefix, started from an empty
// directory with a home of its own, as a new user starts it; and the command line's help,
// version and errors with their exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "common/png_probe.h"
#include "common/program_run.h"
#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using png_probe::PeakColumn;
using test_dir::ReadText;
using test_dir::WriteText;

struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

struct InstalledTest : ::testing::Test {
    test_dir::TempDir tmp{"orvante_install"};
    fs::path top = tmp.path; // everything of the test
    fs::path prefix;         // the installation
    fs::path start;          // the empty directory the program is started in
    fs::path user;           // the per-user working directory it should take

    void SetUp() override {
        prefix = top / "prefix";
        start = top / "start";
        user = top / "data" / "orvante";
        fs::create_directories(start);
        fs::create_directories(top / "home");
    }

    // Runs the program in the start directory with HOME and XDG_DATA_HOME inside the test.
    RunResult Start(const std::string& program, const std::string& args) {
        program_run::Launch launch = {start, top,
                                      "HOME='" + (top / "home").string() + "' XDG_DATA_HOME='" +
                                          (top / "data").string() + "'",
                                      program + " " + args, true};
        RunResult r;
        r.exit_code = program_run::Run(launch);
        r.out = ReadText(top / "out.txt");
        r.err = ReadText(top / "err.txt");
        return r;
    }
    // A measurement as a user scripts it: a screenshot of the running spectrum, then the exit.
    RunResult Measure(const std::string& program = "") {
        WriteText(start / "s.txt", "wait 60\nscreenshot shot.png\nkey Esc\nkey Y\n");
        fs::remove(start / "shot.png");
        return Start(program.empty() ? (prefix / "bin" / "orvante").string() : program,
                     "--headless --sim --sim-unpaced --sim-tone 1953.125 --script s.txt");
    }
    // cmake --install into the prefix; false (with what it said) when it fails.
    bool Install() {
        std::string install = std::string("'" ORVANTE_CMAKE_COMMAND
                                          "' --install '" ORVANTE_BINARY_DIR "' --prefix '") +
                              prefix.string() + "' >'" + (top / "install.txt").string() + "' 2>&1";
        bool ok = std::system(install.c_str()) == 0;
        if (!ok) ADD_FAILURE() << ReadText(top / "install.txt");
        return ok;
    }
    void ExpectLiveSpectrum(const RunResult& r) {
        png_probe::Picture shot;
        ASSERT_TRUE(png_probe::Read((start / "shot.png").string(), &shot)) << r.out << r.err;
        EXPECT_EQ(PeakColumn(shot), png_probe::GRID_LEFT + 200)
            << "the 1953.125 Hz tone is bin 200";
    }
};

TEST_F(InstalledTest, FirstStartSetsUpThePerUserDirectoryAndALaterOneKeepsTheUsersFiles) {
    ASSERT_TRUE(Install());
    for (const char* file :
         {"bin/orvante", "bin/tekscope-sim", "share/orvante/DRIVERS.LST",
          "share/orvante/TDS210.DRV", "share/orvante/LOGO.ZGR", "share/orvante/stop.zgr",
          "share/man/man1/orvante.1.gz", "share/man/man1/tekscope-sim.1.gz",
          "share/applications/orvante.desktop", "share/icons/hicolor/256x256/apps/orvante.png",
          "share/doc/orvante/README.md"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    EXPECT_EQ(ReadText(prefix / "bin" / "orvante"), ReadText(ORVANTE_RUN_DIR "/orvante"))
        << "the sealed executable is installed as it is";

    // First start: the per-user directory is made and set up, and the run works there.
    RunResult first = Measure();
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Working directory: " + user.string()), std::string::npos)
        << first.out;
    ExpectLiveSpectrum(first);
    EXPECT_TRUE(fs::is_directory(user / "DOC"));
    for (const auto& e : fs::directory_iterator(prefix / "share" / "orvante"))
        EXPECT_EQ(ReadText(user / e.path().filename()), ReadText(e.path())) << e.path();
    EXPECT_EQ(fs::file_size(user / "ORVANTE.CFG"), 24u);
    EXPECT_FALSE(fs::exists(start / "ORVANTE.CFG"));
    EXPECT_FALSE(fs::exists(start / "DOC"));

    // The user changes a file and removes another; a later install changes three of its files,
    // one of them the file the user changed.
    const std::string own_curve =
        "My own curve, measured at the bench.\n" +
        ReadText(user / "TDS210.NRM").substr(ReadText(user / "TDS210.NRM").find('\n') + 1);
    WriteText(user / "TDS210.NRM", own_curve);
    fs::remove(user / "warn.zgr");
    const fs::path share = prefix / "share" / "orvante";
    WriteText(share / "TDS210.NRM", "The installed curve of a later version.\n" + own_curve);
    WriteText(share / "DRIVERS.LST", ReadText(share / "DRIVERS.LST") + "A later version.\n");
    WriteText(share / "TDS224.DRV", ReadText(share / "TDS224.DRV") + "A later version.\n");
    const std::string cfg = ReadText(user / "ORVANTE.CFG");

    RunResult second = Measure();
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    ExpectLiveSpectrum(second);
    EXPECT_EQ(ReadText(user / "TDS210.NRM"), own_curve) << "the user's file stays";
    EXPECT_EQ(ReadText(user / "DRIVERS.LST"), ReadText(share / "DRIVERS.LST"))
        << "a file the user left alone follows the install";
    EXPECT_EQ(ReadText(user / "TDS224.DRV"), ReadText(share / "TDS224.DRV"));
    EXPECT_EQ(ReadText(user / "warn.zgr"), ReadText(share / "warn.zgr"))
        << "a removed file is back";
    EXPECT_EQ(ReadText(user / "ORVANTE.CFG"), cfg) << "the settings of the first run are read";
}

TEST_F(InstalledTest, TheBuildsProgramStartedElsewhereTakesItsFilesFromBesideItself) {
    // Not installed: the per-user directory is set up from the run directory the program is in,
    // with the data files only.
    RunResult r = Measure(ORVANTE_RUN_DIR "/orvante");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Working directory: " + user.string() + " ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("files copied from " ORVANTE_RUN_DIR ")"), std::string::npos) << r.out;
    ExpectLiveSpectrum(r);
    for (const char* file : {"DRIVERS.LST", "TDS210.DRV", "header.hgl", "stop.zgr"})
        EXPECT_EQ(ReadText(user / file), ReadText(fs::path(ORVANTE_RUN_DIR) / file)) << file;
    EXPECT_FALSE(fs::exists(user / "orvante"));
    EXPECT_FALSE(fs::exists(user / "tekscope-sim"));

    // Nothing to take the files from: the start says what to do before its report.
    fs::create_directories(top / "bare");
    fs::copy_file(ORVANTE_RUN_DIR "/orvante", top / "bare" / "orvante");
    fs::remove_all(user);
    RunResult bare = Start((top / "bare" / "orvante").string(), "--headless --sim");
    EXPECT_EQ(bare.exit_code, 1) << bare.out << bare.err;
    size_t hint = bare.out.find("No DRIVERS.LST here and no installed files to copy");
    EXPECT_NE(hint, std::string::npos) << bare.out;
    EXPECT_LT(hint, bare.out.find("Can't find file DRIVERS.LST")) << bare.out;
}

TEST_F(InstalledTest, HelpVersionAndUnknownOptionsEndAtOnceWithTheirExitCodes) {
    struct Case {
        const char* args;
        int exit_code;
        const char* out; // expected in the standard output
        const char* err; // expected in the standard error
    } cases[] = {
        {"--help", 0, "usage: orvante", ""},
        {"-h /2", 0, "usage: orvante", ""},
        {"--version", 0, "orvante 1.2.0\n", ""},
        {"/1 --version --bogus", 0, "orvante 1.2.0\n", ""},
        {"--bogus /2", 2, "", "orvante: unknown option --bogus\nTry 'orvante --help'"},
        {"--sim -x", 2, "", "orvante: unknown option -x\n"},
        {"--headless --script", 2, "", "option --script needs a value"},
        {"/3 --dir", 2, "", "option --dir needs a value"},
        {"--sim --sim-tones 5", 2, "", "unknown option --sim-tones"},
        // A wrong value for the simulator ends here too, even after a port switch.
        {"/2 --sim --sim-tone loud", 2, "", "orvante: --sim: bad value 'loud' for --sim-tone\n"},
        {"--sim --sim-model 999 /1", 2, "", "bad value '999' for --sim-model\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Start(ORVANTE_RUN_DIR "/orvante", c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Nothing is written: no settings, no working directory.
        EXPECT_TRUE(fs::is_empty(start));
        EXPECT_FALSE(fs::exists(top / "data"));
    }
    // The help names everything a user can give.
    RunResult help = Start(ORVANTE_RUN_DIR "/orvante", "--help");
    for (const char* word :
         {"/1 /2 /3 /4", "--sim ", "--sim-tone", "--sim-seed", "--sim-stall-ms", "--sim-fault",
          "--headless", "--script FILE", "--dir DIR", "ORVANTE_COM1..ORVANTE_COM4", "XDG_DATA_HOME",
          "--version", "ORVANTE_RENDERER", "4 normal end after the window's display", "F10"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    RunResult sim = Start(ORVANTE_RUN_DIR "/tekscope-sim", "--version");
    EXPECT_EQ(sim.exit_code, 0) << sim.err;
    EXPECT_EQ(sim.out, "tekscope-sim 1.2.0\n");
}

TEST_F(InstalledTest, TheSimulatorNamesTheAnalyserAsItCanBeStarted) {
    ASSERT_TRUE(Install());
    const std::string bin = (prefix / "bin").string();
    struct Case {
        std::string how; // the simulator as started
        std::string analyser;
    } cases[] = {
        {"env PATH='" + bin + "':\"$PATH\" tekscope-sim", " orvante /1\n"}, // installed
        {"'" + bin + "/tekscope-sim'", " " + bin + "/orvante /1\n"},        // by its path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // It serves until a signal: the time limit ends it once it has said how to go on.
        program_run::Launch launch = {start, top, "", c.how, true, 1};
        program_run::Run(launch);
        const std::string out = ReadText(top / "out.txt");
        EXPECT_NE(out.find("run the analyser with: ORVANTE_COM1=/dev/"), std::string::npos) << out;
        EXPECT_NE(out.find(c.analyser), std::string::npos) << out;
    }
}

TEST_F(InstalledTest, TheReadmesScriptedMeasurementRunsAsWritten) {
    // The shell block of the README's section on scripted measurements, run as a user pastes it
    // into a shell, with the installed program on the PATH.
    const std::string readme = ReadText(ORVANTE_SOURCE_DIR "/README.md");
    size_t section = readme.find("## Scripted measurements with --headless");
    ASSERT_NE(section, std::string::npos);
    size_t begin = readme.find("```sh\n", section);
    ASSERT_NE(begin, std::string::npos);
    begin += 6;
    size_t end = readme.find("```", begin);
    ASSERT_NE(end, std::string::npos);
    const std::string block = readme.substr(begin, end - begin);
    ASSERT_NE(block.find("orvante --headless"), std::string::npos) << block;
    WriteText(top / "example.sh", block);
    ASSERT_TRUE(Install());

    RunResult r = Start("env PATH='" + (prefix / "bin").string() + "':\"$PATH\" bash",
                        "-e '" + (top / "example.sh").string() + "'");
    ASSERT_EQ(r.exit_code, 0) << block << r.out << r.err;
    png_probe::Picture shot;
    ASSERT_TRUE(png_probe::Read((start / "spectrum.png").string(), &shot)) << r.out << r.err;
    EXPECT_EQ(PeakColumn(shot), png_probe::GRID_LEFT + 102)
        << "the simulator's 1 kHz tone, bin 102 of 5 kHz";
    EXPECT_TRUE(fs::exists(user / "ORVANTE.CFG"));
    EXPECT_EQ(ReadText(user / "DOC" / "FFT_0000.CSV").rfind("# Orvante spectrum data\n", 0), 0u)
        << "the spectrum saved as data in the working directory";
}

} // namespace
