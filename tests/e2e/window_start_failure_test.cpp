// A start that cannot reach the instrument. Without a terminal (started from a desktop menu,
// the output going to a file) the window shows the report with the choices, under Xvfb driven
// by xdotool, and the simulated instrument's choice starts the analyser; headless, the report
// goes to the console and the run ends with exit code 1. The outer window test runs this test
// program again under xvfb-run with only the inner test selected.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/png_probe.h"
#include "common/program_run.h"
#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using png_probe::Picture;

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

int ShellValue(const std::string& text, const std::string& name) {
    size_t at = text.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 1);
}

const char* const kTitle = "THE INSTRUMENT COULD NOT BE STARTED";

struct StartFailure : program_run::ProgramTest {
    StartFailure() {
        environment =
            "ORVANTE_COM1=/nonexistent/tty SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0";
    }
};

TEST_F(StartFailure, HeadlessTheReportGoesToTheConsoleAndTheRunEndsWithOne) {
    EXPECT_EQ(RunProgram("--headless /1", std::nullopt), 1);
    const std::string out = Output();
    EXPECT_NE(out.find("Can't find UART at address 03F8"), std::string::npos) << out;
    EXPECT_NE(out.find("/nonexistent/tty: No such file or directory"), std::string::npos) << out;
    EXPECT_EQ(out.find("Starting again"), std::string::npos) << out;
}

TEST(WindowStartFailure, TheBoxAndItsChoicesUnderXvfb) {
    if (getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "already inside Xvfb";
    for (const char* tool : {"xvfb-run", "xdotool", "import"})
        if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    std::string cmd =
        std::string("ORVANTE_IN_XVFB=1 timeout 270 xvfb-run -a -s '-screen 0 1600x1200x24' '") +
        self + "' --gtest_filter='WindowStartFailureInner.*' 2>&1";
    const std::string out = Capture(cmd + "; echo rc=$?");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

struct WindowStartFailureInner : StartFailure {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0; // the window on the root window

    bool Running() const { return !fs::exists(dir / "rc.txt"); }
    std::string Tool(const std::string& args) {
        return Capture("xdotool " + args + " 2>/dev/null");
    }
    bool FindWindow() {
        while (Running()) {
            std::string found = Tool("search --name '^Orvante$'");
            if (!found.empty()) {
                id = found.substr(0, found.find('\n'));
                std::string g = Tool("getwindowgeometry --shell " + id);
                x = ShellValue(g, "X");
                y = ShellValue(g, "Y");
                w = ShellValue(g, "WIDTH");
                h = ShellValue(g, "HEIGHT");
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The window's picture as the program's 640 x 480 screen, from a capture of the root window
    // (kept as `name`); false when the capture cannot be read.
    bool Screen(const std::string& name, Picture* screen) {
        const fs::path shot = dir / name;
        std::system(("import -window root '" + shot.string() + "' 2>/dev/null").c_str());
        Picture root;
        if (!png_probe::Read(shot.string(), &root) || w < 640 || h < 480) return false;
        const int scale = std::min(w / 640, h / 480);
        const int left = x + (w - 640 * scale) / 2, top = y + (h - 480 * scale) / 2;
        screen->width = 640;
        screen->height = 480;
        screen->colour.assign(640 * 480, -1);
        for (int sy = 0; sy < 480; sy++)
            for (int sx = 0; sx < 640; sx++)
                screen->colour[sy * 640 + sx] = root.At(left + scale * sx, top + scale * sy);
        return true;
    }
    // The start-up reports on the console so far.
    int Reports() const {
        const std::string out = Output();
        int n = 0;
        for (size_t at = out.find("ERROR(s):"); at != std::string::npos;
             at = out.find("ERROR(s):", at + 1))
            n++;
        return n;
    }
    int LogLines() const {
        const std::string text = test_dir::ReadText(dir / "m.log");
        int n = 0;
        for (char c : text)
            n += c == '\n';
        return n;
    }
};

TEST_F(WindowStartFailureInner, TheSimulatedInstrumentsChoiceStartsTheAnalyser) {
    if (!getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "runs only under xvfb-run";
    // No script and no terminal: a start from the desktop menu, its output going to a file.
    StartProgram("/1 --log m.log", std::nullopt);
    ASSERT_TRUE(FindWindow());
    Picture screen;
    bool shown = false;
    while (Running() && !shown)
        shown = Screen("box.png", &screen) &&
                png_probe::FindText(screen, kTitle, 0, 0, 0, 639 - 8 * 35, 479 - 8);
    ASSERT_TRUE(shown) << Output();
    fs::copy_file(dir / "box.png", fs::path(ORVANTE_BINARY_DIR) / "window_start_failure.png",
                  fs::copy_options::overwrite_existing);
    // What failed and why, and the choices, in the box as on the console.
    for (const char* line :
         {"Can't find UART at address 03F8", "/nonexistent/tty: No such file or directory",
          "[T] try again, [S] start with the simulated instrument, [Q] quit"})
        EXPECT_TRUE(png_probe::FindText(screen, line, 0, 0, 0,
                                        639 - 8 * static_cast<int>(std::strlen(line)), 479 - 8))
            << line;
    EXPECT_NE(Output().find("Can't find UART at address 03F8"), std::string::npos) << Output();

    // Try again: the same failure, the box again.
    Tool("key --window " + id + " t");
    while (Running() && Reports() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Running()) << Output();
    EXPECT_NE(Output().find("Starting again.\n"), std::string::npos) << Output();

    // The simulated instrument: records come and are logged, and the box is gone.
    Tool("key --window " + id + " s");
    while (Running() && LogLines() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(LogLines(), 3) << Output();
    EXPECT_NE(Output().find("Simulated instrument on"), std::string::npos) << Output();
    ASSERT_TRUE(Screen("running.png", &screen));
    EXPECT_FALSE(png_probe::FindText(screen, kTitle, 0, 0, 0, 639 - 8 * 35, 479 - 8));
    fs::copy_file(dir / "running.png",
                  fs::path(ORVANTE_BINARY_DIR) / "window_start_failure_sim.png",
                  fs::copy_options::overwrite_existing);
    Signal(SIGTERM); // the normal end, as at a logout
    EXPECT_EQ(ExitCode(), 0) << Output();
}

} // namespace
