// The table each display backend fills in; display.cpp calls through the selected one.
#pragma once

struct DisplayBackend {
    int (*open)(); // 0 on success
    void (*close)();
    void (*present)();       // shows the framebuffer and the pointer overlay now
    bool (*pump)();          // events into the keyboard queue and the pointer model; true
                             // when it took any or placed the system's pointer
    bool (*needs_present)(); // the picture on the display differs from what it should show
    int (*event_fd)();       // the connection to watch for events, or -1
    int (*present_interval_ms)();
    int (*deadline_ms)(); // ms until it has something to do without an event, or -1
};

extern const DisplayBackend display_window_backend;
extern const DisplayBackend display_headless_backend;

// For the backends: the margin colour, and the user's request to close the window.
int DisplayBorderColour();
void DisplaySetError(const char* text);
// For the window backend: the window system went away (a quit request follows).
void DisplayReportLost();
