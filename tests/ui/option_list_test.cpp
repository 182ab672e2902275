// Option lists: opening, keys and buttons, scrolling, the thumb, results and the screen.
#include "ui/option_list.h"

#include "common/toolkit_fixture.h"

using namespace toolkit_test;

namespace {

// Lists of the program are centred on (320, 253): the box is (192, 125)-(448, 381).
constexpr int X = 192, Y = 125;

class OptionListTest : public ToolkitTest {
  protected:
    char names[OPTION_LIST_MAX_ITEMS][40];
    OptionListDef def = {};
    int16_t result = 0;

    void MakeList(int n, const char* title = "Frequency span") {
        def.centre_x = 320;
        def.centre_y = 253;
        def.count = static_cast<uint8_t>(n);
        def.title = title;
        for (int i = 0; i < n && i < OPTION_LIST_MAX_ITEMS; ++i) {
            std::snprintf(names[i], sizeof names[i], "Item %02d", i);
            def.items[i] = names[i];
        }
    }

    void Run(std::vector<Step> steps, int16_t selected) {
        RunScript(std::move(steps), [&] { result = OptionList(&def, selected); });
    }

    // Item text in visible row j (left-aligned at X + 24, centred on Y + 55 + 20j).
    bool RowShows(int j, const char* text) {
        const int cy = Y + 55 + 20 * j;
        return TextAt(text, BLACK, X + 23, X + 25, cy - 5, cy - 3);
    }

    // The visible row that carries the highlight, -1 when none or more than one does.
    int HighlightRow() {
        int found = -1;
        for (int r = 0; r < 8; ++r) {
            const bool on =
                Px(X + 100, Y + 48 + 20 * r) == DARKGRAY && Px(X + 100, Y + 60 + 20 * r) == WHITE;
            const bool off = Px(X + 100, Y + 48 + 20 * r) == LIGHTGRAY &&
                             Px(X + 100, Y + 60 + 20 * r) == LIGHTGRAY;
            if (on) {
                if (found >= 0) return -1;
                found = r;
            } else if (!off) {
                return -1;
            }
        }
        return found;
    }

    // The thumb's offset in the track, -1 when none or more than one is drawn.
    int Thumb() {
        int found = -1;
        for (int t = 0; t <= 162; ++t) {
            if (Px(X + 230, Y + 46 + t) != WHITE) continue;
            if (found >= 0 || Px(X + 230, Y + 48 + t) != DARKGRAY) return -1;
            found = t;
        }
        return found;
    }

    // The rows show items top .. top + 7 (as far as there are), the highlight is on `row` and
    // the thumb at `thumb`.
    void ExpectView(int top, int row, int thumb) {
        for (int j = 0; j < 8 && top + j < def.count; ++j)
            EXPECT_TRUE(RowShows(j, names[top + j])) << "row " << j << " item " << top + j;
        EXPECT_EQ(HighlightRow(), row);
        EXPECT_EQ(Thumb(), thumb);
    }

    Step View(int top, int row, int thumb) {
        return Call([=, this] { ExpectView(top, row, thumb); });
    }
};

} // namespace

TEST_F(OptionListTest, OpenedOnTheLastOfTwentyOneItems) {
    MakeList(21);
    Run({Call([&] {
             ExpectView(13, 7, 162);
             EXPECT_TRUE(CentredTextAt("Frequency span", BLACK, X + 102, Y + 22));
         }),
         Key(KEY_ESC)},
        20);
    EXPECT_EQ(result, -1);
}

TEST_F(OptionListTest, StartIndexIsLimitedToTheList) {
    MakeList(5);
    Run({View(0, 4, 162), Key(KEY_ENTER)}, 30);
    EXPECT_EQ(result, 4);
    Run({View(0, 0, 0), Key(KEY_ENTER)}, -3);
    EXPECT_EQ(result, 0);
}

TEST_F(OptionListTest, PageDownAndUp) {
    MakeList(21);
    Run({Key(KEY_PGDN), View(1, 7, 8 * 162 / 20), Key(KEY_PGDN), View(9, 7, 16 * 162 / 20),
         Key(KEY_PGDN), View(13, 7, 162), Key(KEY_PGDN), View(13, 7, 162), Key(KEY_ENTER)},
        0);
    EXPECT_EQ(result, 20);

    Run({Key(KEY_PGUP), View(0, 0, 0), Key(KEY_ENTER)}, 5);
    EXPECT_EQ(result, 0);
    Run({Key(KEY_PGUP), View(12, 0, 12 * 162 / 20), Key(KEY_PGUP), View(4, 0, 4 * 162 / 20),
         Key(KEY_PGUP), View(0, 0, 0), Key(KEY_ENTER)},
        20);
    EXPECT_EQ(result, 0);

    // A short list: page down goes to its last item.
    MakeList(5);
    Run({Key(KEY_PGDN), View(0, 4, 162), Key(KEY_ENTER)}, 1);
    EXPECT_EQ(result, 4);
}

TEST_F(OptionListTest, UpAndDownScrollAtTheEdges) {
    MakeList(10);
    std::vector<Step> steps = {Key(KEY_UP), View(0, 0, 0)};
    for (int i = 0; i < 8; ++i)
        steps.push_back(Key(KEY_DOWN));
    steps.push_back(View(1, 7, 8 * 162 / 9));
    steps.push_back(Key(KEY_DOWN));
    steps.push_back(Key(KEY_DOWN)); // already on the last item
    steps.push_back(View(2, 7, 162));
    for (int i = 0; i < 7; ++i)
        steps.push_back(Key(KEY_UP));
    steps.push_back(View(2, 0, 2 * 162 / 9));
    steps.push_back(Key(KEY_UP));
    steps.push_back(View(1, 0, 162 / 9));
    steps.push_back(Key(KEY_ENTER));
    Run(steps, 0);
    EXPECT_EQ(result, 1);
}

TEST_F(OptionListTest, NumberButtonsChooseAVisibleRow) {
    MakeList(2);
    Run({Char('3'), View(0, 0, 0), Char('2')}, 0);
    EXPECT_EQ(result, 1);

    // In a scrolled list the number counts from the first visible row; a click works too.
    MakeList(21);
    std::vector<Step> steps = {View(13, 7, 162)};
    Click(steps, X + 200, Y + 44 + 20 * 2 + 5); // "3"
    Run(steps, 20);
    EXPECT_EQ(result, 15);
}

TEST_F(OptionListTest, HeldDownButtonMovesOneItemPerPollWithAClick) {
    MakeList(21);
    Run({Press(X + 224, Y + 224), Idles(9), Release(X + 224, Y + 224), Key(KEY_ENTER)}, 0);
    ASSERT_GE(result, 2);
    ASSERT_LT(result, 20);
    // The poller's tone for the press and for Enter, and one click per item.
    EXPECT_EQ(TonesOf(2000), result + 2);

    // Held long enough, it stops on the last item.
    MakeList(5);
    Run({Press(X + 224, Y + 224), Idles(40), Release(X + 224, Y + 224), View(0, 4, 162),
         Key(KEY_ENTER)},
        0);
    EXPECT_EQ(result, 4);

    // The up button, held from the bottom.
    Run({Press(X + 224, Y + 20), Idles(40), Release(X + 224, Y + 20), Key(KEY_ENTER)}, 4);
    EXPECT_EQ(result, 0);
}

TEST_F(OptionListTest, UpAndDownKeysActOncePerStroke) {
    MakeList(21);
    Run({Key(KEY_DOWN), Key(KEY_DOWN), Key(KEY_DOWN), Idles(20), View(0, 3, 3 * 162 / 20),
         Key(KEY_ENTER)},
        0);
    EXPECT_EQ(result, 3);
}

TEST_F(OptionListTest, EscReturnsMinusOneAfterMovesAndTheScreenComesBack) {
    MakeList(21);
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    Run({Call([&] {
             EXPECT_EQ(ChangedOutside(before, X, Y, X + 256, Y + 256), 0);
             EXPECT_EQ(pointer.min_x, X);
             EXPECT_EQ(pointer.min_y, Y);
             EXPECT_EQ(pointer.max_x, X + 256);
             EXPECT_EQ(pointer.max_y, Y + 256);
             EXPECT_EQ(pointer.x, X + 75);
             EXPECT_EQ(pointer.y, Y + 246);
             EXPECT_TRUE(PointerVisible());
         }),
         Key(KEY_DOWN), Key(KEY_PGDN), Key(KEY_ESC)},
        3);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Snapshot(), before);
    ExpectPointerBack();

    // Esc by its button.
    std::vector<Step> steps = {Key(KEY_DOWN)};
    Click(steps, X + 100, Y + 230);
    Run(steps, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OptionListTest, NoMemoryOrNoItemsDrawsNothing) {
    MakeList(5);
    PaintPattern();
    ShowPointerAt(53, 438);
    const Screen before = Snapshot();
    SetBoxBufferBudget(0);
    EXPECT_EQ(OptionList(&def, 0), -2);
    SetBoxBufferBudget(-1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(pointer.max_y, 479);
    def.count = 0;
    EXPECT_EQ(OptionList(&def, 0), -1);
    EXPECT_EQ(OptionList(nullptr, 0), -1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OptionListTest, OneItemListHasItsThumbAtTheTop) {
    MakeList(1);
    Run({Key(KEY_DOWN), Key(KEY_PGDN), View(0, 0, 0), Key(KEY_ENTER)}, 0);
    EXPECT_EQ(result, 0);
}

TEST_F(OptionListTest, LongTextsStayInsideTheirPlaces) {
    // Items of 20 characters and more are cut at 20, the title at 22: the number buttons and the
    // scroll bar look the same as with short texts.
    MakeList(8);
    Screen short_texts;
    Run({Call([&] { short_texts = Snapshot(); }), Key(KEY_ESC)}, 0);

    static const char long_item[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 8; ++i)
        def.items[i] = long_item;
    def.title = "A very long title for an option list box";
    PaintPattern();
    const Screen before = Snapshot();
    Run({Call([&] {
             EXPECT_EQ(ChangedOutside(before, X, Y, X + 256, Y + 256), 0);
             for (int y = Y; y <= Y + 256; ++y)
                 for (int x = X + 192; x <= X + 256; ++x)
                     ASSERT_EQ(Px(x, y), short_texts[y * FB_WIDTH + x]) << x << "," << y;
             EXPECT_TRUE(RowShows(0, "ABCDEFGHIJKLMNOPQRST"));
             EXPECT_TRUE(CentredTextAt("A very long title for ", BLACK, X + 102, Y + 22));
         }),
         Key(KEY_DOWN), Key(KEY_ESC)},
        0);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OptionListTest, BoxStaysOnTheScreen) {
    MakeList(3);
    def.centre_x = 0;
    def.centre_y = 1000;
    Run({Call([] {
             EXPECT_EQ(Px(128, 223), WHITE);    // ring 0 at the top, (0, 223)-(256, 479)
             EXPECT_EQ(Px(128, 479), DARKGRAY); // and at the bottom
         }),
         Key(KEY_ENTER)},
        2);
    EXPECT_EQ(result, 2);
}

TEST_F(OptionListTest, OpenListLooksAsItShould) {
    MakeList(21);
    setfillstyle(SOLID_FILL, CYAN);
    bar(0, 0, 639, 479);
    Run({Key(KEY_DOWN), Key(KEY_DOWN),
         Call([] { ExpectScreenMatchesReference("option_list.png"); }), Key(KEY_ESC)},
        9);
}
