// The toolkit's event codes: what a button set reports for a button or a key. A key with a
// character gives the character, upper-cased (Esc 27, Enter 13, Backspace 8, 'y' 'Y'); a key
// without one gives its whole key word (F1 0x3B00, Up 0x4800). Event codes have a type of their
// own, so that an event code compared with a keyboard key word (KEY_ESC is 0x011B, not 27) does
// not compile.
#pragma once
#include <cstdint>
#include <ostream>

#include "platform/keyboard.h"

enum class EventCode : uint16_t {};

constexpr uint16_t EventValue(EventCode code) {
    return static_cast<uint16_t>(code);
}

// The event code of a character key (letters upper-cased).
constexpr EventCode EventForChar(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return EventCode{static_cast<uint8_t>(c)};
}

constexpr EventCode EVENT_NONE{0};
constexpr EventCode EVENT_DELETE{8}; // Backspace
constexpr EventCode EVENT_ENTER{13};
constexpr EventCode EVENT_ESC{27};
constexpr EventCode EVENT_F1{KEY_F1};
constexpr EventCode EVENT_F2{KEY_F2};
constexpr EventCode EVENT_F3{KEY_F3};
constexpr EventCode EVENT_F4{KEY_F4};
constexpr EventCode EVENT_F5{KEY_F5};
constexpr EventCode EVENT_F6{KEY_F6};
constexpr EventCode EVENT_F7{KEY_F7};
constexpr EventCode EVENT_F8{KEY_F8};
constexpr EventCode EVENT_F9{KEY_F9};
constexpr EventCode EVENT_F10{KEY_F10};
constexpr EventCode EVENT_F12{KEY_F12};
constexpr EventCode EVENT_UP{KEY_UP};
constexpr EventCode EVENT_DOWN{KEY_DOWN};
constexpr EventCode EVENT_LEFT{KEY_LEFT};
constexpr EventCode EVENT_RIGHT{KEY_RIGHT};
constexpr EventCode EVENT_PGUP{KEY_PGUP};
constexpr EventCode EVENT_PGDN{KEY_PGDN};

// The key word's event code: the character upper-cased, or the whole word for keys without a
// character.
constexpr EventCode KeyEventCode(uint16_t key_word) {
    const char c = static_cast<char>(key_word & 0xFF);
    return c == 0 ? EventCode{key_word} : EventForChar(c);
}

// For test and log messages: the code's value.
inline std::ostream& operator<<(std::ostream& out, EventCode code) {
    return out << EventValue(code);
}
