// The pointer model: what a resident mouse driver keeps. Moved by the display backend (window
// events or a script) and read through the mouse calls of the toolkit.
#pragma once
#include <cstdint>

struct PointerModel {
    bool present;    // the backend has a pointer (window, or headless with a script)
    int x, y;        // position, kept inside the limits
    bool down[2];    // 0 left, 1 right
    int presses[2];  // presses since the last query of that button
    int releases[2]; // releases since the last query
    int press_x[2], press_y[2];
    int release_x[2], release_y[2];
    int min_x, min_y, max_x, max_y; // limits rectangle
    int visibility;    // 0 shown, below 0 hidden (hide lowers, show raises to at most 0)
    bool overlay_held; // the overlay's redraw is held (the live display's drawing step)
    // Queries of a press counter so far: once the program asks for new presses, a release
    // handed over by a script is no longer awaited.
    unsigned press_queries;
    // The click zone: a rectangle outside the limits where a left press is taken as a click at
    // its own place (the graticule, while the main screen is in front), never as a press of
    // the limited pointer. Off until the program sets it; new limits turn it off.
    bool zone_on;
    int zone_min_x, zone_min_y, zone_max_x, zone_max_y;
    int raw_x, raw_y;   // the last position handed over, before the limits
    int zone_clicks;    // clicks in the zone not yet taken
    int zone_x, zone_y; // where the last of them was
    bool zone_press;    // the left button went down in the zone: its release is the zone's
};

extern PointerModel pointer;

// Resets the model to the driver's state after a reset: centre of the screen, limits the whole
// screen, hidden, counters cleared. `present` is left as the backend set it.
void PointerReset();
// Host-side events, in screen pixels; the position is clamped to the limits.
void PointerMoveTo(int x, int y);
void PointerButton(int button, bool down);
// Limits; the position is moved inside them.
void PointerSetLimits(int min_x, int min_y, int max_x, int max_y);
void PointerShow();
void PointerHide();
// True when the pointer is to be drawn over the screen.
bool PointerVisible();
// Sets the click zone (see PointerModel); a new zone drops the clicks not yet taken, the same
// one again keeps them.
void PointerSetClickZone(int min_x, int min_y, int max_x, int max_y);
// True when (x, y) lies in the click zone while it is on.
bool PointerInClickZone(int x, int y);
// Takes the clicks in the zone: true when there was one, with the place of the last.
bool PointerTakeZoneClick(int* x, int* y);
