// The program's window as a desktop user has it, under Xvfb driven by xdotool: made 1280 x 960,
// the picture fills it at twice its size; a click on the graticule moves the cursor there. The
// outer test runs this test program again under xvfb-run with only the inner test selected.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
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

TEST(WindowDesktop, FilledAtAnySizeAndClickedUnderXvfb) {
    if (getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "already inside Xvfb";
    for (const char* tool : {"xvfb-run", "xdotool", "import"})
        if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    std::string cmd =
        std::string("ORVANTE_IN_XVFB=1 timeout 270 xvfb-run -a -s '-screen 0 1600x1200x24' '") +
        self + "' --gtest_filter='WindowDesktopInner.*' 2>&1";
    const std::string out = Capture(cmd + "; echo rc=$?");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

struct WindowDesktopInner : program_run::ProgramTest {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0; // the window on the root window

    WindowDesktopInner() {
        environment = "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0";
        limit_seconds = 240;
    }
    bool Running() const { return !fs::exists(dir / "rc.txt"); }
    std::string Tool(const std::string& args) {
        return Capture("xdotool " + args + " 2>/dev/null");
    }
    void Geometry() {
        std::string g = Tool("getwindowgeometry --shell " + id);
        x = ShellValue(g, "X");
        y = ShellValue(g, "Y");
        w = ShellValue(g, "WIDTH");
        h = ShellValue(g, "HEIGHT");
    }
    bool FindWindow() {
        while (Running()) {
            std::string found = Tool("search --name '^Orvante$'");
            if (!found.empty()) {
                id = found.substr(0, found.find('\n'));
                Geometry();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool Root(Picture* p) {
        const fs::path shot = dir / "root.png";
        std::system(("import -window root '" + shot.string() + "' 2>/dev/null").c_str());
        return png_probe::Read(shot.string(), p);
    }
    // Screen pixels of the picture that the window does not show at twice their size (the
    // clock's corner and the button strip, where the pointer may be, left out).
    int Mismatches(const Picture& root, const Picture& screen) {
        int n = 0;
        for (int sy = 0; sy < 400; sy++)
            for (int sx = 0; sx < 560; sx++)
                for (int k = 0; k < 4; k++)
                    n += root.At(x + 2 * sx + k % 2, y + 2 * sy + k / 2) != screen.At(sx, sy);
        return n;
    }
    double Cursor1Hz() {
        const std::string text = test_dir::ReadText(dir / "r.json");
        std::smatch m;
        std::string last;
        std::regex cursor(R"rx("cursor1":\{"hz":([0-9.e+-]+))rx");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), cursor);
             it != std::sregex_iterator(); ++it)
            last = (*it)[1].str();
        return last.empty() ? -1.0 : std::atof(last.c_str());
    }
};

TEST_F(WindowDesktopInner, TheWindowIsFilledAndAClickPlacesTheCursor) {
    if (!getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "runs only under xvfb-run";
    // Stopped, so the picture stands still; reports of the cursors until the end.
    std::string script = "wait 40\nkey F1\nwait 10\nscreenshot screen.png\n";
    for (int i = 0; i < 400; i++)
        script += "wait 5\nreport r.json\n";
    script += "quit\n";
    StartProgram("--sim --sim-unpaced", script);
    ASSERT_TRUE(FindWindow());
    ASSERT_TRUE(WaitFor("screen.png"));
    const Picture screen = Shot("screen.png");

    // A user's drag of the edge: 1280 x 960, without any margin.
    Tool("windowsize --sync " + id + " 1280 960");
    while (Running() && (w != 1280 || h != 960)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Geometry();
    }
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    Picture root;
    int mismatches = -1;
    while (Running() && mismatches != 0) {
        ASSERT_TRUE(Root(&root));
        mismatches = Mismatches(root, screen);
    }
    EXPECT_EQ(mismatches, 0);
    fs::copy_file(dir / "root.png", fs::path(ORVANTE_BINARY_DIR) / "window_1280x960.png",
                  fs::copy_options::overwrite_existing);

    // A click on the graticule's line 300 (screen column 351), twice the size in the window.
    Tool("mousemove --sync " + std::to_string(x + 2 * 351 + 1) + " " + std::to_string(y + 400) +
         " click 1");
    const double want = 300 * 5000.0 / 512;
    while (Running() && Cursor1Hz() != want)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_DOUBLE_EQ(Cursor1Hz(), want);
    Signal(SIGTERM); // the normal end, as at a logout
    EXPECT_EQ(ExitCode(), 0) << Output();
}

} // namespace
