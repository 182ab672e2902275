// The span menu and the Y-axis menu, run with scripted keys against the in-memory instrument:
// what each choice changes, sends and restarts, the boxes it opens, the limits of its entries,
// Esc at every level, and what the menus remember between openings.
#include "screen/axis_menus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/screen_probe.h"
#include "dsp/reference.h"
#include "screen/menu_fixture.h"
#include "state/ref_units.h"

namespace {

using namespace menu_test;

const char* const SPANS = "FREQUENCY SPAN";
const char* const Y_MENU = "Y-AXIS MENU";
const char* const LEVELS = "0dB Ref. Level";
const char* const UNITS = "0dB Ref. Unit";

class AxisMenusTest : public menu_test::MenuTest {};

TEST_F(AxisMenusTest, EachChoiceChangesItsSettingSendsWhatConcernsTheInstrumentAndRestarts) {
    struct Case {
        const char* what;
        bool span_menu; // SpanMenu, else YAxisMenu
        std::function<void(Settings&)> before;
        std::vector<Step> steps;
        std::function<void(Settings&)> change;
        Strings sent;
        Effects effects;
        int16_t y_menu_item; // remembered afterwards
    };
    const Case cases[] = {
        {"span: the list opens on the last line, span_index 0; its first line is index 4",
         true,
         nullptr,
         {ExpectList(SPANS, 4), Key(KEY_PGUP), Key(KEY_ENTER)},
         [](Settings& s) { s.span_index = 4; },
         Resynchronised({"HOR:SCA 2.5E-6"}),
         {true, true, true},
         0},
        {"span from the middle of the list",
         true,
         [](Settings& s) { s.span_index = 3; },
         {ExpectList(SPANS, 1), Key(KEY_DOWN), Key(KEY_ENTER)},
         [](Settings& s) { s.span_index = 2; },
         Resynchronised({"HOR:SCA 1E-4"}),
         {true, true, true},
         0},
        {"reference level: the vertical scale, and the trigger in volts of the new range",
         false,
         [](Settings& s) { s.trigger_level = 50; },
         Join({{ExpectList(Y_MENU, 0), Key(KEY_ENTER), ExpectList(LEVELS, 0)},
               Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER})}),
         [](Settings& s) { s.ref_level_index = 3; },
         Resynchronised({"CH1:SCA 5E-2", "TRIG:LEV 0.100;COUP DC"}),
         {true, true, true},
         0},
        {"resolution",
         false,
         nullptr,
         {Key(KEY_DOWN), Key(KEY_ENTER), Char('5'), Key(KEY_ENTER)},
         [](Settings& s) { s.db_per_div = 5; },
         {},
         {true, false, false},
         1},
        {"floor, kept 100 above the value typed",
         false,
         nullptr,
         {Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_ENTER), Char('5'), Char('0'), Key(KEY_ENTER)},
         [](Settings& s) { s.floor_level = 50; },
         {},
         {true, false, false},
         2},
        {"unit: the reminder, then the menu again at its first item",
         false,
         nullptr,
         Join({Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}),
               {ExpectList(UNITS, 2), Key(KEY_PGDN), Key(KEY_ENTER),
                ExpectBox("This unit require an adequate 600ohm terminator at scope input!",
                          "Press Esc to continue."),
                Key(KEY_ESC), ExpectList(Y_MENU, 0), Key(KEY_ESC)}}),
         [](Settings& s) { s.ref_unit = 600; },
         {},
         {true, false, false},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChoice(c.before, c.steps, c.span_menu ? SpanMenu : YAxisMenu, c.change, c.sent,
                     c.effects);
        EXPECT_EQ(AxisMenuMemory().y_menu_item, c.y_menu_item);
    }
}

TEST_F(AxisMenusTest, SpanAndReferenceChangesCautionOnlyWhenTheOverloadIsDue) {
    struct Case {
        const char* what;
        uint8_t span_index;
        uint8_t ref_level_index;
        bool span_menu;
        std::vector<Step> keys;
        const char* margin; // nullptr: no caution
    };
    const Case cases[] = {
        {"80 V p-p, span up to 20 MHz", 0, 10, true, Keys({KEY_PGUP, KEY_ENTER}), "-9.8"},
        {"80 V p-p, span up to 1 MHz", 0, 10, true, Keys({KEY_UP, KEY_UP, KEY_UP, KEY_ENTER}),
         "-5.5"},
        {"40 V p-p, span up to 1 MHz", 0, 9, true, Keys({KEY_UP, KEY_UP, KEY_UP, KEY_ENTER}),
         nullptr},
        {"400 V p-p, span up to 500 kHz", 0, 12, true, Keys({KEY_UP, KEY_UP, KEY_ENTER}), "-8.4"},
        {"400 V p-p, span up to 50 kHz", 0, 12, true, Keys({KEY_UP, KEY_ENTER}), nullptr},
        {"Esc in the span list, overload due", 4, 10, true, Keys({KEY_ESC}), nullptr},
        {"20 MHz, reference up to 40 V p-p", 4, 0, false,
         Keys({KEY_ENTER, KEY_PGDN, KEY_DOWN, KEY_ENTER}), "-3.7"},
        {"20 MHz, reference up to 16 V p-p", 4, 0, false, Keys({KEY_ENTER, KEY_PGDN, KEY_ENTER}),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        settings.span_index = c.span_index;
        settings.ref_level_index = c.ref_level_index;
        std::vector<Step> steps = c.keys;
        if (c.margin) {
            steps.push_back(
                ExpectBox(std::string("CAUTION! Signals above ") + c.margin + "dB @ max frequency",
                          "may damage the oscilloscope!!! Press Esc to continue."));
            steps.push_back(Key(KEY_ESC));
        }
        // An unexpected box would wait for an Esc the script does not give: the run fails.
        RunMenu(steps, c.span_menu ? SpanMenu : YAxisMenu);
    }
}

TEST_F(AxisMenusTest, EveryUnitRebuildsTheReferenceTextsAndOnlyDbmUnitsRemindOfTheTerminator) {
    struct Case {
        int position;
        int16_t code;
        const char* ending; // of every reference text in the unit
    };
    const Case cases[] = {
        {0, 0, "(p-p)"},         {1, 1, "(eff)"},           {2, 2, "dB\xE6"},
        {3, 4, "dBm(Z=4ohm)"},   {4, 8, "dBm(Z=8ohm)"},     {5, 50, "dBm(Z=50ohm)"},
        {6, 75, "dBm(Z=75ohm)"}, {7, 300, "dBm(Z=300ohm)"}, {8, 600, "dBm(Z=600ohm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Fresh();
        settings.ref_unit = 1; // from volts (eff), so that every case changes the texts
        settings.ref_level_index = 5;
        BuildReferenceTexts(settings.ref_unit);
        Settings want = settings;
        want.ref_unit = c.code;
        PrepareLoop();
        std::vector<Step> steps = Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_PGUP});
        for (int k = 0; k < c.position; ++k)
            steps.push_back(Key(KEY_DOWN));
        steps.push_back(Key(KEY_ENTER));
        if (c.code > 2) {
            steps.push_back(ExpectBox("This unit require an adequate " + std::to_string(c.code) +
                                          "ohm terminator at scope input!",
                                      "Press Esc to continue."));
            steps.push_back(Key(KEY_ESC));
        }
        steps.push_back(ExpectList(Y_MENU, 0));
        steps.push_back(Key(KEY_ESC));
        RunMenu(steps, YAxisMenu);

        ExpectSettings(want); // the reference row and the instrument's range stay
        EXPECT_TRUE(Sent().empty());
        ExpectEffects({true, false, false});
        for (int row = 0; row < REF_LEVEL_COUNT; ++row) {
            const std::string text = RefLevelText(row);
            EXPECT_EQ(text.substr(text.size() - std::strlen(c.ending)), c.ending) << text;
        }
        const std::string header = std::string("Ref(0dB): ") + RefLevelText(5);
        EXPECT_TRUE(probe::TextLeftBottom(header, BLACK, grid_x0 + 352, grid_y0 - 292)) << header;
    }
}

TEST_F(AxisMenusTest, UnitListOpensAtTheUnitInForceAndAnUnknownCodeAtVoltsPeakToPeak) {
    struct Case {
        int16_t code;
        int row; // highlighted; nine units, eight rows: the last one scrolls
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {300, 7}, {600, 7}, {7, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Fresh();
        settings.ref_unit = c.code;
        const Settings want = settings;
        RunMenu(Join({Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}),
                      {ExpectList(UNITS, c.row), Key(KEY_ESC), Key(KEY_ESC)}}),
                YAxisMenu);
        ExpectSettings(want);
    }
}

TEST_F(AxisMenusTest, ResolutionAndFloorEntriesKeepTheirLimits) {
    struct Case {
        const char* what;
        int item; // 1 resolution, 2 floor
        uint8_t start;
        std::vector<Step> typed; // before Enter
        std::vector<Step> after_enter;
        uint8_t want;
    };
    const Case cases[] = {
        {"resolution, Enter keeps what was shown", 1, 7, {}, {}, 7},
        {"resolution 1, the lowest", 1, 7, {Char('1')}, {}, 1},
        {"resolution 15 is held at 10 while typing",
         1,
         7,
         {Char('1'), Char('5'), ExpectBox(ENTRY_TOO_HIGH, "limited to maximum"), Key(KEY_ESC)},
         {},
         10},
        {"resolution 0 fails the final check",
         1,
         7,
         {Char('0')},
         {ExpectBox(ENTRY_TOO_LOW, "reset to old value"), Key(KEY_ESC)},
         7},
        {"floor, Enter keeps what was shown", 2, 30, {}, {}, 30},
        {"floor 0 dB, the highest", 2, 30, {Char('0')}, {}, 100},
        {"floor -100 dB, the lowest", 2, 30, {Char('-'), Char('1'), Char('0'), Char('0')}, {}, 0},
        {"floor -150 is held at -100 while typing",
         2,
         30,
         {Char('1'), Char('5'), Char('0'), ExpectBox(ENTRY_TOO_LOW, "limited to miminum"),
          Key(KEY_ESC)},
         {},
         0},
        {"floor +5 fails the final check",
         2,
         30,
         {Char('+'), Char('5')},
         {ExpectBox(ENTRY_TOO_HIGH, "reset to old value"), Key(KEY_ESC)},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        uint8_t& field = c.item == 1 ? settings.db_per_div : settings.floor_level;
        field = c.start;
        Settings want = settings;
        (c.item == 1 ? want.db_per_div : want.floor_level) = c.want;
        PrepareLoop();
        std::vector<Step> steps;
        for (int k = 0; k < c.item; ++k)
            steps.push_back(Key(KEY_DOWN));
        steps.push_back(Key(KEY_ENTER));
        steps.insert(steps.end(), c.typed.begin(), c.typed.end());
        steps.push_back(Key(KEY_ENTER));
        steps.insert(steps.end(), c.after_enter.begin(), c.after_enter.end());
        RunMenu(steps, YAxisMenu); // closes after every Enter, even a refused value
        ExpectSettings(want);
        EXPECT_TRUE(Sent().empty());
        ExpectEffects({true, false, false});
    }
}

TEST_F(AxisMenusTest, EscAtEveryLevelChangesNothingSendsNothingAndRestoresTheScreen) {
    struct Case {
        const char* what;
        bool span_menu;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"span list", true, {Key(KEY_UP), Key(KEY_ESC)}},
        {"Y-axis menu", false, {Key(KEY_DOWN), Key(KEY_ESC)}},
        {"reference level list",
         false,
         {Key(KEY_ENTER), Key(KEY_DOWN), Key(KEY_ESC), ExpectList(Y_MENU, 0), Key(KEY_ESC)}},
        {"resolution entry",
         false,
         {Key(KEY_DOWN), Key(KEY_ENTER), Char('5'), Key(KEY_ESC), ExpectList(Y_MENU, 1),
          Key(KEY_ESC)}},
        {"floor entry",
         false,
         {Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_ENTER), Char('5'), Key(KEY_ESC),
          ExpectList(Y_MENU, 2), Key(KEY_ESC)}},
        {"unit list", false,
         Join({Keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_PGDN, KEY_ESC}),
               {ExpectList(Y_MENU, 3), Key(KEY_ESC)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNothingChanged(c.steps, c.span_menu ? SpanMenu : YAxisMenu);
    }
}

TEST_F(AxisMenusTest, YAxisMenuOpensAtTheItemChosenLastAndAtTheFirstAfterAUnit) {
    // Resolution, accepted: the next opening is at it, and Esc there keeps it.
    RunMenu({ExpectList(Y_MENU, 0), Key(KEY_DOWN), Key(KEY_ENTER), Key(KEY_ENTER)}, YAxisMenu);
    RunMenu({ExpectList(Y_MENU, 1), Key(KEY_ESC)}, YAxisMenu);
    RunMenu({ExpectList(Y_MENU, 1), Key(KEY_DOWN), Key(KEY_ENTER), Key(KEY_ESC),
             ExpectList(Y_MENU, 2), Key(KEY_ESC)},
            YAxisMenu);
    EXPECT_EQ(AxisMenuMemory().y_menu_item, 2); // an entry left with Esc still counts as chosen
    // The unit (the one in force, so no reminder): the menu again at its first item.
    RunMenu({ExpectList(Y_MENU, 2), Key(KEY_DOWN), Key(KEY_ENTER), Key(KEY_ENTER),
             ExpectList(Y_MENU, 0), Key(KEY_DOWN), Key(KEY_ESC)},
            YAxisMenu);
    EXPECT_EQ(AxisMenuMemory().y_menu_item, 0);
    RunMenu({Key(KEY_DOWN), Key(KEY_ENTER), Key(KEY_ESC), ExpectList(Y_MENU, 1), Key(KEY_ESC)},
            YAxisMenu);
    ASSERT_EQ(AxisMenuMemory().y_menu_item, 1);
    ResetAxisMenus();
    EXPECT_EQ(AxisMenuMemory().y_menu_item, 0);
}

TEST_F(AxisMenusTest, NormalisationFollowsTheChosenSpan) {
    // The curve adds 1 dB per MHz: bin 256 is 10 MHz of the 20 MHz span, 0.5 MHz of the 1 MHz
    // span; bin 0 has no correction beyond the window's.
    struct Case {
        std::vector<Step> keys;
        int correction; // at bin 256, tenths of a dB beyond the window's
    } cases[] = {
        {Keys({KEY_PGUP, KEY_ENTER}), 100},
        {Keys({KEY_DOWN, KEY_ENTER}), 5},
        {Keys({KEY_UP, KEY_ESC}), 5}, // Esc leaves the curve as it was
    };
    for (const Case& c : cases) {
        RunMenu(c.keys, SpanMenu);
        EXPECT_EQ(spectrum.level_correction[256] - spectrum.window_correction, c.correction);
        EXPECT_EQ(spectrum.level_correction[0], spectrum.window_correction);
    }
}

TEST_F(AxisMenusTest, AnInstrumentThatFallsSilentLeavesTheLinkLostForTheMainLoop) {
    struct Case {
        const char* what;
        bool span_menu;
        std::vector<Step> keys;
        Strings sent;
    } cases[] = {
        {"span",
         true,
         Keys({KEY_PGUP, KEY_ENTER}),
         {"HOR:SCA 2.5E-6", "CURVE?", "CURVE?", "CURVE?"}},
        {"reference level",
         false,
         Keys({KEY_ENTER, KEY_DOWN, KEY_ENTER}),
         {"CH1:SCA 1E-2", "TRIG:LEV 0.000;COUP DC", "CURVE?", "CURVE?", "CURVE?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        scope.blocks_left = 2; // two records of the resynchronisation, then nothing
        PrepareLoop();
        RunMenu(c.keys, c.span_menu ? SpanMenu : YAxisMenu); // returns, the menu closed
        EXPECT_TRUE(CommunicationLost());
        EXPECT_EQ(Sent(), c.sent);
        ExpectEffects({true, true, true}); // the new setting is in force all the same
    }
}

} // namespace
