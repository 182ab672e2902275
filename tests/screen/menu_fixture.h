// Shared set-up of the menu tests: the headless toolkit with scripted keys, a five-span test
// model read from its driver file, the spectrum engine, and the in-memory instrument on the
// serial loopback, stepped on the same Idle hook as the script. Probes for the open option list
// and the message boxes, and the effects a menu choice has beyond the settings.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/fake_scope.h"
#include "common/toolkit_fixture.h"
#include "dsp/fft.h"
#include "dsp/peaks.h"
#include "dsp/reference.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "screen/analyser_display.h"
#include "screen/axis_menus.h"
#include "screen/setup_menu.h"
#include "state/loop_state.h"
#include "state/settings.h"

namespace menu_test {

using Strings = std::vector<std::string>;
using toolkit_test::Call;
using toolkit_test::Char;
using toolkit_test::Key;
using toolkit_test::Step;
using toolkit_test::TextAt;

// Five spans: the driver file's first line is 20 MHz (span_index 4), its last 5 kHz
// (span_index 0). The trigger format prints three decimals of the level in volts.
inline const char* const MENU_DRIVER = "Norm_File = {MENU.NRM}\n"
                                       "Reset_On_Exit = {RESET\\n}\n"
                                       "Entry_Setup = {DATA:SOURCE CH1\\n}\n"
                                       "Horiz_Scale = {HOR:SCA }\n"
                                       "Vert_Scale = {CH1:SCA }\n"
                                       "Trigger_Setup = {TRIG:LEV %.3f;COUP %s}\n"
                                       "Data_Req = {CURVE?\\n}\n"
                                       "x_set_MAX = {5}\n"
                                       "menu_x[1] = {20.0MHz,%5.2f,2.5E-6}\n"
                                       "menu_x[2] = {1.00MHz,%5.3f,5E-5}\n"
                                       "menu_x[3] = {500 KHz,%5.1f,1E-4}\n"
                                       "menu_x[4] = {50.0KHz,%5.2f,1E-3}\n"
                                       "menu_x[5] = {5.00KHz,%5.3f,1E-2}\n";

// A response rising by 1 dB per MHz: bin 256 of the 20 MHz span (10 MHz) is corrected by
// 100 tenths of a dB, of the 1 MHz span by 5.
inline const char* const MENU_NORM = "0 / 0\n100 / 100\n";

// Every list is centred on (320, 253): its box is (192, 125)-(448, 381).
constexpr int LIST_X = 192, LIST_Y = 125;

inline bool ListTitleIs(const char* title) {
    return toolkit_test::CentredTextAt(title, BLACK, LIST_X + 102, LIST_Y + 22);
}

// The item text in visible row j.
inline bool RowShows(int j, const std::string& text) {
    const int cy = LIST_Y + 55 + 20 * j;
    return TextAt(text.c_str(), BLACK, LIST_X + 23, LIST_X + 25, cy - 5, cy - 3);
}

// The visible row that carries the highlight, -1 when none does.
inline int HighlightRow() {
    for (int r = 0; r < 8; ++r)
        if (toolkit_test::Px(LIST_X + 100, LIST_Y + 48 + 20 * r) == DARKGRAY &&
            toolkit_test::Px(LIST_X + 100, LIST_Y + 60 + 20 * r) == WHITE)
            return r;
    return -1;
}

// A step that checks the open list, once it is open: its title and the highlighted row.
inline Step ExpectList(const char* title, int row) {
    return toolkit_test::Until([=] { return ListTitleIs(title); },
                               [=] {
                                   EXPECT_TRUE(ListTitleIs(title)) << title;
                                   EXPECT_EQ(HighlightRow(), row) << title;
                               });
}

inline bool OnScreen(const std::string& text) {
    return TextAt(text.c_str(), BLACK, 0, 639, 0, 471);
}

// A step that checks a message box's two lines, once its first is shown; the next step closes
// it.
inline Step ExpectBox(const std::string& line1, const std::string& line2) {
    return toolkit_test::Until([=] { return OnScreen(line1); },
                               [=] {
                                   EXPECT_TRUE(OnScreen(line1)) << line1;
                                   EXPECT_TRUE(OnScreen(line2)) << line2;
                               });
}

// Key steps, and steps put together from parts.
inline std::vector<Step> Keys(std::initializer_list<uint16_t> words) {
    std::vector<Step> steps;
    for (uint16_t w : words)
        steps.push_back(Key(w));
    return steps;
}

inline std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (auto& part : parts)
        for (auto& s : part)
            steps.push_back(std::move(s));
    return steps;
}

// The commands followed by a resynchronisation: five records, then the next one requested.
inline Strings Resynchronised(Strings commands) {
    for (int i = 0; i < 6; ++i)
        commands.push_back("CURVE?");
    return commands;
}

// The first lines of the numeric entry's warnings.
inline const char* const ENTRY_TOO_HIGH = "Value too high........";
inline const char* const ENTRY_TOO_LOW = "Value too low.........";

// What a choice does beyond the settings.
struct Effects {
    bool redraw;        // a full redraw of the spectrum display
    bool average_reset; // the next record starts a new average
    bool skip;          // the current pass processes no record
};

// The settings record laid out for a failure message.
inline std::string Describe(const Settings& s) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "span %d ref %d dB/div %d floor %d trig %d/%d avg %d/%d/%d thd %d cursors %d "
                  "peaks %d/%d window %d unit %d document %d",
                  s.span_index, s.ref_level_index, s.db_per_div, s.floor_level, s.trigger_level,
                  s.trigger_coupling, s.average_type, s.average_count, s.auto_average,
                  s.thd_enabled, s.cursor_on_peaks, s.peaks_enabled, s.peaks_by_frequency,
                  s.window_type, s.ref_unit, s.document_type);
    return text;
}

class MenuTest : public toolkit_test::ToolkitTest {
  protected:
    fake::Scope scope;
    Spectrum spectrum{};
    int16_t trace[SPECTRUM_BINS];
    uint8_t samples[RECORD_BYTES];
    size_t log_mark = 0;

    void SetUp() override {
        ToolkitTest::SetUp();
        fake::WriteFile("MENU.DRV", MENU_DRIVER);
        fake::WriteFile("MENU.NRM", MENU_NORM);
        std::memset(&scope_driver, 0, sizeof scope_driver);
        std::strcpy(scope_driver.model, "MENU");
        std::strcpy(scope_driver.eom, "\n");
        testing::internal::CaptureStdout();
        const int loaded = LoadDriverFile("MENU.DRV");
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(loaded, 0);
        SetSpanListCount(scope_driver.span_count);

        SetDefaultSettings(COM1_BASE);
        ASSERT_EQ(SpectrumInit(&spectrum), 0);
        BuildWindow(&spectrum, settings.window_type);
        BuildReferenceTexts(settings.ref_unit);
        for (int16_t& y : trace)
            y = 255;
        AttachTraceRows(trace);
        ResetMainLoopState();
        ResetDisplayMemory();
        ResetAxisMenus();
        ResetSetupMenus();
        spectrum.peak_count = 0;

        fake::Attach(&scope);
        SetIdleHook(nullptr, nullptr); // the script steps the instrument
        serial_port.tx_size = 256;
        serial_port.rx_size = 20000;
        ASSERT_EQ(SerialOpen(COM1_BASE, 6, 8, 0, 1), 0);
        spectrum.sample_buffer = samples;
        request_outstanding = 0;
        // The main screen's grey under the display.
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(0, 0, 639, 479);
        DrawSpectrum(spectrum, 0);
    }

    void TearDown() override {
        fake::Detach();
        spectrum.sample_buffer = nullptr;
        request_outstanding = 0;
        AttachTraceRows(nullptr);
        SpectrumFree(&spectrum);
        ToolkitTest::TearDown();
    }

    // Back to the start for the next case of a table: the record on its way taken, the default
    // settings, the menus' memories and the loop as at program start, the display redrawn.
    void Fresh() {
        for (int i = 0; i < 100 && request_outstanding; ++i) {
            scope.Step();
            ReceiveBlock(spectrum.sample_buffer);
        }
        request_outstanding = 0;
        scope.blocks_left = -1;
        SetDefaultSettings(COM1_BASE);
        BuildWindow(&spectrum, settings.window_type);
        BuildReferenceTexts(settings.ref_unit);
        ResetMainLoopState();
        ResetAxisMenus();
        ResetSetupMenus();
        DrawSpectrum(spectrum, 0);
        Sent();
    }

    // A menu, as the main loop calls it on the spectrum.
    using Menu = void (*)(Spectrum* spectrum);

    // Runs the menu with the steps typed into it while the instrument answers.
    void RunMenu(std::vector<Step> steps, Menu menu) {
        toolkit_test::RunScript(
            std::move(steps), [this, menu] { menu(&spectrum); }, [this] { scope.Step(); });
    }

    // What the instrument received since the last call (a request still on the line included).
    Strings Sent() {
        scope.Step();
        Strings sent = scope.LogFrom(log_mark);
        log_mark = scope.log.size();
        return sent;
    }

    // A running average, a pass that would process its record, and a mark on the header
    // panel's frame that only a full redraw paints over.
    void PrepareLoop() {
        loop.average_length = 8;
        loop.auto_length = 16;
        loop.skip_processing = false;
        framebuffer.pixel[67][20] = LIGHTMAGENTA;
    }

    static void ExpectEffects(const Effects& want) {
        EXPECT_EQ(framebuffer.pixel[67][20] != LIGHTMAGENTA, want.redraw) << "full redraw";
        EXPECT_EQ(loop.average_length == 1 && loop.auto_length == -1, want.average_reset)
            << "average restart";
        EXPECT_EQ(loop.skip_processing, want.skip) << "skip_processing";
    }

    // One choice from the start: the settings as `before` leaves them (may be empty), the menu
    // run with the steps; then every field as `change` wants it, the commands sent and the
    // effects.
    void ExpectChoice(const std::function<void(Settings&)>& before, std::vector<Step> steps,
                      Menu menu, const std::function<void(Settings&)>& change, const Strings& sent,
                      const Effects& effects) {
        Fresh();
        if (before) before(settings);
        Settings want = settings;
        change(want);
        PrepareLoop();
        RunMenu(std::move(steps), menu);
        ExpectSettings(want);
        EXPECT_EQ(Sent(), sent);
        ExpectEffects(effects);
    }

    // The menu left with Esc after the steps: no setting changed, nothing sent, nothing
    // restarted, the screen as it was.
    void ExpectNothingChanged(std::vector<Step> steps, Menu menu) {
        Fresh();
        PrepareLoop();
        const Settings want = settings;
        const toolkit_test::Screen before = toolkit_test::Snapshot();
        RunMenu(std::move(steps), menu);
        ExpectSettings(want);
        EXPECT_TRUE(Sent().empty());
        ExpectEffects({false, false, false});
        EXPECT_EQ(toolkit_test::ChangedPixels(before), 0);
    }

    // Every field as it was, but for the change made to the copy of the record before.
    static void ExpectSettings(Settings want) {
        want.com_port_base = settings.com_port_base;
        EXPECT_EQ(std::memcmp(&want, &settings, sizeof want), 0)
            << "want " << Describe(want) << "\n got " << Describe(settings);
    }
};

} // namespace menu_test
