// The window backend on a real X server: Xvfb, started through xvfb-run. The outer test runs
// this test program again under xvfb-run with only the inner test selected; the inner test opens
// the window, draws, checks what the window shows, feeds it events and closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "ui/graphics.h"

namespace {

bool HaveXvfbRun() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(WindowXvfb, OpensDrawsAndClosesUnderXvfb) {
    if (getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "already inside Xvfb";
    if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    // A screen large enough for a scale factor of 2.
    // The X and GL libraries that SDL loads and unloads at run time keep allocations of their
    // own that a leak check cannot even name, so the window run has none; the headless runs of
    // the same code keep theirs.
    std::string cmd =
        std::string("ORVANTE_IN_XVFB=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
                    "timeout 120 xvfb-run -a -s '-screen 0 1600x1200x24' '") +
        self + "' --gtest_filter='WindowXvfbInner.*' 2>&1";
    int status = 0;
    std::string out = RunCommand(cmd, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(WindowXvfbInner, WindowShowsTheFramebufferAndThePointer) {
    if (!getenv("ORVANTE_IN_XVFB")) GTEST_SKIP() << "runs only under xvfb-run";
    DisplaySelect(DISPLAY_WINDOW);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk) << DisplayError();
    ASSERT_TRUE(DisplayIsOpen());
    EXPECT_TRUE(DisplayWindowPointerHidden());

    setfillstyle(SOLID_FILL, RED);
    bar(0, 0, 99, 99);
    DisplaySetBorder(LIGHTGRAY);
    int l = 0, t = 0, pw = 0, ph = 0;
    ASSERT_TRUE(DisplayWindowPlacement(&l, &t, &pw, &ph));
    const int s = pw / 640;
    EXPECT_EQ(s, 2);
    EXPECT_EQ(pw, 640 * s);
    EXPECT_EQ(ph, 480 * s);
    EXPECT_GT(l, 0);
    EXPECT_GT(t, 0);
    EXPECT_EQ(DisplayWindowPixel(l + 50 * s, t + 50 * s), 0xAA0000);
    EXPECT_EQ(DisplayWindowPixel(l + 99 * s + 1, t), 0xAA0000); // a whole 2 x 2 block
    EXPECT_EQ(DisplayWindowPixel(l + 100 * s, t), 0x000000);
    EXPECT_EQ(DisplayWindowPixel(l - 1, t - 1), 0xAAAAAA); // the margin in the border colour

    // The pointer is drawn over the picture, never into the framebuffer.
    pointer.present = true;
    PointerReset();
    PointerShow();
    PointerMoveTo(20, 20);
    EXPECT_EQ(DisplayWindowPixel(l + 20 * s, t + 20 * s), 0x000000); // outline at the tip
    EXPECT_EQ(DisplayWindowPixel(l + 21 * s, t + 25 * s), 0xFFFFFF); // white inside
    EXPECT_EQ(framebuffer.pixel[25][21], RED);
    PointerHide();
    EXPECT_EQ(DisplayWindowPixel(l + 21 * s, t + 25 * s), 0xAA0000);

    // Events from the window system reach the pointer model and the keyboard buffer, once the
    // system's pointer has been brought to where the program put the drawn one.
    PointerShow();
    KeyFlush();
    for (int i = 0; i < 5000 && !DisplayWindowPointerSettled(); i++)
        Idle();
    ASSERT_TRUE(DisplayWindowPointerSettled());
    ASSERT_EQ(DisplayWindowPushMotion(l + 50 * s, t + 60 * s), 0);
    ASSERT_EQ(DisplayWindowPushButton(0, true, l + 51 * s, t + 61 * s), 0);
    ASSERT_EQ(DisplayWindowPushButton(0, false, l + 52 * s, t + 62 * s), 0);
    ASSERT_EQ(DisplayWindowPushKey("F1", false), 0);
    ASSERT_EQ(DisplayWindowPushKey("A", true), 0);
    DisplayPump();
    EXPECT_EQ(pointer.presses[0], 1);
    EXPECT_EQ(pointer.press_x[0], 51);
    EXPECT_EQ(pointer.press_y[0], 61);
    EXPECT_EQ(pointer.releases[0], 1);
    EXPECT_EQ(pointer.release_x[0], 52); // (the X server may move the pointer after these)
    EXPECT_EQ(pointer.release_y[0], 62);
    EXPECT_EQ(KeyRead(), KEY_F1);
    EXPECT_EQ(KeyRead(), 0x1E41);

    // Confined to the button strip, the drawn pointer waits at its edge while the system's one
    // goes on beyond it, shown there; over the strip the system's pointer is hidden again.
    PointerSetLimits(0, 415, 639, 479); // moves the drawn pointer: the system's one follows once
    for (int i = 0; i < 5000 && !DisplayWindowPointerSettled(); i++)
        Idle();
    ASSERT_TRUE(DisplayWindowPointerSettled());
    struct Step {
        int x, y;             // the system's pointer, in screen pixels (-1: the margin)
        int drawn_x, drawn_y; // where the drawn one is then
        bool hidden;          // the system's one is hidden
    } steps[] = {
        {60, 450, 60, 450, true},   {60, 300, 60, 415, false}, {200, 100, 200, 415, false},
        {200, 430, 200, 430, true}, {-1, 440, 0, 440, false},  {5, 440, 5, 440, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.x) + "," + std::to_string(st.y));
        ASSERT_EQ(DisplayWindowPushMotion(l + st.x * s, t + st.y * s), 0);
        DisplayPump();
        EXPECT_EQ(pointer.x, st.drawn_x);
        EXPECT_EQ(pointer.y, st.drawn_y);
        EXPECT_EQ(DisplayWindowPointerHidden(), st.hidden);
        EXPECT_TRUE(DisplayWindowPointerSettled()); // nothing brings the system's one back
    }
    PointerSetLimits(0, 0, 639, 479);

    // Idle presents a changed framebuffer.
    putpixel(300, 300, WHITE);
    EXPECT_TRUE(framebuffer.dirty);
    for (int i = 0; i < 40 && framebuffer.dirty; i++)
        Idle();
    EXPECT_FALSE(framebuffer.dirty);

    // Any window size: the picture fills it with its aspect kept. At 1280 x 960 every pixel is
    // a 2 x 2 block; at 1000 x 750 the pixels repeat 1 or 2 times, the nearest to each.
    struct Size {
        int w, h;
    } sizes[] = {{1280, 960}, {1000, 750}, {1312, 992}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        ASSERT_EQ(DisplayWindowResize(z.w, z.h), 0);
        int expect_l = 0, expect_t = 0, expect_w = 0, expect_h = 0;
        DisplayPictureRect(z.w, z.h, &expect_l, &expect_t, &expect_w, &expect_h);
        // The X server's answer to the new size comes as an event.
        for (int i = 0; i < 500; i++) {
            DisplayPump();
            ASSERT_TRUE(DisplayWindowPlacement(&l, &t, &pw, &ph));
            if (pw == expect_w && ph == expect_h) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(l, expect_l);
        EXPECT_EQ(t, expect_t);
        EXPECT_EQ(pw, expect_w);
        EXPECT_EQ(ph, expect_h);
        // The red square's last column and row, and the black beyond them, where the output
        // pixel's nearest screen pixel says.
        for (int o = 0; o < pw; o++) {
            const int x = int(int64_t(o) * 640 / pw);
            const long want = x <= 99 ? 0xAA0000 : 0x000000;
            if (x < 98 || x > 101) continue;
            EXPECT_EQ(DisplayWindowPixel(l + o, t), want) << "output column " << o;
        }
        for (int o = 0; o < ph; o++) {
            const int y = int(int64_t(o) * 480 / ph);
            if (y < 98 || y > 101) continue;
            EXPECT_EQ(DisplayWindowPixel(l, t + o), y <= 99 ? 0xAA0000 : 0x000000)
                << "output row " << o;
        }
        if (l > 0) {
            EXPECT_EQ(DisplayWindowPixel(l - 1, t), 0xAAAAAA); // the margin
        }
    }

    // Closing the window is the Esc key.
    EXPECT_FALSE(DisplayQuitRequested());
    ASSERT_EQ(DisplayWindowPushClose(), 0);
    DisplayPump();
    EXPECT_TRUE(DisplayQuitRequested());
    EXPECT_EQ(KeyRead(), KEY_ESC);

    closegraph();
    EXPECT_FALSE(DisplayIsOpen());
    pointer.present = false;
}

} // namespace
