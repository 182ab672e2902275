// The window backend: an SDL2 window of any size showing the framebuffer scaled to fit with its
// aspect kept (by a whole factor, each pixel a sharp square, wherever that leaves no more than
// the design's margin; otherwise as large as fits, each pixel repeated the nearest number of
// times) inside a margin in the border colour, with the pointer drawn over the picture on its way
// to the screen (never into the framebuffer). The system's pointer stays the user's: it is never
// held in the window; over the part of the screen the program confines its pointer to it is hidden
// and the drawn one follows it, elsewhere it shows and the drawn one waits at the edge nearest to
// it.
//
// Two ways to the screen: the window's own surface (the default), into which a present scales
// only the rows that changed and hands just those to the window system; or, with
// ORVANTE_RENDERER=accelerated, an SDL renderer (OpenGL or whatever SDL picks) that uploads and
// draws the whole picture each time. Where OpenGL is a software rasteriser (a virtual or remote
// display) the renderer costs several times the processor time and memory of the surface.
#include <SDL.h>
#include <SDL_syswm.h>
#include <csetjmp>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/display.h"
#include "platform/display_backend.h"
#include "platform/end_signals.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen_changes.h"

namespace {

constexpr int MARGIN = 8; // border pixels around the picture, in screen pixels

// Changed bands handed to the window system in one present; more are merged into the last.
constexpr int MAX_BANDS = 16;

struct WindowState {
    SDL_Window* window;
    SDL_Renderer* renderer; // only on the accelerated path
    SDL_Texture* texture;
    uint32_t staging[FB_HEIGHT][FB_WIDTH];
    SDL_Surface* surface;         // the window's surface as last fetched (surface path)
    ScreenView view;              // what the window is to show
    ScreenView shown;             // what it shows (surface path)
    SDL_Rect picture;             // where the picture lies in the window's output
    int col_start[FB_WIDTH + 1];  // output column where each screen column begins in it
    int row_start[FB_HEIGHT + 1]; // output row where each screen row begins in it
    bool fullscreen;              // F11 put the window on the whole screen
    SDL_Cursor* crosshair;        // the system's pointer over the click zone
    bool crosshair_shown;
    bool video_inited;
    bool exposed; // the window needs drawing again (shown, resized, uncovered)
    int event_fd; // the X connection, or -1
    int present_ms;
    bool lost; // the window system went away: nothing more is asked of it
    // The way out of a present or a pump whose window system calls find the server gone.
    std::jmp_buf escape;
    bool escape_armed;
    // The pointer as last shown.
    bool shown_visible;
    int shown_x, shown_y;
    // The system's pointer, in screen pixels, as its last motion put it (or a warp sent it),
    // and the drawn pointer as this backend last left it: when the program has moved its
    // pointer since (a box placing it or putting it back), the program's place stands and the
    // system's pointer is brought there once, if it is over the window (need_warp).
    bool real_known;
    int real_x, real_y;
    int known_x, known_y;
    bool need_warp;
    bool cursor_hidden; // the system's pointer is hidden over the window
    // A warp on its way: motions from before it are stale until its own arrives (or a while
    // has passed, for a warp the window system answers with no motion).
    bool warp_pending;
    int warp_wx, warp_wy; // window coordinates
    uint32_t warp_deadline;
};

WindowState win;

uint32_t Rgb(int colour) {
    const uint8_t* c = vga_palette[colour & 15];
    return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The largest whole factor at which the picture and its margin fit the usable screen.
int FitScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int sx = (usable.w - 16) / (FB_WIDTH + 2 * MARGIN);
    int sy = (usable.h - 48) / (FB_HEIGHT + 2 * MARGIN); // room for the title bar
    int s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

// The size of the window's output in pixels (larger than the window on a high-density screen).
void OutputSize(int* w, int* h) {
    *w = *h = 0;
    if (win.renderer)
        SDL_GetRendererOutputSize(win.renderer, w, h);
    else if (win.window)
        SDL_GetWindowSizeInPixels(win.window, w, h);
}

} // namespace

void DisplayPictureRect(int w, int h, int* left, int* top, int* width, int* height) {
    int k = w / FB_WIDTH < h / FB_HEIGHT ? w / FB_WIDTH : h / FB_HEIGHT;
    // A whole factor where the margin it leaves on the tighter side is at most the design's.
    int pw = w, ph = h;
    if (k >= 1 && (k * (FB_WIDTH + 2 * MARGIN) >= w || k * (FB_HEIGHT + 2 * MARGIN) >= h)) {
        pw = FB_WIDTH * k;
        ph = FB_HEIGHT * k;
    } else if (int64_t(w) * FB_HEIGHT <= int64_t(h) * FB_WIDTH) {
        ph = int(int64_t(w) * FB_HEIGHT / FB_WIDTH);
    } else {
        pw = int(int64_t(h) * FB_WIDTH / FB_HEIGHT);
    }
    if (pw < 1) pw = 1;
    if (ph < 1) ph = 1;
    *left = (w - pw) / 2;
    *top = (h - ph) / 2;
    *width = pw;
    *height = ph;
}

namespace {

// Screen column (or row) i of n begins at output pixel ceil(i * size / n) of a picture size
// pixels wide: output pixel o shows screen pixel o * n / size, the nearest to its left.
int StartOf(int i, int size, int n) {
    return int((int64_t(i) * size + n - 1) / n);
}

void PlacePicture() {
    int w = 0, h = 0;
    OutputSize(&w, &h);
    SDL_Rect r;
    DisplayPictureRect(w, h, &r.x, &r.y, &r.w, &r.h);
    if (r.w == win.picture.w && r.h == win.picture.h && r.x == win.picture.x &&
        r.y == win.picture.y && win.col_start[FB_WIDTH] == r.w)
        return;
    win.picture = r;
    for (int x = 0; x <= FB_WIDTH; x++)
        win.col_start[x] = StartOf(x, r.w, FB_WIDTH);
    for (int y = 0; y <= FB_HEIGHT; y++)
        win.row_start[y] = StartOf(y, r.h, FB_HEIGHT);
}

// The screen pixel under output coordinate o of a picture that begins at `start` and is size
// pixels across n screen pixels: -1 before it, n after it.
int ScreenPixelAt(int o, int start, int size, int n) {
    if (o < start) return -1;
    int64_t i = int64_t(o - start) * n / size;
    return i >= n ? n : int(i);
}

// The margin in the border colour and the scaled picture into the renderer's back buffer.
void RenderPicture() {
    const uint8_t* b = vga_palette[DisplayBorderColour()];
    SDL_SetRenderDrawColor(win.renderer, b[0], b[1], b[2], 0xFF);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &win.picture);
}

void WindowClose();

// Xlib ends the process inside whatever call finds the server gone: its I/O error handler
// exits, and so does the display's exit handler that runs after it. With both replaced, the
// display is marked dead and nothing more is asked of it; the program then ends through its
// normal end, with the window left alone. Inside a present or a pump the handler does not
// return into Xlib, whose error path has already released the display's lock and would
// release it again (or wait on the dead connection): it leaves through the way out armed
// around them. Elsewhere it returns, and every later call on the display returns at once.
int ServerGone(Display*) {
    win.lost = true;
    DisplayReportLost();
    if (win.escape_armed) std::longjmp(win.escape, 1);
    return 0;
}

// Runs step, whose window system calls hold nothing that needs unwinding, with the way out
// armed: what step returns, or false when it left through the way out.
bool Guarded(bool (*step)()) {
    volatile bool result = false;
    if (setjmp(win.escape) == 0) {
        win.escape_armed = true;
        result = step();
    }
    win.escape_armed = false;
    return result;
}

void ServerGoneExit(Display*, void*) {}

using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);

// The X connection to watch, with the handlers in place; -1 for other window systems.
int WatchWindowSystem() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win.window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    Display* x = info.info.x11.display;
    // SDL loads Xlib itself; the handler setters come from the library already loaded.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* from = lib ? lib : RTLD_DEFAULT;
    auto set_io = reinterpret_cast<SetIoHandler>(dlsym(from, "XSetIOErrorHandler"));
    auto set_exit = reinterpret_cast<SetExitHandler>(dlsym(from, "XSetIOErrorExitHandler"));
    if (lib) dlclose(lib);               // SDL keeps its own reference
    if (!set_io || !set_exit) return -1; // an older Xlib still ends the process on a lost server
    set_io(ServerGone);
    set_exit(x, ServerGoneExit, nullptr);
    return ConnectionNumber(x);
}

// One frame of the screen the window is on; 60 a second when the screen does not say.
int FrameMilliseconds() {
    SDL_DisplayMode mode;
    int rate = 60;
    if (SDL_GetWindowDisplayMode(win.window, &mode) == 0 && mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    int ms = 1000 / rate;
    return ms < 1 ? 1 : ms;
}

// True when the X server has closed its end of the connection, as the socket itself shows:
// found before any Xlib call, so that none runs into the dead connection (where Xlib's error
// path returns into a call that then unlocks the display twice).
bool ServerClosed() {
    if (win.event_fd < 0) return false;
    pollfd p{win.event_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    char c;
    return (p.revents & POLLIN) && recv(win.event_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// True once nothing more is asked of the window system: the server is gone, or an end signal
// has come. At a logout the server goes at the same moment as the signal, and a call caught in
// its going (the window's close waits for the server's answer) would wait on the dead
// connection for ever; the end skips everything that needs the server instead.
bool Quiet() {
    return win.lost || HostEndRequested();
}

// Quiet, or the server found gone now (which counts as losing the display).
bool Unusable() {
    if (Quiet()) return true;
    if (!ServerClosed()) return false;
    win.lost = true;
    DisplayReportLost();
    return true;
}

int WindowOpen() {
    win.lost = false;
    win.event_fd = -1;
    win.fullscreen = false;
    // Without a screen named, SDL would try every video driver (and some print on the console
    // as they fail) before it falls back to one that shows nothing.
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") &&
        !SDL_getenv("SDL_VIDEODRIVER")) {
        DisplaySetError(
            "no screen to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return -1;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        DisplaySetError(SDL_GetError());
        return -1;
    }
    win.video_inited = true;
    // Without a screen SDL falls back to its offscreen or dummy driver, which shows nothing: a
    // window run then has no display, unless the user asked for that driver by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        DisplaySetError("no screen to open a window on (is DISPLAY set?)");
        WindowClose();
        return -1;
    }
    int s = FitScale();
    win.window = SDL_CreateWindow("Orvante", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  (FB_WIDTH + 2 * MARGIN) * s, (FB_HEIGHT + 2 * MARGIN) * s,
                                  SDL_WINDOW_RESIZABLE);
    const char* path = SDL_getenv("ORVANTE_RENDERER");
    bool accelerated = path && SDL_strcasecmp(path, "accelerated") == 0;
    // The surface path needs a surface of four bytes a pixel, which every X visual of 24 or 32
    // bits depth gives; anything else goes through the renderer.
    // SDL would back the surface with a renderer of its own unless told not to.
    if (!accelerated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win.surface = win.window && !accelerated ? SDL_GetWindowSurface(win.window) : nullptr;
    if (win.surface && win.surface->format->BytesPerPixel != 4) win.surface = nullptr;
    if (win.window && !win.surface) {
        win.renderer =
            SDL_CreateRenderer(win.window, -1, accelerated ? SDL_RENDERER_ACCELERATED : 0);
        if (win.renderer)
            win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, FB_WIDTH, FB_HEIGHT);
    }
    if (!win.surface && !win.texture) {
        DisplaySetError(SDL_GetError());
        WindowClose();
        return -1;
    }
    // Hidden until a motion says where the system's pointer is.
    SDL_ShowCursor(SDL_DISABLE);
    win.cursor_hidden = true;
    win.real_known = false;
    win.exposed = true;
    win.event_fd = WatchWindowSystem();
    win.present_ms = FrameMilliseconds();
    return 0;
}

void WindowClose() {
    // Nothing can be asked of a dead connection, not even to close it; after an end signal the
    // process ends soon and the server cleans up after it.
    if (Unusable()) {
        win.texture = nullptr;
        win.renderer = nullptr;
        win.surface = nullptr;
        win.window = nullptr;
        win.video_inited = false;
        win.event_fd = -1;
        return;
    }
    if (win.crosshair) SDL_FreeCursor(win.crosshair);
    win.crosshair = nullptr;
    win.crosshair_shown = false;
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    win.texture = nullptr;
    win.renderer = nullptr;
    win.surface = nullptr;
    win.window = nullptr;
    if (win.video_inited) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    win.video_inited = false;
    win.event_fd = -1;
}

// Scales one band of the view into the surface: each screen pixel fills the output pixels
// that begin in it (none where the picture is smaller than the screen).
void ScaleBand(SDL_Surface* s, const uint32_t* colour, const ChangeRect& band) {
    const int x0 = win.col_start[band.x], x1 = win.col_start[band.x + band.w];
    for (int y = band.y; y < band.y + band.h; y++) {
        const int r0 = win.row_start[y], r1 = win.row_start[y + 1];
        if (r0 == r1) continue;
        auto* row =
            reinterpret_cast<uint8_t*>(s->pixels) + size_t(win.picture.y + r0) * size_t(s->pitch);
        uint32_t* out = reinterpret_cast<uint32_t*>(row) + win.picture.x;
        const uint8_t* in = win.view.pixel[y];
        for (int x = band.x; x < band.x + band.w; x++) {
            const uint32_t c = colour[in[x] & 15];
            for (int o = win.col_start[x]; o < win.col_start[x + 1]; o++)
                out[o] = c;
        }
        size_t bytes = size_t(x1 - x0) * 4;
        uint8_t* first = row + size_t(win.picture.x + x0) * 4;
        for (int i = 1; i < r1 - r0; i++)
            std::memcpy(first + size_t(i) * size_t(s->pitch), first, bytes);
    }
}

// The output rectangle of a band of the screen.
SDL_Rect BandRect(const ChangeRect& band) {
    const int x0 = win.col_start[band.x], y0 = win.row_start[band.y];
    return SDL_Rect{win.picture.x + x0, win.picture.y + y0, win.col_start[band.x + band.w] - x0,
                    win.row_start[band.y + band.h] - y0};
}

// The surface path: the whole window after an expose (or a new surface), else only the bands
// that changed since the last present.
void SurfacePresent() {
    SDL_Surface* s = SDL_GetWindowSurface(win.window); // a new one after a resize
    if (!s) return;
    if (s != win.surface) win.exposed = true;
    win.surface = s;
    PlacePicture();
    uint32_t colour[16];
    for (int i = 0; i < 16; i++)
        colour[i] = SDL_MapRGB(s->format, vga_palette[i][0], vga_palette[i][1], vga_palette[i][2]);
    ChangeRect bands[MAX_BANDS];
    int n;
    if (win.exposed) {
        const uint8_t* b = vga_palette[DisplayBorderColour()];
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, b[0], b[1], b[2]));
        win.shown = win.view;
        bands[0] = ChangeRect{0, 0, FB_WIDTH, FB_HEIGHT};
        n = 1;
    } else {
        n = TakeChanges(win.view, &win.shown, bands, MAX_BANDS);
    }
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    SDL_Rect rects[MAX_BANDS];
    for (int i = 0; i < n; i++) {
        ScaleBand(s, colour, bands[i]);
        rects[i] = BandRect(bands[i]);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (win.exposed)
        SDL_UpdateWindowSurface(win.window);
    else if (n > 0)
        SDL_UpdateWindowSurfaceRects(win.window, rects, n);
}

// The accelerated path: the whole picture through the renderer.
void RendererPresent() {
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++)
            win.staging[y][x] = Rgb(win.view.pixel[y][x]);
    SDL_UpdateTexture(win.texture, nullptr, win.staging, FB_WIDTH * sizeof(uint32_t));
    PlacePicture();
    RenderPicture();
    SDL_RenderPresent(win.renderer);
}

void PresentNow() {
    win.shown_visible = PointerVisible();
    win.shown_x = pointer.x;
    win.shown_y = pointer.y;
    ComposeView(&win.view, win.shown_visible, win.shown_x, win.shown_y);
    if (win.renderer)
        RendererPresent();
    else
        SurfacePresent();
    framebuffer.dirty = false;
    win.exposed = false;
}

void WindowPresent() {
    if (!Unusable())
        Guarded([] {
            PresentNow();
            return false;
        });
}

bool WindowNeedsPresent() {
    if (Quiet()) return false;
    if (framebuffer.dirty || win.exposed) return true;
    // The overlay waits while the program holds it (the live display's drawing step).
    if (pointer.overlay_held) return false;
    bool visible = PointerVisible();
    if (visible != win.shown_visible) return true;
    return visible && (pointer.x != win.shown_x || pointer.y != win.shown_y);
}

// Window pixels to screen pixels: where the system's pointer stands on the screen, and the
// drawn pointer follows it inside the program's limits.
void MovePointer(int wx, int wy) {
    PlacePicture(); // a motion may come before the first picture
    int w = 0, h = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win.window, &w, &h);
    OutputSize(&ow, &oh);
    if (w > 0 && h > 0 && (ow != w || oh != h)) { // high-density output
        wx = wx * ow / w;
        wy = wy * oh / h;
    }
    // The margin is off the screen.
    const int x = ScreenPixelAt(wx, win.picture.x, win.picture.w, FB_WIDTH);
    const int y = ScreenPixelAt(wy, win.picture.y, win.picture.h, FB_HEIGHT);
    win.real_x = Clamp(x, -1, FB_WIDTH);
    win.real_y = Clamp(y, -1, FB_HEIGHT);
    win.real_known = true;
    // The drawn pointer stops at the edge of its limits; the system's one goes on, and the way
    // back over the limits meets the drawn one where it waits.
    PointerMoveTo(Clamp(x, 0, FB_WIDTH - 1), Clamp(y, 0, FB_HEIGHT - 1));
    win.known_x = pointer.x;
    win.known_y = pointer.y;
}

// True when the program has moved its shown pointer since this backend last left it.
bool ProgramMovedPointer() {
    return PointerVisible() && (pointer.x != win.known_x || pointer.y != win.known_y);
}

// The system's pointer is hidden while it is over the program's limits, where the drawn one
// stands for it, and shows everywhere else (the margin, the rest of the screen); hidden too
// while no motion has said where it is.
void ShowSystemPointer() {
    bool over = !win.real_known || (win.real_x >= pointer.min_x && win.real_x <= pointer.max_x &&
                                    win.real_y >= pointer.min_y && win.real_y <= pointer.max_y);
    // Over the click zone the system's pointer is a crosshair: a click there is taken where it
    // points.
    const bool zone = !over && PointerInClickZone(win.real_x, win.real_y);
    if (zone != win.crosshair_shown) {
        if (zone && !win.crosshair)
            win.crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
        if (!zone || win.crosshair) {
            SDL_SetCursor(zone ? win.crosshair : SDL_GetDefaultCursor());
            win.crosshair_shown = zone;
        }
    }
    if (over == win.cursor_hidden) return;
    SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
    win.cursor_hidden = over;
}

// True while a motion's position is not to be taken: the program's placement waits for the
// system's pointer, or a warp is on its way.
bool MotionStale() {
    return win.need_warp || win.warp_pending;
}

// A motion event, unless the program's placement stands or it is from before a warp.
void TakeMotion(int wx, int wy) {
    if (win.need_warp) return;
    if (win.warp_pending) {
        if (wx == win.warp_wx && wy == win.warp_wy) {
            win.warp_pending = false;
        } else if (!SDL_TICKS_PASSED(SDL_GetTicks(), win.warp_deadline)) {
            return;
        } else {
            win.warp_pending = false;
        }
    }
    MovePointer(wx, wy);
}

// The system's pointer goes where the drawn one is when the program moved its own (a box
// placing it on opening, or putting it back on closing), so that the hand's next motion starts
// from there: once, and only while the system's pointer is over the window and the program
// shows its own. Nothing else ever moves the system's pointer.
void FollowPointer() {
    if (!win.need_warp) return;
    win.need_warp = false;
    if (!PointerVisible() || SDL_GetMouseFocus() != win.window) {
        // The hand is elsewhere: its next motion over the window places the drawn pointer.
        win.known_x = pointer.x;
        win.known_y = pointer.y;
        return;
    }
    win.known_x = pointer.x;
    win.known_y = pointer.y;
    if (win.real_known && win.real_x == pointer.x && win.real_y == pointer.y) return;
    PlacePicture();
    int ox = win.picture.x + (win.col_start[pointer.x] + win.col_start[pointer.x + 1]) / 2;
    int oy = win.picture.y + (win.row_start[pointer.y] + win.row_start[pointer.y + 1]) / 2;
    int w = 0, h = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win.window, &w, &h);
    OutputSize(&ow, &oh);
    if (ow > 0 && oh > 0 && (ow != w || oh != h)) {
        ox = ox * w / ow;
        oy = oy * h / oh;
    }
    SDL_WarpMouseInWindow(win.window, ox, oy);
    win.real_known = true;
    win.real_x = win.known_x = pointer.x;
    win.real_y = win.known_y = pointer.y;
    win.warp_pending = true;
    win.warp_wx = ox;
    win.warp_wy = oy;
    win.warp_deadline = SDL_GetTicks() + 250;
}

uint16_t KeyWordForSdl(SDL_Keycode sym, bool shift) {
    switch (sym) {
    case SDLK_F1:
        return KEY_F1;
    case SDLK_F2:
        return KEY_F2;
    case SDLK_F3:
        return KEY_F3;
    case SDLK_F4:
        return KEY_F4;
    case SDLK_F5:
        return KEY_F5;
    case SDLK_F6:
        return KEY_F6;
    case SDLK_F7:
        return KEY_F7;
    case SDLK_F8:
        return KEY_F8;
    case SDLK_F9:
        return KEY_F9;
    case SDLK_F10:
        return KEY_F10;
    case SDLK_UP:
        return KEY_UP;
    case SDLK_DOWN:
        return KEY_DOWN;
    case SDLK_LEFT:
        return KEY_LEFT;
    case SDLK_RIGHT:
        return KEY_RIGHT;
    case SDLK_PAGEUP:
        return KEY_PGUP;
    case SDLK_PAGEDOWN:
        return KEY_PGDN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KEY_ENTER;
    case SDLK_ESCAPE:
        return KEY_ESC;
    case SDLK_BACKSPACE:
    case SDLK_DELETE: // the keypad's Delete
        return KEY_BACKSPACE;
    case SDLK_TAB:
        return KEY_TAB;
    case SDLK_HOME:
        return KEY_HOME;
    case SDLK_END:
        return KEY_END;
    case SDLK_INSERT:
        return KEY_INSERT;
    case SDLK_F11:
        return KEY_F11;
    case SDLK_F12:
        return KEY_F12;
    case SDLK_KP_PLUS:
        return KeyWordForChar('+');
    case SDLK_KP_MINUS:
        return KeyWordForChar('-');
    case SDLK_KP_PERIOD:
        return KeyWordForChar('.');
    case SDLK_KP_0:
        return KeyWordForChar('0');
    default:
        break;
    }
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return KeyWordForChar(char('1' + (sym - SDLK_KP_1)));
    if (sym < 32 || sym > 126) return 0;
    return shift ? KeyWordForShiftedChar(char(sym)) : KeyWordForChar(char(sym));
}

int WindowEventFd() {
    return Quiet() ? -1 : win.event_fd;
}

int WindowPresentIntervalMs() {
    return win.present_ms > 0 ? win.present_ms : 16;
}

int WindowDeadlineMs() {
    if (Quiet() || !win.warp_pending) return -1;
    const uint32_t now = SDL_GetTicks();
    return SDL_TICKS_PASSED(now, win.warp_deadline) ? 0 : int(win.warp_deadline - now) + 1;
}

bool PumpNow() {
    // Only the pointer the program shows is worth bringing the system's one to.
    if (!PointerVisible())
        win.need_warp = false;
    else if (ProgramMovedPointer())
        win.need_warp = true;
    const bool follow = win.need_warp;
    bool took = false;
    SDL_Event e;
    while (!win.lost && SDL_PollEvent(&e)) {
        took = true;
        switch (e.type) {
        case SDL_QUIT: // the user's "end the program", taken by the poller and the main loop
            DisplayRequestQuit();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN)
                win.exposed = true;
            break;
        case SDL_KEYDOWN: {
            // F11 is the window's own: the whole screen or the window's size, in any box.
            if (e.key.keysym.sym == SDLK_F11) {
                if (e.key.repeat == 0) DisplayToggleFullscreen();
                break;
            }
            uint16_t word = KeyWordForSdl(e.key.keysym.sym, (e.key.keysym.mod & KMOD_SHIFT) != 0);
            if (word) KeyPush(word);
            break;
        }
        case SDL_MOUSEMOTION:
            TakeMotion(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                    : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                          : -1;
            // During a warp the press is where the drawn pointer is, not where a stale
            // position says.
            if (!MotionStale()) MovePointer(e.button.x, e.button.y);
            if (b >= 0) PointerButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        default:
            break;
        }
    }
    if (win.lost) return took;
    FollowPointer();
    ShowSystemPointer();
    return took || follow;
}

bool WindowPump() {
    return !Unusable() && Guarded(PumpNow);
}

} // namespace

const DisplayBackend display_window_backend = {
    WindowOpen,         WindowClose,   WindowPresent,           WindowPump,
    WindowNeedsPresent, WindowEventFd, WindowPresentIntervalMs, WindowDeadlineMs};

uint16_t DisplayKeyWordForKeyName(const char* sdl_key_name, bool shift) {
    SDL_Keycode sym = SDL_GetKeyFromName(sdl_key_name);
    if (sym == SDLK_UNKNOWN) return 0;
    return KeyWordForSdl(sym, shift);
}

bool DisplayWindowPlacement(int* left, int* top, int* width, int* height) {
    if (!win.window || win.lost) return false;
    PlacePicture();
    *left = win.picture.x;
    *top = win.picture.y;
    *width = win.picture.w;
    *height = win.picture.h;
    return true;
}

long DisplayWindowPixel(int x, int y) {
    if (!win.window || win.lost) return DISPLAY_NO_PIXEL;
    if (!win.renderer) {
        win.exposed = true; // the whole window afresh, then read back from the surface
        WindowPresent();
        SDL_Surface* s = win.surface;
        if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return DISPLAY_NO_PIXEL;
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return DISPLAY_NO_PIXEL;
        uint32_t v = *reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(v, s->format, &r, &g, &b);
        return long(r) << 16 | long(g) << 8 | long(b);
    }
    WindowPresent(); // the current state into the back buffer and onto the screen
    RenderPicture(); // once more without presenting, so the back buffer can be read
    SDL_Rect r{x, y, 1, 1};
    uint32_t px = 0;
    if (SDL_RenderReadPixels(win.renderer, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) != 0)
        return DISPLAY_NO_PIXEL;
    return long(px & 0xFFFFFF);
}

bool DisplayWindowPointerSettled() {
    if (!win.window) return true;
    return !win.need_warp && !ProgramMovedPointer() &&
           (!win.warp_pending || SDL_TICKS_PASSED(SDL_GetTicks(), win.warp_deadline));
}

bool DisplayWindowCrosshairShown() {
    return win.window && win.crosshair_shown;
}

bool DisplayWindowPointerHidden() {
    return win.window && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
}

namespace {

// Window output pixels to the window's own coordinates, as mouse events carry them.
void ToWindow(int* x, int* y) {
    int w = 0, h = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win.window, &w, &h);
    OutputSize(&ow, &oh);
    if (ow > 0 && oh > 0 && (ow != w || oh != h)) {
        *x = *x * w / ow;
        *y = *y * h / oh;
    }
}

int Push(SDL_Event* e) {
    return win.window && SDL_PushEvent(e) == 1 ? DISPLAY_OK : DISPLAY_UNAVAILABLE;
}

} // namespace

void DisplayToggleFullscreen() {
    if (!win.window || Unusable()) return;
    const bool on = !win.fullscreen;
    if (SDL_SetWindowFullscreen(win.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    win.fullscreen = on;
    win.exposed = true;
}

bool DisplayFullscreen() {
    return win.window && win.fullscreen;
}

int DisplayWindowResize(int width, int height) {
    if (!win.window || win.lost || width < 1 || height < 1) return DISPLAY_UNAVAILABLE;
    SDL_SetWindowSize(win.window, width, height);
    win.exposed = true;
    return DISPLAY_OK;
}

int DisplayWindowPushClose() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return Push(&e);
}

int DisplayWindowPushMotion(int x, int y) {
    if (!win.window) return DISPLAY_UNAVAILABLE;
    ToWindow(&x, &y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(win.window);
    e.motion.x = x;
    e.motion.y = y;
    return Push(&e);
}

int DisplayWindowPushButton(int button, bool down, int x, int y) {
    if (!win.window) return DISPLAY_UNAVAILABLE;
    ToWindow(&x, &y);
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(win.window);
    e.button.button = uint8_t(button == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return Push(&e);
}

int DisplayWindowPushKey(const char* sdl_key_name, bool shift) {
    SDL_Keycode sym = SDL_GetKeyFromName(sdl_key_name);
    if (sym == SDLK_UNKNOWN) return DISPLAY_UNAVAILABLE;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = win.window ? SDL_GetWindowID(win.window) : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = uint16_t(shift ? KMOD_LSHIFT : KMOD_NONE);
    return Push(&e);
}
