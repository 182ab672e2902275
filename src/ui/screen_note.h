// A short note on the screen (a saved document's name): one line in a free band of the main
// screen for a few seconds. The pixels under it are kept and put back when it goes, so nothing
// it covered changes; it goes before any box opens or any document reads the screen, so no box
// ever saves it under itself and no document holds it.
#pragma once
#include <cstdint>

// The band: between the Esc button and the cursor buttons' panel, above the button bar.
constexpr int16_t NOTE_LEFT = 56;
constexpr int16_t NOTE_TOP = 418;
constexpr int16_t NOTE_RIGHT = 404;
constexpr int16_t NOTE_BOTTOM = 433;
// How long a note stays: 4 s in ticks of 55 ms.
constexpr uint32_t NOTE_TICKS = 73;

// Shows text (cut to the band's width) for NOTE_TICKS, in place of a note shown before.
void ShowScreenNote(const char* text);
// Puts back what the note covered; nothing when no note is shown.
void EraseScreenNote();
// Erases the note once its time is up; until then asks Idle() to wake when it is.
void ScreenNoteStep();
bool ScreenNoteShown();
