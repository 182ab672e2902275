// The graphics calls over the framebuffer: viewport and clipping, lines with a pattern and a
// write mode, filled bars, the 8 x 8 font with justification and magnification, and screen
// images in the four-plane save-and-restore layout.
#include "ui/graphics.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/framebuffer.h"

// The built-in driver: a small record standing for the linked-in EGA/VGA driver.
const uint8_t EGAVGA_driver[] = {'O', 'R', 'V', '-', 'E', 'G', 'A', 'V', 'G', 'A', 0};

namespace {

// NOLINTBEGIN(readability-identifier-naming): the graphics library's own names
constexpr int grFileNotFound = -3;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
// NOLINTEND(readability-identifier-naming)

constexpr int CENTER_LINE = 2;
constexpr int USERBIT_LINE = 4;
constexpr int THICK_WIDTH = 3;
constexpr int OR_PUT = 2;
constexpr int AND_PUT = 3;
constexpr int NOT_PUT = 4;

struct GraphicsState {
    int result;
    bool registered;
    int left, top, right, bottom; // viewport, absolute screen pixels
    bool clip;
    int colour;
    int fill_pattern, fill_colour;
    unsigned line_pattern; // 16 bits, the most significant bit first along the line
    int thickness;
    int write_mode;
    int char_size;
    int horiz, vert;
};

const GraphicsState DEFAULTS = {grOk,     false, 0,          0,       FB_WIDTH - 1, FB_HEIGHT - 1,
                                true,     WHITE, SOLID_FILL, WHITE,   0xFFFF,       NORM_WIDTH,
                                COPY_PUT, 1,     LEFT_TEXT,  TOP_TEXT};

GraphicsState gs = DEFAULTS;

// The rectangle of absolute pixels that may be drawn: the viewport with clipping, else the
// screen (the viewport always lies on the screen).
struct Bounds {
    int left, top, right, bottom;
};

inline Bounds DrawableBounds() {
    if (gs.clip) return {gs.left, gs.top, gs.right, gs.bottom};
    return {0, 0, FB_WIDTH - 1, FB_HEIGHT - 1};
}

// Whether an absolute pixel may be drawn.
inline bool Drawable(int ax, int ay) {
    const Bounds d = DrawableBounds();
    return ax >= d.left && ax <= d.right && ay >= d.top && ay <= d.bottom;
}

// One framebuffer pixel copied or XORed with a colour.
inline void Put(uint8_t& p, int colour, bool xor_mode) {
    p = static_cast<uint8_t>(xor_mode ? (p ^ colour) & 15 : colour & 15);
}

// A pixel at viewport coordinates, copied or XORed.
inline void Plot(int x, int y, int colour, bool xor_mode) {
    int ax = x + gs.left, ay = y + gs.top;
    if (!Drawable(ax, ay)) return;
    Put(framebuffer.pixel[ay][ax], colour, xor_mode);
    framebuffer.dirty = true;
}

// (a * b + c) / d with its remainder, for non-negative a, b, c and a positive d. Lines whose ends
// lie within some 2^31 pixels take the 64-bit division; only longer ones need the wide one.
inline long long MulAddDiv(long long a, long long b, long long c, long long d, long long& rem) {
    if (a < (1LL << 31) && b < (1LL << 31) && c < (1LL << 62)) {
        long long n = a * b + c;
        rem = n % d;
        return n / d;
    }
    __int128 n = __int128(a) * b + c;
    rem = static_cast<long long>(n % d);
    return static_cast<long long>(n / d);
}

// The pixels of one line from p on: count further steps of major_step, each also taking a
// minor_step when the remainder r, grown by two_minor a step, reaches two_major. The pattern bit
// of the first pixel is bit 15 - phase % 16. Returns whether any pixel was written.
template <bool solid, bool xor_mode>
bool WalkLine(uint8_t* p, long long count, long long phase, ptrdiff_t major_step,
              ptrdiff_t minor_step, long long r, long long two_major, long long two_minor) {
    const unsigned pattern = gs.line_pattern;
    const int colour = gs.colour;
    bool drawn = solid;
    for (long long i = phase, last = phase + count;; i++) {
        if (solid || ((pattern >> (15 - unsigned(i & 15))) & 1)) {
            Put(*p, colour, xor_mode);
            if (!solid) drawn = true;
        }
        if (i == last) return drawn;
        p += major_step;
        r += two_minor;
        if (r >= two_major) {
            r -= two_major;
            p += minor_step;
        }
    }
}

// One pixel-wide line from (x1, y1) to (x2, y2) in viewport coordinates moved by the offset, both
// ends included. Step i along the major axis goes m(i) = floor((2 i minor + major) / (2 major))
// along the minor one, the ideal line rounded, carried from step to step as a remainder. A line
// with both ends drawable is drawn whole. Otherwise the steps whose pixel is drawable are worked
// out once (m is monotonic, so they form one run) and m is divided out at the first of them, so
// a clipped line keeps exactly the pixels of the whole line. The pattern's phase counts from
// (x1, y1) whatever was clipped.
void ThinLine(long long x1, long long y1, long long x2, long long y2, int offset_x, int offset_y) {
    const Bounds d = DrawableBounds();
    const long long ax1 = x1 + offset_x + gs.left, ay1 = y1 + offset_y + gs.top;
    const long long dx = x2 - x1, dy = y2 - y1;
    const long long ax2 = ax1 + dx, ay2 = ay1 + dy;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool x_major = adx >= ady;
    const long long major = x_major ? adx : ady, minor = x_major ? ady : adx;
    const int s_major = (x_major ? dx : dy) < 0 ? -1 : 1,
              s_minor = (x_major ? dy : dx) < 0 ? -1 : 1;
    const long long two_major = 2 * major, two_minor = 2 * minor;
    long long i0 = 0, i1 = major; // the drawable steps
    long long m = 0, r = major;   // m(i0) and the remainder of its division

    const bool inside = ax1 >= d.left && ax1 <= d.right && ay1 >= d.top && ay1 <= d.bottom &&
                        ax2 >= d.left && ax2 <= d.right && ay2 >= d.top && ay2 <= d.bottom;
    if (!inside) {
        const long long major0 = x_major ? ax1 : ay1, minor0 = x_major ? ay1 : ax1;
        const long long major_lo = x_major ? d.left : d.top,
                        major_hi = x_major ? d.right : d.bottom;
        const long long minor_lo = x_major ? d.top : d.left,
                        minor_hi = x_major ? d.bottom : d.right;
        // The steps whose major coordinate is drawable.
        i0 = s_major > 0 ? major_lo - major0 : major0 - major_hi;
        i1 = s_major > 0 ? major_hi - major0 : major0 - major_lo;
        if (i0 < 0) i0 = 0;
        if (i1 > major) i1 = major;
        // The minor offsets whose coordinate is drawable, then the steps that reach them.
        long long m_lo = s_minor > 0 ? minor_lo - minor0 : minor0 - minor_hi;
        long long m_hi = s_minor > 0 ? minor_hi - minor0 : minor0 - minor_lo;
        if (m_lo < 0) m_lo = 0;
        if (m_hi > minor) m_hi = minor;
        if (m_lo > m_hi) return;
        long long unused;
        if (m_lo > 0) { // first step with m(i) >= m_lo
            long long first = MulAddDiv(major, 2 * m_lo - 1, two_minor - 1, two_minor, unused);
            if (first > i0) i0 = first;
        }
        if (m_hi < minor) { // last step with m(i) <= m_hi
            long long last = MulAddDiv(major, 2 * m_hi + 1, two_minor - 1, two_minor, unused) - 1;
            if (last < i1) i1 = last;
        }
        if (i0 > i1) return;
        if (i0 > 0 && minor > 0) m = MulAddDiv(2 * i0, minor, major, two_major, r);
    }

    const long long amaj = (x_major ? ax1 : ay1) + s_major * i0;
    const long long amin = (x_major ? ay1 : ax1) + s_minor * m;
    uint8_t* p = x_major ? &framebuffer.pixel[amin][amaj] : &framebuffer.pixel[amaj][amin];
    const ptrdiff_t major_step = x_major ? s_major : s_major * FB_WIDTH;
    const ptrdiff_t minor_step = x_major ? s_minor * FB_WIDTH : s_minor;
    const long long n = i1 - i0;
    const bool xor_mode = gs.write_mode == XOR_PUT;
    bool drawn;
    if (gs.line_pattern != 0xFFFF)
        drawn =
            xor_mode
                ? WalkLine<false, true>(p, n, i0, major_step, minor_step, r, two_major, two_minor)
                : WalkLine<false, false>(p, n, i0, major_step, minor_step, r, two_major, two_minor);
    else if (minor == 0 && x_major && !xor_mode && n >= 16) // a long solid row: one fill
        drawn = (std::memset(s_major > 0 ? p : p - n, gs.colour & 15, size_t(n + 1)), true);
    else if (xor_mode)
        drawn = WalkLine<true, true>(p, n, i0, major_step, minor_step, r, two_major, two_minor);
    else
        drawn = WalkLine<true, false>(p, n, i0, major_step, minor_step, r, two_major, two_minor);
    if (drawn) framebuffer.dirty = true;
}

void DrawLine(int x1, int y1, int x2, int y2) {
    ThinLine(x1, y1, x2, y2, 0, 0);
    if (gs.thickness == THICK_WIDTH) {
        long long adx = x2 > x1 ? 0LL + x2 - x1 : 0LL + x1 - x2;
        long long ady = y2 > y1 ? 0LL + y2 - y1 : 0LL + y1 - y2;
        if (adx >= ady) {
            ThinLine(x1, y1, x2, y2, 0, -1);
            ThinLine(x1, y1, x2, y2, 0, 1);
        } else {
            ThinLine(x1, y1, x2, y2, -1, 0);
            ThinLine(x1, y1, x2, y2, 1, 0);
        }
    }
}

// A filled rectangle at viewport coordinates in one colour, copied, clipped.
void Fill(int left, int top, int right, int bottom, int colour) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int ax0 = left + gs.left, ay0 = top + gs.top, ax1 = right + gs.left, ay1 = bottom + gs.top;
    const Bounds d = DrawableBounds();
    if (ax0 < d.left) ax0 = d.left;
    if (ay0 < d.top) ay0 = d.top;
    if (ax1 > d.right) ax1 = d.right;
    if (ay1 > d.bottom) ay1 = d.bottom;
    if (ax0 > ax1 || ay0 > ay1) return;
    for (int y = ay0; y <= ay1; y++)
        std::memset(&framebuffer.pixel[y][ax0], colour & 15, size_t(ax1 - ax0 + 1));
    framebuffer.dirty = true;
}

uint16_t ReadWord(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void WriteWord(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

} // namespace

int registerbgidriver(const void* driver) {
    if (driver != EGAVGA_driver) {
        gs.result = grInvalidDriver;
        return grInvalidDriver;
    }
    gs.registered = true;
    return VGA;
}

void initgraph(int* driver, int* mode, const char* path) {
    (void)path; // the driver is built in: no file is read
    if (!driver || !mode) {
        gs.result = grInvalidDriver;
        return;
    }
    if (*driver == DETECT) {
        *driver = VGA;
        *mode = VGAHI;
    }
    if (*driver != VGA) {
        gs.result = grInvalidDriver;
        *driver = grInvalidDriver;
        return;
    }
    if (*mode != VGAHI) {
        gs.result = grInvalidMode;
        *driver = grInvalidMode;
        return;
    }
    if (DisplayOpen() != 0) {
        gs.result = grNotDetected;
        *driver = grNotDetected;
        return;
    }
    bool registered = gs.registered;
    gs = DEFAULTS;
    gs.registered = registered;
    FbClear();
}

int graphresult() {
    int r = gs.result;
    gs.result = grOk;
    return r;
}

const char* grapherrormsg(int code) {
    switch (code) {
    case grOk:
        return "No error";
    case grNoInitGraph:
        return "Graphics mode not entered";
    case grNotDetected:
        return "No display available";
    case grFileNotFound:
        return "Driver file not found";
    case grInvalidDriver:
        return "Driver not recognised";
    case grInvalidMode:
        return "Mode not supported by the driver";
    case grError:
        return "Graphics call failed";
    default:
        return "Unknown graphics error";
    }
}

void closegraph() {
    DisplayClose();
}
void restorecrtmode() {
    DisplayClose();
}
void cleardevice() {
    FbClear();
}

void setviewport(int left, int top, int right, int bottom, int clip) {
    if (left < 0 || top < 0 || right >= FB_WIDTH || bottom >= FB_HEIGHT || left > right ||
        top > bottom) {
        gs.result = grError;
        return;
    }
    gs.left = left;
    gs.top = top;
    gs.right = right;
    gs.bottom = bottom;
    gs.clip = clip != 0;
}

int getmaxx() {
    return FB_WIDTH - 1;
}
int getmaxy() {
    return FB_HEIGHT - 1;
}
void setcolor(int colour) {
    gs.colour = colour & 15;
}
int getcolor() {
    return gs.colour;
}

void setfillstyle(int pattern, int colour) {
    gs.fill_pattern = pattern;
    gs.fill_colour = colour & 15;
}

void setlinestyle(int style, unsigned pattern, int thickness) {
    switch (style) {
    case SOLID_LINE:
        gs.line_pattern = 0xFFFF;
        break;
    case DOTTED_LINE:
        gs.line_pattern = 0xCCCC;
        break;
    case CENTER_LINE:
        gs.line_pattern = 0xFE38;
        break;
    case DASHED_LINE:
        gs.line_pattern = 0xF0F0;
        break;
    case USERBIT_LINE:
        gs.line_pattern = pattern & 0xFFFF;
        break;
    default:
        gs.result = grError;
        return;
    }
    gs.thickness = thickness == THICK_WIDTH ? THICK_WIDTH : NORM_WIDTH;
}

void setwritemode(int mode) {
    gs.write_mode = mode == XOR_PUT ? XOR_PUT : COPY_PUT;
}

void settextstyle(int font, int direction, int size) {
    (void)font; // one font, drawn horizontally
    (void)direction;
    gs.char_size = size < 1 ? 1 : (size > 10 ? 10 : size);
}

void settextjustify(int horiz, int vert) {
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        gs.result = grError;
        return;
    }
    gs.horiz = horiz;
    gs.vert = vert;
}

void line(int x1, int y1, int x2, int y2) {
    DrawLine(x1, y1, x2, y2);
}

void rectangle(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Each corner is drawn once, so an XOR rectangle shows its corners.
    DrawLine(left, top, right, top);
    if (bottom != top) DrawLine(left, bottom, right, bottom);
    if (bottom - top > 1) {
        DrawLine(left, top + 1, left, bottom - 1);
        if (right != left) DrawLine(right, top + 1, right, bottom - 1);
    }
}

void bar(int left, int top, int right, int bottom) {
    Fill(left, top, right, bottom, gs.fill_pattern == EMPTY_FILL ? BLACK : gs.fill_colour);
}

void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    bar(left, top, right, bottom);
    rectangle(left, top, right, bottom);
    if (depth <= 0) return;
    int d = depth;
    if (topflag) {
        DrawLine(left, top, left + d, top - d);
        DrawLine(left + d, top - d, right + d, top - d);
    }
    DrawLine(right, top, right + d, top - d);
    DrawLine(right + d, top - d, right + d, bottom - d);
    DrawLine(right, bottom, right + d, bottom - d);
}

void putpixel(int x, int y, int colour) {
    Plot(x, y, colour, false);
}

int getpixel(int x, int y) {
    int ax = x + gs.left, ay = y + gs.top;
    if (ax < 0 || ay < 0 || ax >= FB_WIDTH || ay >= FB_HEIGHT) return 0;
    return framebuffer.pixel[ay][ax];
}

int textwidth(const char* text) {
    return text ? int(std::strlen(text)) * 8 * gs.char_size : 0;
}
int textheight(const char* text) {
    return text ? 8 * gs.char_size : 0;
}

namespace {

// For each glyph row byte, the 8 pixels it lights as 0xFF bytes, leftmost first in memory.
struct GlyphMasks {
    uint8_t row[256][8];
};

constexpr GlyphMasks MakeGlyphMasks() {
    GlyphMasks m{};
    for (int b = 0; b < 256; b++)
        for (int col = 0; col < 8; col++)
            m.row[b][col] = ((b << col) & 0x80) ? 0xFF : 0;
    return m;
}

constexpr GlyphMasks glyph_masks = MakeGlyphMasks();

// One 8 x 8 glyph wholly inside the drawable rectangle at absolute (ax, ay), copied in one
// colour: each row's 8 pixels are merged under the row's mask at once. Returns whether any
// pixel was lit.
bool GlyphInside(const uint8_t* glyph, int ax, int ay, int colour) {
    uint64_t ink;
    std::memset(&ink, colour & 15, sizeof ink);
    uint64_t lit = 0;
    for (int row = 0; row < 8; row++) {
        uint64_t mask, pixels;
        std::memcpy(&mask, glyph_masks.row[glyph[row]], sizeof mask);
        uint8_t* p = &framebuffer.pixel[ay + row][ax];
        std::memcpy(&pixels, p, sizeof pixels);
        pixels = (pixels & ~mask) | (ink & mask);
        std::memcpy(p, &pixels, sizeof pixels);
        lit |= mask;
    }
    return lit != 0;
}

} // namespace

void outtextxy(int x, int y, const char* text) {
    if (!text) return;
    int w = textwidth(text), h = textheight(text), s = gs.char_size;
    int left = gs.horiz == CENTER_TEXT ? x - w / 2 : gs.horiz == RIGHT_TEXT ? x - w + 1 : x;
    int top = gs.vert == CENTER_TEXT ? y - h / 2 : gs.vert == BOTTOM_TEXT ? y - h + 1 : y;
    const Bounds d = DrawableBounds();
    for (const char* c = text; *c; c++, left += 8 * s) {
        const uint8_t* glyph = font8x8[static_cast<uint8_t>(*c)];
        // A plain-size cell inside the drawable rectangle needs no pixel-by-pixel clipping.
        int ax = left + gs.left, ay = top + gs.top;
        if (s == 1 && ax >= d.left && ax + 7 <= d.right && ay >= d.top && ay + 7 <= d.bottom) {
            if (GlyphInside(glyph, ax, ay, gs.colour)) framebuffer.dirty = true;
            continue;
        }
        for (int row = 0; row < 8; row++) {
            for (int col = 0; col < 8; col++) {
                if (!((glyph[row] << col) & 0x80)) continue;
                for (int dy = 0; dy < s; dy++)
                    for (int dx = 0; dx < s; dx++)
                        Plot(left + col * s + dx, top + row * s + dy, gs.colour, false);
            }
        }
    }
}

unsigned imagesize(int left, int top, int right, int bottom) {
    unsigned w = unsigned(left > right ? left - right : right - left) + 1;
    unsigned h = unsigned(top > bottom ? top - bottom : bottom - top) + 1;
    return (w + 7) / 8 * 4 * h + 6;
}

void getimage(int left, int top, int right, int bottom, void* buffer) {
    if (!buffer) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int w = right - left + 1, h = bottom - top + 1, rb = (w + 7) / 8;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    WriteWord(out, w - 1);
    WriteWord(out + 2, h - 1);
    uint8_t* p = out + 4;
    std::memset(p, 0, size_t(rb) * 4 * size_t(h) + 2);
    for (int r = 0; r < h; r++, p += 4 * rb) {
        for (int c = 0; c < w; c++) {
            int colour = getpixel(left + c, top + r);
            uint8_t mask = uint8_t(0x80 >> (c & 7));
            for (int plane = 0; plane < 4; plane++) // colour bit 3 first
                if ((colour >> (3 - plane)) & 1) p[plane * rb + c / 8] |= mask;
        }
    }
}

void putimage(int left, int top, const void* buffer, int op) {
    if (!buffer) return;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    int w = ReadWord(in) + 1, h = ReadWord(in + 2) + 1, rb = (w + 7) / 8;
    const uint8_t* p = in + 4;
    for (int r = 0; r < h; r++, p += 4 * rb) {
        int ay = top + r + gs.top;
        for (int c = 0; c < w; c++) {
            int ax = left + c + gs.left;
            if (!Drawable(ax, ay)) continue;
            uint8_t mask = uint8_t(0x80 >> (c & 7));
            int colour = 0;
            for (int plane = 0; plane < 4; plane++)
                if (p[plane * rb + c / 8] & mask) colour |= 8 >> plane;
            uint8_t& px = framebuffer.pixel[ay][ax];
            switch (op) {
            case XOR_PUT:
                px = uint8_t(px ^ colour);
                break;
            case OR_PUT:
                px = uint8_t(px | colour);
                break;
            case AND_PUT:
                px = uint8_t(px & colour);
                break;
            case NOT_PUT:
                px = uint8_t(~colour & 15);
                break;
            default:
                px = uint8_t(colour);
                break;
            }
        }
    }
    framebuffer.dirty = true;
}

void DrawTextLimited(int x, int y, const char* text, int max_chars) {
    if (!text) return;
    char shown[128];
    if (max_chars < 0) max_chars = 0;
    if (max_chars > static_cast<int>(sizeof shown) - 1) max_chars = sizeof shown - 1;
    size_t n = strnlen(text, static_cast<size_t>(max_chars));
    std::memcpy(shown, text, n);
    shown[n] = 0;
    outtextxy(x, y, shown);
}
