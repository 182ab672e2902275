// The real program's ends and outside files: end signals end it through the normal end (the
// instrument's reset, the settings saved), a lost link ends it with its own exit code, and a
// FIFO or /dev/zero in place of any file it reads gives that file's error instead of a hang.
#include <gtest/gtest.h>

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

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const kReset = "ACQUIRE:STATE RUN;:HEADER ON"; // the driver file's Reset_On_Exit
const Bytes kDefaultsCom1 = {0xf8, 0x03, 0x00, 0x00, 0x0a, 0x00, 0x01, 0x00,
                             0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x05, 0x02, 0x00, 0xda, 0xd6, 0x00, 0x00};
constexpr int kExitLinkLost = 3; // documented in the README

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct EndAndFilesTest : ::testing::Test {
    fs::path dir;
    pid_t pid = -1;

    void SetUp() override {
        char tmpl[] = "/tmp/orvante_ends_XXXXXX";
        dir = mkdtemp(tmpl);
        for (const auto& e : fs::directory_iterator(ORVANTE_RUN_DIR))
            if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
        fs::create_directory(dir / "DOC");
        fs::remove(dir / "ORVANTE.CFG");
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }

    // Starts the program headless against the simulated instrument in the test directory, its
    // output in out.txt; the timer runs ten times faster than a PC's.
    void Start(const std::string& script, const std::vector<std::string>& extra = {}) {
        std::ofstream(dir / "s.txt") << script;
        std::vector<std::string> args = {"./orvante", "--headless", "--sim",    "--sim-unpaced",
                                         "--sim-log", "sim.log",    "--script", "s.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            setenv("ORVANTE_TICK_US", "5493", 1);
            execv("./orvante", argv.data());
            _exit(127);
        }
    }
    // The exit code once the program has ended, or -signal when a signal ended it.
    int Wait() {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1000;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    int Run(const std::string& script, const std::vector<std::string>& extra = {}) {
        Start(script, extra);
        return Wait();
    }
    // Waits until the program has written the file; false when it ended before.
    bool WaitForFile(const std::string& name) {
        while (!fs::exists(dir / name)) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // being written
        return true;
    }
    std::string Output() const {
        std::stringstream s;
        s << std::ifstream(dir / "out.txt").rdbuf();
        return s.str();
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(dir / "sim.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    Bytes Cfg() const {
        std::ifstream in(dir / "ORVANTE.CFG", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // What a normal end leaves: the reset sent last, the settings written, the closing banner.
    void ExpectNormalEnd(int rc, int expected_rc = 0) {
        EXPECT_EQ(rc, expected_rc) << Output();
        EXPECT_EQ(Cfg(), kDefaultsCom1) << Output();
        std::vector<std::string> log = Log();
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
        ASSERT_TRUE(WaitForFile("up.png")) << Output();
        kill(pid, c.sig);
        ExpectNormalEnd(Wait());
    }
}

TEST_F(EndAndFilesTest, ASignalEndsAWindowRunThroughTheNormalEndToo) {
    if (!Have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    std::ofstream(dir / "s.txt") << "wait 40\nscreenshot up.png\n";
    std::string command =
        "cd '" + dir.string() +
        "' && SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ORVANTE_TICK_US=5493 xvfb-run -a "
        "sh -c './orvante --sim --sim-unpaced --sim-log sim.log --script s.txt >out.txt 2>&1 "
        "</dev/null & p=$!; while [ ! -f up.png ] && kill -0 $p 2>/dev/null; do sleep 0.05; done; "
        "kill -TERM $p; wait $p; echo $? >rc.txt' >xvfb.txt 2>&1";
    std::system(command.c_str());
    int rc = -1;
    std::ifstream(dir / "rc.txt") >> rc;
    ExpectNormalEnd(rc);
}

TEST_F(EndAndFilesTest, ALostLinkEndsNormallyWithItsOwnExitCode) {
    int rc = Run("wait 100\nkey Esc\n", {"--sim-fault", "die:5"});
    ExpectNormalEnd(rc, kExitLinkLost);
    // A good run next to it still ends with 0.
    fs::remove(dir / "ORVANTE.CFG");
    ExpectNormalEnd(Run("wait 20\nkey Esc\nkey Y\n"));
}

TEST_F(EndAndFilesTest, AFifoOrDevZeroInPlaceOfAnInputFileGivesItsErrorNoHang) {
    struct Case {
        const char* file;
        int rc;
        const char* text; // in the output
        const char* script;
    } cases[] = {
        {"ORVANTE.CFG", 0, "File ORVANTE.CFG do not exist or corrupted.",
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

TEST_F(EndAndFilesTest, TheSaveErrorAtTheEndStaysAfterTheClosingBanner) {
    // A directory of that name: the settings cannot be written.
    fs::create_directory(dir / "ORVANTE.CFG");
    int rc = Run("wait 10\nkey Esc\nkey Y\n");
    EXPECT_EQ(rc, 0) << Output();
    std::string out = Output();
    size_t banner = out.rfind("ORVANTE  REV. 1.2");
    size_t error = out.rfind("ERROR:Can't write ORVANTE.CFG file.\n\a\a\a");
    ASSERT_NE(error, std::string::npos) << out;
    EXPECT_GT(error, banner) << out;
    EXPECT_EQ(out.substr(error), "ERROR:Can't write ORVANTE.CFG file.\n\a\a\a");
}

} // namespace
