// The drawn pointer and the system's pointer in a real window: the program under Xvfb, the
// pointer moved by xdotool as a hand would, the window read back from the X server. The outer
// test runs this test program again under xvfb-run with only the inner test selected.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../common/png_probe.h"
#include "../common/program_run.h"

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

// A value of xdotool's --shell output ("X=12").
int ShellValue(const std::string& text, const std::string& name) {
    size_t at = text.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 1);
}

TEST(WindowPointer, DrawnPointerMovesWithTheRealOneUnderXvfb) {
    if (getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "already inside Xvfb";
    if (!Have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    if (!Have("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    if (!Have("import")) GTEST_SKIP() << "import is not installed (Debian package imagemagick)";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    // A screen large enough for a scale factor of 2.
    std::string cmd =
        std::string("ORVANTE_IN_XVFB=1 timeout 200 xvfb-run -a -s '-screen 0 1600x1200x24' '") +
        self + "' --gtest_filter='WindowPointerInner.*' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The pointer's arrow as the window draws it ('X' black outline, 'o' white fill).
const char* const kArrow[] = {
    "X          ", "XX         ", "XoX        ", "XooX       ", "XoooX      ", "XooooX     ",
    "XoooooX    ", "XooooooX   ", "XoooooooX  ", "XooooooooX ", "XoooooXXXXX", "XooXooX    ",
    "XoX XooX   ", "XX  XooX   ", "X    XooX  ", "     XooX  ", "      XX   ",
};

struct Window {
    std::string id;
    int x = 0, y = 0;      // on the root window
    int scale = 0;         // screen pixels to window pixels
    int left = 0, top = 0; // the picture inside the window
};

struct WindowPointerInner : program_run::ProgramTest {
    Window win;

    WindowPointerInner() {
        environment = "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0";
        limit_seconds = 150;
    }

    std::string Tool(const std::string& args) {
        return Capture("xdotool " + args + " 2>/dev/null");
    }

    // Waits (a bounded while) until the program's window is there and takes its place.
    bool FindWindow() {
        for (int i = 0; i < 300; i++) {
            std::string id = Tool("search --name '^Orvante$'");
            if (!id.empty()) {
                win.id = id.substr(0, id.find('\n'));
                std::string g = Tool("getwindowgeometry --shell " + win.id);
                int w = ShellValue(g, "WIDTH"), h = ShellValue(g, "HEIGHT");
                win.x = ShellValue(g, "X");
                win.y = ShellValue(g, "Y");
                win.scale = w / (640 + 16);
                win.left = (w - 640 * win.scale) / 2;
                win.top = (h - 480 * win.scale) / 2;
                return win.scale > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Where the window shows the drawn pointer's tip, in screen pixels; false when it shows
    // none.
    bool DrawnPointer(int* px, int* py) {
        fs::path shot = dir / "root.png";
        std::system(("import -window root '" + shot.string() + "' 2>/dev/null").c_str());
        Picture p;
        if (!png_probe::Read(shot.string(), &p)) return false;
        auto at = [&](int x, int y) {
            return p.At(win.x + win.left + x * win.scale, win.y + win.top + y * win.scale);
        };
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                if (at(x, y) != 0 || at(x + 1, y + 2) != 15) continue;
                bool match = true;
                for (int r = 0; r < 17 && match; r++)
                    for (int c = 0; c < 11 && match; c++) {
                        char k = kArrow[r][c];
                        if (k == 'X') match = at(x + c, y + r) == 0;
                        if (k == 'o') match = at(x + c, y + r) == 15;
                    }
                if (match) {
                    *px = x;
                    *py = y;
                    return true;
                }
            }
        return false;
    }

    // Waits (a bounded while) for the drawn pointer to show at (x, y).
    bool DrawnPointerAt(int x, int y, int* seen_x, int* seen_y) {
        *seen_x = *seen_y = -1;
        for (int i = 0; i < 60; i++) {
            if (DrawnPointer(seen_x, seen_y) && *seen_x == x && *seen_y == y) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The screen pixel under the system's pointer.
    void RealPointer(int* x, int* y) {
        std::string m = Tool("getmouselocation --shell");
        *x = (ShellValue(m, "X") - win.x - win.left) / win.scale;
        *y = (ShellValue(m, "Y") - win.y - win.top) / win.scale;
    }

    void ExpectBothAt(int x, int y, const char* what) {
        SCOPED_TRACE(what);
        int sx, sy;
        EXPECT_TRUE(DrawnPointerAt(x, y, &sx, &sy)) << "drawn at " << sx << "," << sy;
        int rx, ry;
        RealPointer(&rx, &ry);
        EXPECT_EQ(rx, x);
        EXPECT_EQ(ry, y);
    }

    // Moves the system's pointer by (dx, dy) screen pixels.
    void Move(int dx, int dy) {
        Tool("mousemove_relative -- " + std::to_string(dx * win.scale) + " " +
             std::to_string(dy * win.scale));
    }
};

TEST_F(WindowPointerInner, MovesWithTheMouseAfterConfinementAndAfterABoxPlacedIt) {
    if (!getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "runs only under xvfb-run";
    StartProgram("--sim --sim-unpaced", std::nullopt);
    ASSERT_TRUE(FindWindow());
    Tool("windowfocus --sync " + win.id);

    // The main screen confines the pointer to the button strip (0, 415)-(639, 479) and puts
    // it at (53, 438): the system's pointer is taken there too.
    ExpectBothAt(53, 438, "main screen");
    Move(10, -5);
    ExpectBothAt(63, 433, "first move");
    // Beyond the strip the drawn pointer stays at its edge, and so does the system's: the
    // way back starts at once, by the amount the hand moves.
    Move(0, -100);
    ExpectBothAt(63, 415, "against the strip's top");
    Move(0, 8);
    ExpectBothAt(63, 423, "back down");
    Move(-300, 0);
    ExpectBothAt(0, 423, "against the left end");
    Move(7, 0);
    ExpectBothAt(7, 423, "back right");

    // The exit question confines the pointer to its box and places it inside: the next motion
    // starts from there.
    Tool("key Escape");
    int bx = -1, by = -1;
    for (int i = 0; i < 60; i++) {
        if (DrawnPointer(&bx, &by) && (bx != 7 || by != 423)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(bx == 7 && by == 423) << "the box did not place the pointer";
    ExpectBothAt(bx, by, "placed by the box");
    Move(5, 3);
    ExpectBothAt(bx + 5, by + 3, "moved in the box");

    // N closes the box, which puts the pointer back where it was.
    Tool("key n");
    ExpectBothAt(7, 423, "back after the box");

    // Esc, and Y once the question is up (its box has placed the pointer), end the program.
    Tool("key Escape");
    int qx = 7, qy = 423;
    for (int i = 0; i < 60 && qx == 7 && qy == 423; i++)
        if (!DrawnPointer(&qx, &qy)) qx = 7, qy = 423;
    Tool("key y");
    int rc = ExitCode();
    EXPECT_EQ(rc, 0) << Output();
}

} // namespace
