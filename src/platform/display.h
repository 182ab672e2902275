// The display backend: an SDL2 window (scaled by an integer factor, the pointer drawn as an
// overlay) or headless (no window at all). Chosen once at start-up.
#pragma once

enum DisplayKind { DISPLAY_WINDOW = 0, DISPLAY_HEADLESS = 1 };

// Selects the backend before the graphics mode is entered.
void DisplaySelect(DisplayKind kind);
DisplayKind DisplaySelected();
// Opens the display; 0 on success, non-zero when no display is available.
int DisplayOpen();
void DisplayClose();
bool DisplayIsOpen();
// Shows the framebuffer (and the pointer overlay) now.
void DisplayPresent();
// Pumps the backend's events into the keyboard queue and the pointer model.
void DisplayPump();
// The colour of the margin around the scaled screen (the VGA overscan colour).
void DisplaySetBorder(int colour);
// True when the user closed the window (the program treats it as Esc).
bool DisplayQuitRequested();
