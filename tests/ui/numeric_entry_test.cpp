// Numeric entry and its seven-segment display: typing rules, limits, boxes, results.
#include "ui/numeric_entry.h"

#include <climits>
#include <sstream>

#include "common/toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// Segment probes of a cell (offsets from its top-left corner) and the characters they make.
struct Probe {
    int dx, dy;
};
// The order of these probes is the order of the characters in Glyph::lit; changing one without the
// other would make the display read wrongly.
constexpr Probe kSegments[7] = {{7, 5},  {7, 11}, {7, 17}, {3, 8},
                                {3, 14}, {12, 8}, {12, 14}}; // T M B UL LL UR LR
// A '1' in lit stands for a lit, yellow segment and a '0' for an unlit, light red one. For example
// '7' is "1000011": the top and both right-hand segments.
struct Glyph {
    char c;
    const char* lit; // T M B UL LL UR LR
};
constexpr Glyph kGlyphs[] = {
    {' ', "0000000"}, {'-', "0100000"}, {'0', "1011111"}, {'1', "0000011"},
    {'2', "1110110"}, {'3', "1110011"}, {'4', "0101011"}, {'5', "1111001"},
    {'6', "1111101"}, {'7', "1000011"}, {'8', "1111111"}, {'9', "1111011"},
};

// Reads the display at (x, y) with i + d + 1 cells; a '.' is put after cell i when d > 0, and
// '?' stands for a cell that is no character or has a colour other than yellow or light red.
std::string ReadDisplay(int x, int y, int i, int d) {
    std::string text;
    // Cell 0 holds the sign, cells 1 to i the integer digits and the remaining d cells the
    // decimals, hence i + d + 1 cells, 16 pixels apart.
    for (int k = 0; k <= i + d; ++k) {
        // Eight zeroed characters for seven segments, so the string is already terminated for
        // strcmp.
        char lit[8] = {};
        for (int s = 0; s < 7; ++s) {
            const int p = Px(x + 16 * k + kSegments[s].dx, y + kSegments[s].dy);
            // The 'x' of any other colour occurs in no glyph, so a partly overdrawn cell is read
            // as '?' and the comparison fails.
            lit[s] = p == YELLOW ? '1' : (p == LIGHTRED ? '0' : 'x');
        }
        char c = '?';
        for (const Glyph& g : kGlyphs)
            if (std::strcmp(g.lit, lit) == 0) c = g.c;
        text += c;
        // The point is added from the field's layout and not read from the screen. The pixels of
        // the dots are checked by the ColoursAndDots test. With i = 2, d = 2 and the value 1234,
        // the text is " 12.34".
        if (k == i && d > 0) text += '.';
    }
    return text;
}

// The entry of the menus, at (224, 142): display at (235, 182), caret marks on row 203, and
// its warning boxes centred on (320, 187), so spanning (170, 147)-(470, 227).
constexpr int EX = 224, EY = 142;

// Returns the cell whose caret mark is yellow, -1 when there is none and -2 when there is more
// than one, so that a caret left behind in an old cell fails the check.
int CaretCell(int cells) {
    int found = -1;
    for (int k = 0; k < cells; ++k) {
        // The marks are 3 pixels right of the left side of their cells, as the display itself
        // starts at EX + 11.
        const int p = Px(EX + 14 + 16 * k, EY + 61);
        if (p == YELLOW) {
            if (found >= 0) return -2;
            found = k;
        }
    }
    return found;
}

// Expects both lines at the fixed place of the entry's warning box, whose top is 187 - 40 = 147,
// with the same text offsets as any message box.
bool WarningShows(const std::string& line1, const std::string& line2) {
    return CentredTextAt(line1.c_str(), BLACK, 320, 147 + 53) &&
           CentredTextAt(line2.c_str(), BLACK, 320, 147 + 66);
}

class NumericEntryTest : public ToolkitTest {
  protected:
    // Builds input steps from words: "5", "+", "-", "." type that key; "Enter", "Esc", "BS";
    // "=TEXT" checks the display; "^N" the caret cell (-1 none); "!LINE1|LINE2" checks the
    // warning box that is open and closes it with Esc.
    std::vector<Step> Steps(const std::vector<std::string>& words, int i, int d) {
        std::vector<Step> steps;
        for (const std::string& w : words) {
            // The named keys are compared as whole words before the first character is looked at;
            // otherwise "Enter" would end up in the last branch and type an 'E'.
            if (w == "Enter") {
                steps.push_back(Key(KEY_ENTER));
            } else if (w == "Esc") {
                steps.push_back(Key(KEY_ESC));
            } else if (w == "BS") {
                steps.push_back(Key(KEY_BACKSPACE));
            } else if (w[0] == '=') {
                // The checks capture by value, since they run after Steps has returned and its
                // locals are gone.
                const std::string want = w.substr(1);
                steps.push_back(Call(
                    [=] { EXPECT_EQ(ReadDisplay(EX + 11, EY + 40, i, d), want) << "display"; }));
            } else if (w[0] == '^') {
                const int want = std::stoi(w.substr(1));
                steps.push_back(Call([=] { EXPECT_EQ(CaretCell(i + d + 1), want) << "caret"; }));
            } else if (w[0] == '!') {
                // For "!AB|CD" the bar is at index 3: substr(1, 2) gives "AB" and substr(4) gives
                // "CD".
                const size_t bar = w.find('|');
                const std::string l1 = w.substr(1, bar - 1), l2 = w.substr(bar + 1);
                steps.push_back(Call(
                    [=] { EXPECT_TRUE(WarningShows(l1, l2)) << "warning " << l1 << " / " << l2; }));
                // This Esc goes to the warning box and not to the entry beneath it, so the
                // following words are typed into the entry again.
                steps.push_back(Key(KEY_ESC));
            } else {
                steps.push_back(Char(w[0]));
            }
        }
        return steps;
    }
};

class DrawDigitsTest : public ToolkitTest {};

// One run of the entry. The limits, start and stored values are whole numbers counted in units of
// the last decimal: with d = 2, 1230 means 12.30. The result is the code of the closing key, 13
// for Enter and 27 for Esc.
struct EntryCase {
    const char* name;
    int8_t i, d;
    int32_t lo, hi, start;
    std::vector<std::string> words;
    int16_t result;
    int32_t stored;
};

} // namespace

TEST_F(DrawDigitsTest, CharactersSignAndBlanks) {
    // The sign stays in the leftmost cell instead of moving next to the number, so -5 in three
    // digits reads "-  5". Leading zeros are blank, but decimals are always filled: 5 with two
    // decimals reads "   .05". A plain zero without decimals still shows one 0.
    struct Case {
        int8_t i, d;
        int32_t v;
        const char* shown;
    } cases[] = {
        {3, 0, 256, " 256"},
        {3, 0, -5, "-  5"},
        {3, 0, 0, "   0"},
        {2, 2, 5, "   .05"}, // below 1: no units digit
        {2, 2, 1234, " 12.34"},
        {7, 0, 1234567, " 1234567"},
        {1, 6, -890123, "- .890123"},
        {4, 3, -9876543, "-9876.543"},
        {1, 0, 9, " 9"},
    };
    for (const Case& c : cases) {
        FbClear();
        // The last argument 0 draws the background as well as the characters, and a return of 0
        // means that the value was drawn.
        EXPECT_EQ(DrawDigits(100, 100, c.i, c.d, c.v, 0), 0);
        EXPECT_EQ(ReadDisplay(100, 100, c.i, c.d), c.shown) << c.v;
    }
}

TEST_F(DrawDigitsTest, ColoursAndDots) {
    FbClear();
    DrawDigits(100, 100, 2, 2, 1234, 0);
    // The background covers 16 pixels per cell plus one closing column, here 100 to 180, and 21
    // rows, 100 to 120. The black pixels just beyond it prove that nothing is painted further out.
    EXPECT_EQ(Px(100, 100), RED);
    EXPECT_EQ(Px(100 + 16 * 4 + 16, 120), RED); // the background's far corner
    EXPECT_EQ(Px(100 + 16 * 4 + 17, 120), BLACK);
    EXPECT_EQ(Px(100, 121), BLACK);
    for (int k = 0; k < 5; ++k) {
        // The units digit is in cell 2 here, so its dot, a square of 2 by 2 pixels, is the lit
        // one.
        const int dot = k == 2 ? YELLOW : LIGHTRED;
        for (int dx : {14, 15})
            for (int dy : {17, 18})
                EXPECT_EQ(Px(100 + 16 * k + dx, 100 + dy), dot) << k;
    }
    // Without decimals the dot after the last digit is lit.
    FbClear();
    DrawDigits(100, 100, 3, 0, 7, 0);
    EXPECT_EQ(Px(100 + 48 + 14, 117), YELLOW);
    EXPECT_EQ(Px(100 + 32 + 14, 117), LIGHTRED);
}

TEST_F(DrawDigitsTest, CharactersOnlyModeKeepsTheBackground) {
    FbClear();
    // With 888 all segments of three cells are lit. The following 1 must therefore switch the
    // unused ones back to light red, or the old digits would show through.
    DrawDigits(100, 100, 3, 0, 888, 0);
    // A green mark on the red background, away from the segments. It survives only if the -1 mode
    // leaves the background alone.
    putpixel(101, 101, GREEN);
    EXPECT_EQ(DrawDigits(100, 100, 3, 0, 1, -1), 0);
    EXPECT_EQ(Px(101, 101), GREEN);
    EXPECT_EQ(ReadDisplay(100, 100, 3, 0), "   1");
}

TEST_F(DrawDigitsTest, RefusesWhatDoesNotFit) {
    // A field needs at least one integer digit, no negative count and at most seven digits in all,
    // and the value has to fit into them: 1000 needs four digits in a field of three. INT32_MIN is
    // a case of its own because its positive counterpart does not fit in 32 bits.
    struct Case {
        int8_t i, d;
        int32_t v;
    } cases[] = {{0, 3, 1},     {4, 4, 1},         {3, 0, 1000}, {3, 0, -1000},
                 {2, 2, 10000}, {7, 0, INT32_MIN}, {-1, 2, 0},   {2, -1, 0}};
    FbClear();
    const Screen before = Snapshot();
    for (const Case& c : cases)
        EXPECT_EQ(DrawDigits(100, 100, c.i, c.d, c.v, 0), -1) << int(c.i) << " " << c.v;
    EXPECT_EQ(ChangedPixels(before), 0);
}

TEST_F(NumericEntryTest, TypingRulesLimitsAndResults) {
    // The first two texts appear while typing, when the value is set to the limit it passed. The
    // other two appear on Enter, when the old value comes back. They are compared with the drawn
    // text, so they must match the box letter for letter.
    const char* high_live = "!Value too high........|limited to maximum";
    const char* low_live = "!Value too low.........|limited to miminum";
    const char* high_enter = "!Value too high........|reset to old value";
    const char* low_enter = "!Value too low.........|reset to old value";
    // A limit is checked while typing only where further digits would lead further away from it.
    // With 2 to 256, typing 300 is cut to 256 at once, but a 1 may still become 12 and is refused
    // only on Enter. Enter ends the entry with 13 even when the value is refused, and the old one
    // stays stored. The sign comes from the old value: after -80 a 5 reads as -5 until '+' is
    // typed. In the last case 3 with one decimal becomes -3.0, stored as -30.
    const EntryCase cases[] = {
        {"clamped to the maximum while typing",
         3,
         0,
         2,
         256,
         100,
         {"= 100", "^3", "3", "=   3", "0", "=  30", "0", high_live, "= 256", "5", "= 256",
          "Enter"},
         13,
         256},
        {"below the minimum on Enter",
         3,
         0,
         2,
         256,
         100,
         {"1", "=   1", "Enter", low_enter},
         13,
         100},
        {"sign from the old value",
         3,
         0,
         -100,
         0,
         -80,
         {"=- 80", "5", "=-  5", "+", "=   5", "Enter", high_enter},
         13,
         -80},
        {"clamped to the minimum while typing",
         3,
         0,
         -100,
         100,
         0,
         {"-", "=   0", "2", "=-  2", "0", "=- 20", "0", low_live, "=-100", "Enter"},
         13,
         -100},
        {"two decimals",
         2,
         2,
         0,
         9999,
         0,
         {"^2", "1", "=  1.00", "^2",  "2", "= 12.00", ".",  "= 12.00", "^3", "3",    "= 12.30",
          "^4", "4", "= 12.34", "^-1", "5", "= 12.34", "BS", "= 12.30", "^4", "Enter"},
         13,
         1230},
        {"a dot without decimals does nothing",
         3,
         0,
         0,
         999,
         5,
         {"7", ".", "8", "=  78", "Enter"},
         13,
         78},
        {"Backspace on integer digits",
         3,
         0,
         0,
         999,
         5,
         {"1", "2", "=  12", "BS", "=   1", "BS", "=   0", "BS", "=   0", "4", "=   4", "Enter"},
         13,
         4},
        {"leading zeros are not counted",
         3,
         0,
         0,
         999,
         5,
         {"0", "0", "0", "1", "2", "3", "= 123", "Enter"},
         13,
         123},
        {"a third integer digit of a two-digit field goes to the decimals",
         2,
         1,
         0,
         999,
         0,
         {"4", "5", "6", "= 45.6", "Enter"},
         13,
         456},
        {"Esc first leaves the value", 3, 0, 0, 999, 42, {"Esc"}, 27, 42},
        {"Esc after typing leaves the value", 3, 0, 0, 999, 42, {"9", "=   9", "Esc"}, 27, 42},
        {"Enter first stores the old value", 3, 0, 0, 999, 42, {"Enter"}, 13, 42},
        {"Enter first still checks the old value", 3, 0, 2, 256, 1, {"Enter", low_enter}, 13, 1},
        {"minus on a positive range is caught on Enter",
         3,
         0,
         2,
         256,
         100,
         {"-", "5", "=-  5", "Enter", low_enter},
         13,
         100},
        {"negative range checks its upper limit on Enter",
         3,
         1,
         -500,
         -10,
         -200,
         {"3", "=-  3.0", "Enter"},
         13,
         -30},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaintPattern();
        const Screen before = Snapshot();
        // A fresh variable for each case, so that a value stored by one case cannot serve as the
        // old value of the next.
        int32_t value = c.start;
        int16_t result = 0;
        RunScript(Steps(c.words, c.i, c.d), [&] {
            result = NumericEntry(EX, EY, c.i, c.d, c.lo, c.hi, &value, "Number of averages");
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(value, c.stored);
        // Covers the warning boxes too: what they saved has to be put back before the entry
        // restores its own background.
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(NumericEntryTest, KeypadByMouse) {
    // The keypad is at (232, 212): "7" at (0, 64), "Delete" at (112, 32), "Enter" at (112, 64).
    int32_t value = 0;
    int16_t result = 0;
    std::vector<Step> steps;
    // The script builds 72, deletes the 2, then makes the remaining 7 negative. The minus is thus
    // accepted after the digits and acts on the value already typed, which gives -7 on Enter.
    Click(steps, 232 + 10, 212 + 64 + 10);
    Click(steps, 232 + 32 + 10, 212 + 10); // "2"
    steps.push_back(Call([] { EXPECT_EQ(ReadDisplay(EX + 11, EY + 40, 3, 0), "  72"); }));
    Click(steps, 232 + 112 + 30, 212 + 32 + 10);
    Click(steps, 232 + 144 + 10, 212 + 10); // "-"
    Click(steps, 232 + 112 + 30, 212 + 64 + 10);
    RunScript(steps, [&] { result = NumericEntry(EX, EY, 3, 0, -999, 999, &value, "Trigger"); });
    EXPECT_EQ(result, 13);
    EXPECT_EQ(value, -7);
}

TEST_F(NumericEntryTest, PointerConfinedAlsoAfterAWarning) {
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    // Used twice, on opening and after the warning is closed. The warning box sets limits of its
    // own and has to give back those of the entry, not those of the whole screen.
    auto confined = [] {
        EXPECT_EQ(pointer.min_x, EX);
        EXPECT_EQ(pointer.min_y, EY);
        EXPECT_EQ(pointer.max_x, EX + 192);
        EXPECT_EQ(pointer.max_y, EY + 216);
        EXPECT_TRUE(PointerVisible());
    };
    int32_t value = 10;
    int16_t result = 0;
    RunScript({Call([&] {
                   confined();
                   EXPECT_EQ(pointer.x, EX + 185);
                   EXPECT_EQ(pointer.y, EY + 198);
                   EXPECT_EQ(ChangedOutside(before, EX, EY, EX + 192, EY + 216), 0);
               }),
               Char('9'), Char('9'), Call([&] {
                   // The second 9 makes 99, above the maximum of 50, and opens the warning; its
                   // right edge is 320 + 150 = 470.
                   EXPECT_EQ(pointer.max_x, 470); // the warning box's own limits
                   EXPECT_TRUE(WarningShows("Value too high........", "limited to maximum"));
               }),
               Key(KEY_ESC), Call(confined), Key(KEY_ENTER)},
              [&] { result = NumericEntry(EX, EY, 2, 0, 0, 50, &value, "Floor"); });
    EXPECT_EQ(result, 13);
    // The value was cut to the maximum while typing, so Enter finds it within the limits and
    // stores 50 without another warning.
    EXPECT_EQ(value, 50);
    EXPECT_EQ(Snapshot(), before);
    ExpectPointerBack();
}

TEST_F(NumericEntryTest, FailuresLeaveNothing) {
    // The results tell the causes apart: -2 for unusable limits or no value, -1 for no memory and
    // -3 for a value or digit layout that the display cannot show. In "value too large" 1000 is
    // within its limits, so it is the three-digit field that refuses it.
    struct Case {
        const char* name;
        int8_t i, d;
        int32_t lo, hi, value;
        int budget;
        bool null_value;
        int16_t result;
    } cases[] = {
        {"upper limit equal to the lower", 3, 0, 5, 5, 5, -1, false, -2},
        {"upper limit below the lower", 3, 0, 5, 4, 5, -1, false, -2},
        {"no value", 3, 0, 0, 9, 5, -1, true, -2},
        {"no memory", 3, 0, 0, 9, 5, 0, false, -1},
        {"value too large", 3, 0, 0, 9999, 1000, -1, false, -3},
        {"value too small", 3, 0, -9999, 0, -1000, -1, false, -3},
        {"no integer digit", 0, 3, 0, 9, 5, -1, false, -3},
        {"eight digits", 4, 4, 0, 9, 5, -1, false, -3},
    };
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBoxBufferBudget(c.budget);
        int32_t value = c.value;
        // Needs no script, since these calls must return before they wait for any input.
        EXPECT_EQ(NumericEntry(EX, EY, c.i, c.d, c.lo, c.hi, c.null_value ? nullptr : &value,
                               "Resolution"),
                  c.result);
        SetBoxBufferBudget(-1);
        // A failed call may not touch the caller's value, in contrast to Enter, which stores one.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(PointerVisible());
        EXPECT_EQ(pointer.x, 53);
        EXPECT_EQ(pointer.y, 438);
        EXPECT_EQ(pointer.max_x, 639);
    }
}

TEST_F(NumericEntryTest, BoxStaysOnTheScreen) {
    // The box spans 192 by 216 pixels, so its corner can be at most 639 - 192 = 447 and 479 - 216
    // = 263. Negative positions become 0, and a corner exactly at the maximum is left where it is.
    struct Case {
        int16_t x, y;
        int left, top;
    } cases[] = {{600, 400, 447, 263}, {-30, -5, 0, 0}, {447, 263, 447, 263}};
    for (const Case& c : cases) {
        PaintPattern();
        const Screen before = Snapshot();
        int32_t value = 1;
        RunScript({Call([&] {
                       EXPECT_EQ(Px(c.left + 96, c.top), WHITE);
                       EXPECT_EQ(Px(c.left + 96, c.top + 216), DARKGRAY);
                       // The display keeps its offset of (11, 40) from the corrected corner and
                       // not from the position asked for.
                       EXPECT_EQ(ReadDisplay(c.left + 11, c.top + 40, 3, 0), "   1");
                       EXPECT_EQ(ChangedOutside(before, c.left, c.top, c.left + 192, c.top + 216),
                                 0);
                   }),
                   Key(KEY_ESC)},
                  [&] { NumericEntry(c.x, c.y, 3, 0, 0, 999, &value, "Place"); });
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(NumericEntryTest, LongTitleStaysInItsFrame) {
    PaintPattern();
    const Screen before = Snapshot();
    int32_t value = 1;
    RunScript({Call([&] {
                   EXPECT_EQ(ChangedOutside(before, EX, EY, EX + 192, EY + 216), 0);
                   // The title is cut to its first 21 characters, which still fit between the
                   // frame's edges at EX + 8 and EX + 184.
                   EXPECT_TRUE(CentredTextAt("A title much too long", BLACK, EX + 97, EY + 16));
                   // The title frame's edges are untouched by the text.
                   for (int y = EY + 6; y <= EY + 32; ++y) {
                       EXPECT_NE(Px(EX + 184, y), BLACK);
                       EXPECT_NE(Px(EX + 8, y), BLACK);
                   }
               }),
               Key(KEY_ESC)},
              [&] {
                  NumericEntry(EX, EY, 3, 0, 0, 999, &value,
                               "A title much too long for the entry box");
              });
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(NumericEntryTest, OpenEntryLooksAsItShould) {
    setfillstyle(SOLID_FILL, CYAN);
    bar(0, 0, 639, 479);
    // Reads as 160.0 with one decimal. The typed 12.5 appears in the picture, but Esc drops it, so
    // the variable must still hold 1600 at the end.
    int32_t value = 1600;
    RunScript({Char('1'), Char('2'), Char('.'), Char('5'),
               Call([] { ExpectScreenMatchesReference("numeric_entry.png"); }), Key(KEY_ESC)},
              [&] { NumericEntry(EX, EY, 3, 1, 0, 9999, &value, "Resolution dB/div"); });
    EXPECT_EQ(value, 1600);
}
