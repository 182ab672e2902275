// Shared set-up of the toolkit tests: a headless screen, a pointer, manual ticks, and a script of
// input events handed to the modal loops through the idle hook, one event once the program has
// taken the previous one.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/host.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/speaker.h"
#include "platform/ticks.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button.h"
#include "ui/button_poller.h"
#include "ui/event_code.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/progress_box.h"
#include "ui/tone.h"

#include <png.h>

#include "common/temp_dir.h"

namespace toolkit_test {

using Screen = std::vector<uint8_t>;

inline Screen Snapshot() {
    const uint8_t* p = &framebuffer.pixel[0][0];
    return Screen(p, p + FB_WIDTH * FB_HEIGHT);
}

inline int Px(int x, int y) {
    return framebuffer.pixel[y][x];
}

// Pixels that differ from the snapshot outside the rectangle (both corners included).
inline int ChangedOutside(const Screen& before, int left, int top, int right, int bottom) {
    int changed = 0;
    for (int y = 0; y < FB_HEIGHT; ++y)
        for (int x = 0; x < FB_WIDTH; ++x) {
            if (x >= left && x <= right && y >= top && y <= bottom) continue;
            if (before[y * FB_WIDTH + x] != framebuffer.pixel[y][x]) ++changed;
        }
    return changed;
}

inline int ChangedPixels(const Screen& before) {
    return ChangedOutside(before, 1, 1, 0, 0);
}

// A busy pattern, so that a box that restores the wrong pixels shows it.
inline void PaintPattern() {
    for (int y = 0; y < FB_HEIGHT; ++y)
        for (int x = 0; x < FB_WIDTH; ++x)
            framebuffer.pixel[y][x] = static_cast<uint8_t>((x * 7 + y * 13 + (x ^ y)) & 15);
}

// True when `text` is drawn in `colour` in the 8 x 8 font with its top-left corner within the
// given ranges: every set bit of the glyphs in that colour, every clear bit not.
inline bool TextAt(const char* text, int colour, int x_lo, int x_hi, int y_lo, int y_hi) {
    const int n = static_cast<int>(std::strlen(text));
    for (int y0 = y_lo; y0 <= y_hi; ++y0)
        for (int x0 = x_lo; x0 <= x_hi; ++x0) {
            if (x0 < 0 || y0 < 0 || x0 + 8 * n > FB_WIDTH || y0 + 8 > FB_HEIGHT) continue;
            bool match = true;
            for (int c = 0; c < n && match; ++c) {
                const uint8_t* glyph = font8x8[static_cast<uint8_t>(text[c])];
                for (int r = 0; r < 8 && match; ++r)
                    for (int b = 0; b < 8 && match; ++b) {
                        bool set = glyph[r] & (0x80 >> b);
                        bool lit = framebuffer.pixel[y0 + r][x0 + 8 * c + b] == colour;
                        if (set != lit) match = false;
                    }
            }
            if (match) return true;
        }
    return false;
}

// The text centred horizontally on cx with its top near `top`.
inline bool CentredTextAt(const char* text, int colour, int cx, int top) {
    const int w = 8 * static_cast<int>(std::strlen(text));
    return TextAt(text, colour, cx - w / 2 - 2, cx - w / 2 + 2, top - 2, top + 2);
}

// The tones of the log with this frequency.
inline int TonesOf(int hz) {
    int n = 0;
    for (int i = 0; i < ToneLogCount(); ++i)
        if (ToneLogEntry(i).hz == hz) ++n;
    return n;
}

// One input event for a modal loop.
struct Step {
    enum Kind { KEY, PRESS, RELEASE, CALL, IDLE, UNTIL } kind;
    uint16_t word = 0;
    int x = 0, y = 0;
    std::function<void()> call;
    int idles = 0;
    std::function<bool()> ready;
};

inline Step Key(uint16_t word) {
    return Step{Step::KEY, word, 0, 0, {}, 0, {}};
}
inline Step Char(char c) {
    return Key(KeyWordForChar(c));
}
inline Step Press(int x, int y) {
    return Step{Step::PRESS, 0, x, y, {}, 0, {}};
}
inline Step Release(int x, int y) {
    return Step{Step::RELEASE, 0, x, y, {}, 0, {}};
}
inline Step Call(std::function<void()> fn) {
    return Step{Step::CALL, 0, 0, 0, std::move(fn), 0, {}};
}
inline Step Idles(int n) {
    return Step{Step::IDLE, 0, 0, 0, {}, n, {}};
}
// Waits until ready() holds (for at most 4000 idles, so that a wait in vain ends), then calls
// `then`: a check of what a program step shows only after work of its own.
inline Step Until(std::function<bool()> ready, std::function<void()> then) {
    return Step{Step::UNTIL, 0, 0, 0, std::move(then), 0, std::move(ready)};
}
// A click: press and release at the same point.
inline void Click(std::vector<Step>& steps, int x, int y) {
    steps.push_back(Press(x, y));
    steps.push_back(Release(x, y));
}

// Hands the steps over at Idle(). A key, a press or a call waits until the previous event has
// been taken and completed; a release waits until its press has been counted. When the script
// has run out for a long while, Esc is typed so that a stuck loop ends (and the test fails).
// each_idle, when set, runs first at every Idle() (an instrument on the same hook).
struct Script {
    std::vector<Step> steps;
    std::function<void()> each_idle;
    size_t next = 0;
    int waited = 0;
    int idles_left = -1;
    int overrun = 0;
    int escapes = 0;

    static void Hook(void* context) { static_cast<Script*>(context)->OnIdle(); }

    bool Settled() const {
        return !KeyWaiting() && pointer.presses[0] == 0 && pointer.releases[0] == 0 &&
               event_pending == 0;
    }

    void OnIdle() {
        if (each_idle) each_idle();
        if (next >= steps.size()) {
            if (++overrun > 4000 && Settled()) {
                ++escapes;
                overrun = 0;
                KeyPush(KEY_ESC);
            }
            return;
        }
        Step& s = steps[next];
        switch (s.kind) {
        case Step::IDLE:
            if (idles_left < 0) idles_left = s.idles;
            if (idles_left-- > 0) return;
            idles_left = -1;
            break;
        case Step::RELEASE:
            if (pointer.presses[0] != 0) return;
            PointerMoveTo(s.x, s.y);
            PointerButton(0, false);
            break;
        case Step::KEY:
            if (!Settled()) return;
            KeyPush(s.word);
            break;
        case Step::PRESS:
            if (!Settled()) return;
            PointerMoveTo(s.x, s.y);
            PointerButton(0, true);
            break;
        case Step::CALL:
            if (!Settled()) return;
            s.call();
            break;
        case Step::UNTIL:
            if (!Settled() || (!s.ready() && ++waited < 4000)) return;
            waited = 0;
            s.call();
            break;
        }
        ++next;
    }
};

// Runs `body` with the script feeding it; fails when steps were left over or Esc had to end it.
inline void RunScript(std::vector<Step> steps, const std::function<void()>& body,
                      std::function<void()> each_idle = {}) {
    Script script;
    script.steps = std::move(steps);
    script.each_idle = std::move(each_idle);
    SetIdleHook(&Script::Hook, &script);
    body();
    SetIdleHook(nullptr, nullptr);
    EXPECT_EQ(script.next, script.steps.size()) << "input steps left over";
    EXPECT_EQ(script.escapes, 0) << "the loop had to be ended with Esc";
}

// Writes a 49 x 37 raw icon file: a pattern drawn on the screen and saved as a screen image.
inline void WriteTestIcon(const char* name) {
    Screen before = Snapshot();
    setfillstyle(SOLID_FILL, YELLOW);
    bar(0, 0, 48, 36);
    setcolor(RED);
    for (int k = 0; k < 6; ++k)
        rectangle(2 * k + 4, 2 * k + 2, 44 - 2 * k, 34 - 2 * k);
    setcolor(BLACK);
    line(24, 6, 24, 24);
    putpixel(24, 29, BLACK);
    std::vector<uint8_t> image(imagesize(0, 0, 48, 36));
    getimage(0, 0, 48, 36, image.data());
    std::memcpy(&framebuffer.pixel[0][0], before.data(), before.size());
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, 1042, f);
    std::fclose(f);
}

// Decodes a PNG file into RGBA bytes; false when it cannot be read.
inline bool ReadPngRgba(const std::string& path, std::vector<uint8_t>* rgba, int* w, int* h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    return true;
}

// Compares the screen with the reference screenshot tests/ui/reference/<name>. With
// ORVANTE_UPDATE_REFERENCES set in the environment, the screenshot is written there instead.
inline void ExpectScreenMatchesReference(const char* name) {
    const std::string reference = std::string(ORVANTE_SOURCE_DIR) + "/tests/ui/reference/" + name;
    if (std::getenv("ORVANTE_UPDATE_REFERENCES")) {
        ASSERT_EQ(WritePng(reference.c_str()), 0);
        return;
    }
    const std::string shot = std::string("shot_") + name;
    ASSERT_EQ(WritePng(shot.c_str()), 0);
    std::vector<uint8_t> want, got;
    int ww = 0, wh = 0, gw = 0, gh = 0;
    ASSERT_TRUE(ReadPngRgba(reference, &want, &ww, &wh)) << reference;
    ASSERT_TRUE(ReadPngRgba(shot, &got, &gw, &gh));
    ASSERT_EQ(ww, gw);
    ASSERT_EQ(wh, gh);
    int differing = 0, first_x = -1, first_y = -1;
    for (int i = 0; i < gw * gh; ++i)
        if (std::memcmp(&want[4 * i], &got[4 * i], 4) != 0) {
            if (differing++ == 0) first_x = i % gw, first_y = i / gw;
        }
    EXPECT_EQ(differing, 0) << name << ": first difference at (" << first_x << ", " << first_y
                            << ")";
}

class ToolkitTest : public ::testing::Test {
  protected:
    test_dir::TempDir work_dir{"orvante_toolkit"};

    void SetUp() override {
        DisplaySelect(DISPLAY_HEADLESS);
        int driver = VGA, mode = VGAHI;
        if (graphresult() != grOk || getmaxx() != 639) initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
        setviewport(0, 0, 639, 479, 1);
        setwritemode(COPY_PUT);
        FbClear();
        TickSetManual(true, true);
        pointer.present = true;
        PointerButton(0, false);
        MouseCall(MOUSE_RESET);
        MouseCall(MOUSE_READ);
        KeyFlush();
        ToneLogClear();
        SetBoxBufferBudget(-1);
        last_event_code = EVENT_NONE;
        event_pending = 0;
        SetIdleHook(nullptr, nullptr);
        work_dir.Enter();
    }

    void TearDown() override {
        SetIdleHook(nullptr, nullptr);
        work_dir.Leave();
    }

    // The pointer shown at (x, y), as on the main screen.
    void ShowPointerAt(int x, int y) {
        PointerMoveTo(x, y);
        MouseCall(MOUSE_SHOW);
    }

    // After a box has closed: the pointer where the main screen had put it, free again up to
    // the screen's right and bottom edges, and shown.
    static void ExpectPointerBack() {
        EXPECT_EQ(pointer.x, 53);
        EXPECT_EQ(pointer.y, 438);
        EXPECT_EQ(pointer.max_x, 639);
        EXPECT_EQ(pointer.max_y, 479);
        EXPECT_TRUE(PointerVisible());
    }

    // Clears the counters and puts the pointer back after a step that pressed a button.
    void ClearPointerEvents() {
        PointerButton(0, false);
        pointer.presses[0] = pointer.releases[0] = 0;
    }
};

// A text button; its face is pointed at its label once it is in its place (PointFaces).
inline Button MakeButton(int16_t left, int16_t top, uint8_t size, uint16_t code,
                         const char* label) {
    Button b = {left, top, size, 0, EventCode{code}, nullptr, {}};
    std::snprintf(b.label, sizeof b.label, "%s", label);
    return b;
}

inline void PointFaces(Button* buttons, int count) {
    for (int i = 0; i < count; ++i)
        buttons[i].face = buttons[i].label;
}

// Duration in ticks of the i-th logged tone.
inline uint32_t ToneTicks(int i) {
    return ToneLogEntry(i).ended - ToneLogEntry(i).ticks;
}

} // namespace toolkit_test
