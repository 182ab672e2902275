// The setup menu tree, run with scripted keys against the in-memory instrument: what each choice
// changes, sends and restarts, the state texts of its items, the limits of its entries, Esc at
// every level, and what each menu remembers between openings.
#include "screen/setup_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dsp/normalisation.h"
#include "dsp/window.h"
#include "screen/menu_fixture.h"

namespace {

using namespace menu_test;

const char* const SETUP = "SETUP MENU";
const char* const WINDOWS = "WEIGHTING WINDOWS";
const char* const AVERAGE = "AVERAGE MENU";
const char* const AVERAGE_TYPES = "SPECTRUM AVERAGING";
const char* const TRIGGER = "TRIGGER MENU";
const char* const COUPLINGS = "TRIGGER TYPE";
const char* const PEAKS = "PEAKS DETECTOR MENU";

// The keys that choose item n of the setup menu opened at its first item.
std::vector<Step> SetupItem(int n) {
    std::vector<Step> steps;
    for (int k = 0; k < n; ++k)
        steps.push_back(Key(KEY_DOWN));
    steps.push_back(Key(KEY_ENTER));
    return steps;
}

class SetupMenuTest : public menu_test::MenuTest {};

TEST_F(SetupMenuTest, EachChoiceChangesItsSettingSendsWhatConcernsTheInstrumentAndRestarts) {
    struct Case {
        const char* what;
        std::function<void(Settings&)> before;
        std::vector<Step> steps;
        std::function<void(Settings&)> change;
        Strings sent;
        Effects effects;
    };
    const Case cases[] = {
        {"window, with no record on its way: one is asked for",
         nullptr,
         {Key(KEY_ENTER), ExpectList(WINDOWS, 5), Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_ENTER)},
         [](Settings& s) { s.window_type = WINDOW_RECTANGLE; },
         {"CURVE?"},
         {true, true, true}},
        {"average type",
         nullptr,
         Join({SetupItem(1),
               {ExpectList(AVERAGE, 0), Key(KEY_ENTER), ExpectList(AVERAGE_TYPES, 0)},
               Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.average_type = 3; },
         {},
         {true, false, false}},
        {"auto averaging on",
         nullptr,
         Join({SetupItem(1), Keys({KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.auto_average = 1; },
         {},
         {true, true, false}},
        {"auto averaging off",
         [](Settings& s) { s.auto_average = 1; },
         Join({SetupItem(1), Keys({KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.auto_average = 0; },
         {},
         {true, true, false}},
        {"auto averaging from a value that is neither",
         [](Settings& s) { s.auto_average = 2; },
         Join({SetupItem(1), Keys({KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.auto_average = 1; },
         {},
         {true, true, false}},
        {"number of averages",
         nullptr,
         Join({SetupItem(1),
               Keys({KEY_DOWN, KEY_DOWN, KEY_ENTER}),
               {Char('6'), Char('4')},
               Keys({KEY_ENTER})}),
         [](Settings& s) { s.average_count = 64; },
         {},
         {true, false, false}},
        {"THD on",
         nullptr,
         SetupItem(2),
         [](Settings& s) { s.thd_enabled = 1; },
         {},
         {false, false, false}},
        {"THD off from a value that is neither",
         [](Settings& s) { s.thd_enabled = 2; },
         SetupItem(2),
         [](Settings& s) { s.thd_enabled = 0; },
         {},
         {false, false, false}},
        {"cursors on peaks",
         nullptr,
         SetupItem(3),
         [](Settings& s) { s.cursor_on_peaks = 1; },
         {},
         {false, false, false}},
        {"cursors free",
         [](Settings& s) { s.cursor_on_peaks = 1; },
         SetupItem(3),
         [](Settings& s) { s.cursor_on_peaks = 0; },
         {},
         {false, false, false}},
        {"trigger level, -50 % of the 40 mV p-p range",
         nullptr,
         Join({SetupItem(4),
               {ExpectList(TRIGGER, 0), Key(KEY_ENTER), Char('-'), Char('5'), Char('0'),
                Key(KEY_ENTER)}}),
         [](Settings& s) { s.trigger_level = -50; },
         Resynchronised({"TRIG:LEV -0.010;COUP DC"}),
         {false, false, true}},
        {"coupling: the trigger menu again at its first item, with the new coupling",
         nullptr,
         Join({SetupItem(4),
               Keys({KEY_DOWN, KEY_ENTER}),
               {ExpectList(COUPLINGS, 0)},
               Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}),
               {ExpectList(TRIGGER, 0),
                Call([] { EXPECT_TRUE(RowShows(1, "Coupling  Noise Rej")); }), Key(KEY_ESC),
                ExpectList(SETUP, 4), Key(KEY_ESC)}}),
         [](Settings& s) { s.trigger_coupling = 3; },
         Resynchronised({"TRIG:LEV 0.000;COUP NOISEREJ"}),
         {false, false, true}},
        {"peaks detector on",
         nullptr,
         Join({SetupItem(5), {ExpectList(PEAKS, 0), Key(KEY_ENTER)}}),
         [](Settings& s) { s.peaks_enabled = 1; },
         {},
         {false, false, false}},
        {"peaks by frequency",
         nullptr,
         Join({SetupItem(5), Keys({KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.peaks_by_frequency = 1; },
         {},
         {false, false, false}},
        {"peaks by magnitude",
         [](Settings& s) { s.peaks_by_frequency = 1; },
         Join({SetupItem(5), Keys({KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.peaks_by_frequency = 0; },
         {},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChoice(c.before, c.steps, SetupMenu, c.change, c.sent, c.effects);
    }
}

TEST_F(SetupMenuTest, ItemsShowTheStateOfTheirSettings) {
    struct Case {
        uint8_t thd, cursors, peaks, by_frequency, coupling;
        const char *thd_text, *cursor_text, *peaks_text, *order_text, *coupling_text;
    } cases[] = {
        {0, 0, 0, 0, 0, "DISABLED", "FREE", "DISABLED", "MAGNITUDE", "DC"},
        {0, 1, 1, 1, 1, "DISABLED", "ON PEAKS", "ENABLED", "FREQUENCY", "HF Reject"},
        {1, 0, 1, 0, 2, "ENABLED", "FREE", "ENABLED", "MAGNITUDE", "LF Reject"},
        {2, 2, 2, 2, 3, "ENABLED", "ON PEAKS", "ENABLED", "MAGNITUDE", "Noise Rej"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coupling_text);
        Fresh();
        settings.thd_enabled = c.thd;
        settings.cursor_on_peaks = c.cursors;
        settings.peaks_enabled = c.peaks;
        settings.peaks_by_frequency = c.by_frequency;
        settings.trigger_coupling = c.coupling;
        const Settings want = settings;
        const std::string thd = std::string("THD comp.  ") + c.thd_text;
        const std::string cursors = std::string("Cursors    ") + c.cursor_text;
        const std::string peaks = std::string("Peaks det. ") + c.peaks_text;
        const std::string status = std::string("Status     ") + c.peaks_text;
        const std::string order = std::string("Ordered by ") + c.order_text;
        const std::string coupling = std::string("Coupling  ") + c.coupling_text;
        RunMenu(Join({{Call([&] {
                          EXPECT_TRUE(RowShows(2, thd)) << thd;
                          EXPECT_TRUE(RowShows(3, cursors)) << cursors;
                          EXPECT_TRUE(RowShows(5, peaks)) << peaks;
                      })},
                      SetupItem(4),
                      {ExpectList(TRIGGER, 0),
                       Call([&] { EXPECT_TRUE(RowShows(1, coupling)) << coupling; }), Key(KEY_ESC),
                       Key(KEY_DOWN), Key(KEY_ENTER), ExpectList(PEAKS, 0), Call([&] {
                           EXPECT_TRUE(RowShows(0, status)) << status;
                           EXPECT_TRUE(RowShows(1, order)) << order;
                       }),
                       Key(KEY_ESC), Key(KEY_ESC)}}),
                SetupMenu);
        ExpectSettings(want);
    }
}

TEST_F(SetupMenuTest, NumberOfAveragesAndTriggerLevelKeepTheirLimits) {
    struct Case {
        const char* what;
        bool trigger; // the trigger level, else the number of averages
        int start;
        std::vector<Step> typed; // before Enter
        std::vector<Step> after_enter;
        int want;
    };
    const Case cases[] = {
        {"averages, Enter keeps what was shown", false, 40, {}, {}, 40},
        {"averages 2, the fewest", false, 40, {Char('2')}, {}, 2},
        {"averages 256, the most", false, 40, {Char('2'), Char('5'), Char('6')}, {}, 256},
        {"averages 300 are held at 256 while typing",
         false,
         40,
         {Char('3'), Char('0'), Char('0'), ExpectBox(ENTRY_TOO_HIGH, "limited to maximum"),
          Key(KEY_ESC)},
         {},
         256},
        {"averages 1 fail the final check",
         false,
         40,
         {Char('1')},
         {ExpectBox(ENTRY_TOO_LOW, "reset to old value"), Key(KEY_ESC)},
         40},
        {"trigger, Enter keeps what was shown", true, 30, {}, {}, 30},
        {"trigger 100 %", true, 30, {Char('1'), Char('0'), Char('0')}, {}, 100},
        {"trigger 150 % is held at 100 while typing",
         true,
         30,
         {Char('1'), Char('5'), Char('0'), ExpectBox(ENTRY_TOO_HIGH, "limited to maximum"),
          Key(KEY_ESC)},
         {},
         100},
        {"trigger -150 % is held at -100 while typing",
         true,
         30,
         {Char('-'), Char('1'), Char('5'), Char('0'),
          ExpectBox(ENTRY_TOO_LOW, "limited to miminum"), Key(KEY_ESC)},
         {},
         -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Settings want = settings;
        if (c.trigger) {
            settings.trigger_level = static_cast<int8_t>(c.start);
            want.trigger_level = static_cast<int8_t>(c.want);
        } else {
            settings.average_count = static_cast<uint16_t>(c.start);
            want.average_count = static_cast<uint16_t>(c.want);
        }
        std::vector<Step> steps = c.trigger
                                      ? Join({SetupItem(4), Keys({KEY_ENTER})})
                                      : Join({SetupItem(1), Keys({KEY_DOWN, KEY_DOWN, KEY_ENTER})});
        steps.insert(steps.end(), c.typed.begin(), c.typed.end());
        steps.push_back(Key(KEY_ENTER));
        steps.insert(steps.end(), c.after_enter.begin(), c.after_enter.end());
        RunMenu(steps, SetupMenu); // closes after every Enter, even a refused value
        ExpectSettings(want);
        // The trigger command goes out whatever was typed: the level in volts of 40 mV p-p.
        char command[40];
        std::snprintf(command, sizeof command, "TRIG:LEV %.3f;COUP DC", 0.04 * c.want / 200.0);
        EXPECT_EQ(Sent(), c.trigger ? Resynchronised({command}) : Strings{});
    }
}

TEST_F(SetupMenuTest, EscAtEveryLevelChangesNothingSendsNothingAndRestoresTheScreen) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"setup menu", {Key(KEY_DOWN), Key(KEY_ESC)}},
        {"window list",
         {Key(KEY_ENTER), Key(KEY_DOWN), Key(KEY_ESC), ExpectList(SETUP, 0), Key(KEY_ESC)}},
        {"average menu",
         Join({SetupItem(1), {Key(KEY_DOWN), Key(KEY_ESC), ExpectList(SETUP, 1), Key(KEY_ESC)}})},
        {"average type list", Join({SetupItem(1),
                                    {Key(KEY_ENTER), Key(KEY_DOWN), Key(KEY_ESC),
                                     ExpectList(AVERAGE, 0), Key(KEY_ESC), Key(KEY_ESC)}})},
        {"number of averages",
         Join({SetupItem(1),
               Keys({KEY_DOWN, KEY_DOWN, KEY_ENTER}),
               {Char('5'), Key(KEY_ESC), ExpectList(AVERAGE, 2), Key(KEY_ESC), Key(KEY_ESC)}})},
        {"trigger menu",
         Join({SetupItem(4), {Key(KEY_DOWN), Key(KEY_ESC), ExpectList(SETUP, 4), Key(KEY_ESC)}})},
        {"trigger level", Join({SetupItem(4),
                                {Key(KEY_ENTER), Char('5'), Key(KEY_ESC), ExpectList(TRIGGER, 0),
                                 Key(KEY_ESC), Key(KEY_ESC)}})},
        {"coupling list", Join({SetupItem(4),
                                Keys({KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ESC}),
                                {ExpectList(TRIGGER, 1), Key(KEY_ESC), Key(KEY_ESC)}})},
        {"peaks menu",
         Join({SetupItem(5), {Key(KEY_DOWN), Key(KEY_ESC), ExpectList(SETUP, 5), Key(KEY_ESC)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNothingChanged(c.steps, SetupMenu);
    }
}

TEST_F(SetupMenuTest, EachMenuOpensAtTheItemChosenThereLast) {
    RunMenu(SetupItem(2), SetupMenu);                                          // THD
    RunMenu({ExpectList(SETUP, 2), Key(KEY_DOWN), Key(KEY_ENTER)}, SetupMenu); // cursors
    RunMenu({ExpectList(SETUP, 3), Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_ENTER),
             ExpectList(PEAKS, 0), Key(KEY_DOWN), Key(KEY_ENTER)},
            SetupMenu); // peak order
    // Esc in the peaks menu goes back to the setup menu, still at the peaks item.
    RunMenu({ExpectList(SETUP, 5), Key(KEY_ENTER), ExpectList(PEAKS, 1), Key(KEY_ESC),
             ExpectList(SETUP, 5), Key(KEY_UP), Key(KEY_ENTER), ExpectList(TRIGGER, 0),
             // A coupling puts the trigger menu back on its first item.
             Key(KEY_DOWN), Key(KEY_ENTER), ExpectList(COUPLINGS, 0), Key(KEY_DOWN), Key(KEY_ENTER),
             ExpectList(TRIGGER, 0), Key(KEY_DOWN), Key(KEY_ENTER), ExpectList(COUPLINGS, 1),
             Key(KEY_ESC), ExpectList(TRIGGER, 1), Key(KEY_ESC), ExpectList(SETUP, 4),
             Key(KEY_ESC)},
            SetupMenu);
    // An entry left with Esc still counts as chosen.
    RunMenu({ExpectList(SETUP, 4), Key(KEY_UP), Key(KEY_UP), Key(KEY_UP), Key(KEY_ENTER),
             ExpectList(AVERAGE, 0), Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_ENTER), Key(KEY_ESC),
             ExpectList(AVERAGE, 2), Key(KEY_ESC), ExpectList(SETUP, 1), Key(KEY_ESC)},
            SetupMenu);
    EXPECT_EQ(SetupMenuMemory().setup_menu_item, 1);
    EXPECT_EQ(SetupMenuMemory().average_menu_item, 2);
    EXPECT_EQ(SetupMenuMemory().trigger_menu_item, 1);
    EXPECT_EQ(SetupMenuMemory().peaks_menu_item, 1);
    ResetSetupMenus();
    RunMenu({ExpectList(SETUP, 0), Key(KEY_DOWN), Key(KEY_ENTER), ExpectList(AVERAGE, 0),
             Key(KEY_ESC), Key(KEY_ESC)},
            SetupMenu);
}

TEST_F(SetupMenuTest, AWindowChangeKeepsTheNormalisationOfTheSpan) {
    // At 20 MHz the curve adds 100 tenths of a dB at bin 256 (10 MHz) to the correction of the
    // new window.
    BuildWindow(&spectrum, WINDOW_RECTANGLE);
    const int16_t rectangle = spectrum.window_correction;
    BuildWindow(&spectrum, settings.window_type);
    ASSERT_NE(spectrum.window_correction, rectangle);
    settings.span_index = 4; // its curve applied, as the span menu and the start-up apply it
    ASSERT_EQ(ApplyNormalisation(&spectrum, scope_driver.norm_file, SpanTopMhz(SelectedSpan())), 0);
    ASSERT_NE(spectrum.level_correction[256], spectrum.level_correction[0]);
    RunMenu({Key(KEY_ENTER), Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_ENTER)}, SetupMenu);
    ASSERT_EQ(settings.window_type, WINDOW_RECTANGLE);
    EXPECT_EQ(spectrum.level_correction[0], rectangle);
    EXPECT_EQ(spectrum.level_correction[256], rectangle + 100);
}

TEST_F(SetupMenuTest, AnInstrumentThatFallsSilentAfterATriggerChangeLeavesTheLinkLost) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* command;
    } cases[] = {
        {"level", Join({SetupItem(4), {Key(KEY_ENTER), Char('5'), Key(KEY_ENTER)}}),
         "TRIG:LEV 0.001;COUP DC"},
        {"coupling: the trigger menu opens again all the same",
         Join({SetupItem(4),
               Keys({KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER}),
               {ExpectList(TRIGGER, 0), Key(KEY_ESC), Key(KEY_ESC)}}),
         "TRIG:LEV 0.000;COUP HFREJ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        scope.blocks_left = 2; // two records of the resynchronisation, then nothing
        RunMenu(c.steps, SetupMenu);
        EXPECT_TRUE(CommunicationLost());
        EXPECT_EQ(Sent(), (Strings{c.command, "CURVE?", "CURVE?", "CURVE?"}));
    }
}

} // namespace
