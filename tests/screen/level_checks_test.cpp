// The caution and the terminator reminder, shown through the real message box.
#include <gtest/gtest.h>

#include "common/toolkit_fixture.h"
#include "screen/level_checks.h"
#include "state/instrument.h"
#include "state/settings.h"

namespace {

using toolkit_test::Call;
using toolkit_test::Key;
using toolkit_test::RunScript;
using toolkit_test::TextAt;

class ReferenceBoxTest : public toolkit_test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        settings.span_index = 0;
        scope_driver.spans[0].full_scale = 1;
        scope_driver.spans[0].multiplier = 'M';
    }
    static bool OnScreen(const char* text) { return TextAt(text, BLACK, 0, 639, 0, 471); }
};

TEST_F(ReferenceBoxTest, CautionWhenTheRangePassesTooMuch) {
    settings.ref_level_index = 10;
    bool seen = false;
    RunScript({Call([&] {
                   seen = OnScreen("CAUTION! Signals above -5.5dB @ max frequency") &&
                          OnScreen("may damage the oscilloscope!!! Press Esc to continue.");
               }),
               Key(KEY_ESC)},
              [] { CheckOverload(); });
    EXPECT_TRUE(seen);
}

TEST_F(ReferenceBoxTest, NoCautionWithinTheLimit) {
    settings.ref_level_index = 9;
    RunScript({}, [] { CheckOverload(); }); // a box would need Esc to end: the script fails
}

TEST_F(ReferenceBoxTest, TerminatorReminderForDbmUnits) {
    struct Case {
        uint8_t where;
        int16_t unit;
        const char* text; // nullptr: no box
    };
    const Case cases[] = {
        {TERMINATOR_AT_STARTUP, 50,
         "The selected unit require an adequate 50ohm terminator at scope input!"},
        {TERMINATOR_IN_MENU, 600,
         "This unit require an adequate 600ohm terminator at scope input!"},
        {TERMINATOR_AT_STARTUP, 2, nullptr},
        {TERMINATOR_IN_MENU, 0, nullptr},
    };
    for (const Case& c : cases) {
        settings.ref_unit = c.unit;
        bool seen = false, shown = false;
        if (c.text == nullptr) {
            RunScript({}, [&] { shown = RemindTerminator(c.where); });
            EXPECT_FALSE(shown) << c.unit;
            continue;
        }
        RunScript({Call([&] { seen = OnScreen(c.text) && OnScreen("Press Esc to continue."); }),
                   Key(KEY_ESC)},
                  [&] { shown = RemindTerminator(c.where); });
        EXPECT_TRUE(shown) << c.unit;
        EXPECT_TRUE(seen) << c.text;
    }
}

} // namespace
