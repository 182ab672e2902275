// The keyboard buffer and the key words.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/ticks.h"

namespace {

TEST(Keyboard, WordsForCharactersAndNames) {
    struct Case {
        const char* name;
        uint16_t word;
    } cases[] = {
        {"y", 0x1579},      {"Y", 0x1559},      {"5", 0x0635},        {"0", 0x0B30},
        {"+", 0x0D2B},      {"-", 0x0C2D},      {".", 0x342E},        {"a", 0x1E61},
        {"z", 0x2C7A},      {"F1", KEY_F1},     {"F10", KEY_F10},     {"Up", KEY_UP},
        {"Down", KEY_DOWN}, {"Left", KEY_LEFT}, {"Right", KEY_RIGHT}, {"PgUp", KEY_PGUP},
        {"PgDn", KEY_PGDN}, {"Enter", 0x1C0D},  {"Esc", 0x011B},      {"Backspace", 0x0E08},
        {"esc", 0x011B},    {"F11", KEY_F11},   {"Nokey", 0},         {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyWordForName(c.name), c.word) << c.name;
    EXPECT_EQ(KeyWordForChar('\r'), KEY_ENTER);
    EXPECT_EQ(KeyWordForChar('\x7f'), 0);
}

TEST(Keyboard, FifteenWordsInOrderThenFullAndFlush) {
    KeyFlush();
    EXPECT_FALSE(KeyWaiting());
    for (int i = 0; i < 17; i++)
        KeyPush(uint16_t(0x1000 + i));
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(KeyRead(), 0x1000 + i);
    EXPECT_FALSE(KeyWaiting()); // the 16th and 17th were lost

    KeyPush(KEY_F3);
    KeyPush(KEY_ESC);
    KeyFlush();
    EXPECT_FALSE(KeyWaiting());
    KeyPush(KEY_F4); // the ring works on after a flush
    EXPECT_EQ(KeyRead(), KEY_F4);
}

TEST(Keyboard, ReadWaitsThroughIdle) {
    KeyFlush();
    TickSetManual(true, false);
    int calls = 0;
    SetIdleHook(
        [](void* c) {
            int& n = *static_cast<int*>(c);
            if (++n == 3) KeyPush(KEY_ENTER);
        },
        &calls);
    EXPECT_EQ(KeyRead(), KEY_ENTER);
    EXPECT_EQ(calls, 3);
    SetIdleHook(nullptr, nullptr);
    TickSetManual(false, false);
}

TEST(Keyboard, WindowKeysMapToBiosWords) {
    struct Case {
        const char* sdl_name;
        bool shift;
        uint16_t word;
    } cases[] = {
        {"F1", false, KEY_F1},
        {"F10", false, KEY_F10},
        {"Up", false, KEY_UP},
        {"Left", false, KEY_LEFT},
        {"PageUp", false, KEY_PGUP},
        {"PageDown", false, KEY_PGDN},
        {"Return", false, KEY_ENTER},
        {"Keypad Enter", false, KEY_ENTER},
        {"Escape", false, KEY_ESC},
        {"Backspace", false, KEY_BACKSPACE},
        {"Y", false, 0x1579},
        {"Y", true, 0x1559},
        {"7", false, 0x0837},
        {"=", true, 0x0D2B},
        {"Keypad +", false, 0x0D2B},
        {"-", false, 0x0C2D},
        {".", false, 0x342E},
        {"Keypad 3", false, 0x0433},
        {"Left Shift", true, 0},
        {"Caps Lock", false, 0},
        // Keys without a function reach the program (which answers them with its error tone);
        // Delete is the keypad's delete.
        {"Delete", false, KEY_BACKSPACE},
        {"Insert", false, 0x5200},
        {"Home", false, 0x4700},
        {"End", false, 0x4F00},
        {"Tab", false, 0x0F09},
        {"F11", false, 0x8500},
        {"F12", false, 0x8600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayKeyWordForKeyName(c.sdl_name, c.shift), c.word)
            << c.sdl_name << (c.shift ? " shifted" : "");
}

TEST(Keyboard, ShiftedCharactersKeepTheirKeysScanCode) {
    struct Case {
        char c;
        uint16_t word;
    } cases[] = {{'1', 0x0221}, {'!', 0x0221}, {'a', 0x1E41}, {'A', 0x1E41}, {'\'', 0x2822},
                 {'/', 0x353F}, {' ', 0x3920}, {'\r', 0},     {'\x7f', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyWordForShiftedChar(c.c), c.word) << int(c.c);
}

} // namespace
