// Lines and text from the graphics calls against a direct model: each pixel of a line from the
// rounding formula on its own, each pixel of a glyph on its own, each tested against the clip
// rectangle, on a copy of the same screen. Thousands of generated lines cover every octant,
// every viewport edge, far ends, patterns, XOR and thick lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "ui/graphics.h"

namespace {

struct Viewport {
    int left, top, right, bottom, clip;
};

// The screen as the model draws it, with the state the drawing calls were given.
struct Model {
    std::vector<uint8_t> screen;
    Viewport vp;
    unsigned pattern;
    int colour;
    bool xor_mode;
    bool drawn; // a pixel was written since the last reset
};

// A pixel at viewport coordinates, dropped outside the clip rectangle (or the screen).
void ModelPlot(Model& md, long long x, long long y) {
    long long ax = x + md.vp.left, ay = y + md.vp.top;
    long long l = 0, t = 0, r = FB_WIDTH - 1, b = FB_HEIGHT - 1;
    if (md.vp.clip) l = md.vp.left, t = md.vp.top, r = md.vp.right, b = md.vp.bottom;
    if (ax < l || ax > r || ay < t || ay > b) return;
    uint8_t& p = md.screen[size_t(ay) * FB_WIDTH + size_t(ax)];
    p = uint8_t(md.xor_mode ? (p ^ md.colour) & 15 : md.colour & 15);
    md.drawn = true;
}

// Step i of the line lies at i along the major axis and floor((2 i minor + major) / (2 major))
// along the minor one; its pattern bit is bit 15 - i % 16. Only the steps whose major
// coordinate falls on the screen are visited, each computed on its own, so even very long lines
// are cheap to model.
void ModelThinLine(Model& md, long long x1, long long y1, long long x2, long long y2, int ox,
                   int oy) {
    long long dx = x2 - x1, dy = y2 - y1;
    long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool x_major = adx >= ady;
    long long major = x_major ? adx : ady, minor = x_major ? ady : adx;
    long long s_major = (x_major ? dx : dy) < 0 ? -1 : 1,
              s_minor = (x_major ? dy : dx) < 0 ? -1 : 1;
    long long start = x_major ? x1 + ox + md.vp.left : y1 + oy + md.vp.top;
    int extent = x_major ? FB_WIDTH : FB_HEIGHT;
    for (long long a = 0; a < extent; a++) {
        long long i = (a - start) * s_major;
        if (i < 0 || i > major) continue;
        if (!((md.pattern >> (15 - i % 16)) & 1)) continue;
        long long m =
            major == 0
                ? 0
                : static_cast<long long>((__int128(2) * i * minor + major) / (__int128(2) * major));
        if (x_major)
            ModelPlot(md, x1 + s_major * i + ox, y1 + s_minor * m + oy);
        else
            ModelPlot(md, x1 + s_minor * m + ox, y1 + s_major * i + oy);
    }
}

// A thick line is the thin line and its two neighbours across the major axis.
void ModelLine(Model& md, int x1, int y1, int x2, int y2, bool thick) {
    ModelThinLine(md, x1, y1, x2, y2, 0, 0);
    if (!thick) return;
    long long adx = x2 > x1 ? 0LL + x2 - x1 : 0LL + x1 - x2;
    long long ady = y2 > y1 ? 0LL + y2 - y1 : 0LL + y1 - y2;
    if (adx >= ady) {
        ModelThinLine(md, x1, y1, x2, y2, 0, -1);
        ModelThinLine(md, x1, y1, x2, y2, 0, 1);
    } else {
        ModelThinLine(md, x1, y1, x2, y2, -1, 0);
        ModelThinLine(md, x1, y1, x2, y2, 1, 0);
    }
}

// Text with left and top justification: each set glyph bit is a size x size block.
void ModelText(Model& md, int x, int y, const char* text, int size) {
    for (const char* c = text; *c; c++, x += 8 * size) {
        const uint8_t* glyph = font8x8[static_cast<uint8_t>(*c)];
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++) {
                if (!((glyph[row] << col) & 0x80)) continue;
                for (int dy = 0; dy < size; dy++)
                    for (int dx = 0; dx < size; dx++)
                        ModelPlot(md, x + col * size + dx, y + row * size + dy);
            }
    }
}

struct Rng {
    uint32_t s;
    uint32_t Next() {
        s = s * 1103515245u + 12345u;
        return s >> 8;
    }
    int Pick(int n) { return int(Next() % uint32_t(n)); }
};

class LineDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DisplaySelect(DISPLAY_HEADLESS);
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
        Rng r{777};
        for (int y = 0; y < FB_HEIGHT; y++)
            for (int x = 0; x < FB_WIDTH; x++)
                framebuffer.pixel[y][x] = uint8_t(r.Next() & 15);
        md.screen.assign(&framebuffer.pixel[0][0], &framebuffer.pixel[0][0] + FB_WIDTH * FB_HEIGHT);
    }
    void TearDown() override { closegraph(); }

    // Sets the same state in the graphics calls and in the model.
    void Use(const Viewport& vp, int style, unsigned user_pattern, bool thick, bool xor_mode,
             int colour) {
        setviewport(vp.left, vp.top, vp.right, vp.bottom, vp.clip);
        ASSERT_EQ(graphresult(), grOk);
        setlinestyle(style, user_pattern, thick ? 3 : NORM_WIDTH);
        setwritemode(xor_mode ? XOR_PUT : COPY_PUT);
        setcolor(colour);
        md.vp = vp;
        static const unsigned patterns[] = {0xFFFF, 0xCCCC, 0xFE38, 0xF0F0};
        md.pattern = style == 4 ? user_pattern & 0xFFFF : patterns[style];
        md.colour = colour;
        md.xor_mode = xor_mode;
    }

    // The first pixel where the screen and the model differ, or -1.
    long long FirstDifference() const {
        const uint8_t* p = &framebuffer.pixel[0][0];
        if (std::memcmp(p, md.screen.data(), md.screen.size()) == 0) return -1;
        for (size_t k = 0; k < md.screen.size(); k++)
            if (p[k] != md.screen[k]) return static_cast<long long>(k);
        return -1;
    }

    Model md;
};

// Coordinates around a viewport of the given extent: its edges and one beyond, its middle,
// far outside, and random values over three extents.
int Coordinate(Rng& r, int extent) {
    const int special[] = {0,       -1,     1,           extent - 1, extent, extent - 2, extent / 2,
                           -100000, 100000, -2 * extent, 3 * extent, -7,     extent + 7};
    if (r.Pick(3) == 0) return special[r.Pick(int(sizeof special / sizeof special[0]))];
    return r.Pick(3 * extent + 1) - extent;
}

TEST_F(LineDrawingTest, GeneratedLinesMatchTheDirectFormulaPixelForPixel) {
    const Viewport viewports[] = {
        {0, 0, FB_WIDTH - 1, FB_HEIGHT - 1, 1},                         // the whole screen
        {100, 50, 299, 249, 1},                                         // an inner viewport
        {0, 0, 9, 9, 1},                                                // a tiny one in the corner
        {FB_WIDTH - 12, FB_HEIGHT - 7, FB_WIDTH - 1, FB_HEIGHT - 1, 1}, // the opposite corner
        {320, 240, 320, 240, 1},                                        // one pixel
        {200, 100, 300, 200, 0}, // shifted, clipped only by the screen
        {51, 125, 562, 380, 1},  // the graticule of the spectrum display
    };
    Rng r{20261224};
    int count = 0;
    for (const Viewport& vp : viewports) {
        const int w = vp.right - vp.left + 1, h = vp.bottom - vp.top + 1;
        for (int n = 0; n < 500; n++) {
            int style = r.Pick(5);
            unsigned user = r.Next() & 0xFFFF;
            bool thick = r.Pick(4) == 0, xor_mode = r.Pick(3) == 0;
            int x1 = Coordinate(r, w), y1 = Coordinate(r, h), x2, y2;
            switch (r.Pick(5)) {
            case 0: // horizontal
                x2 = Coordinate(r, w), y2 = y1;
                break;
            case 1: // vertical
                x2 = x1, y2 = Coordinate(r, h);
                break;
            case 2: // a point
                x2 = x1, y2 = y1;
                break;
            case 3: // short, as the trace segments
                x2 = x1 + r.Pick(3) - 1, y2 = y1 + r.Pick(600) - 300;
                break;
            default:
                x2 = Coordinate(r, w), y2 = Coordinate(r, h);
                break;
            }
            Use(vp, style, user, thick, xor_mode, 1 + r.Pick(15));
            framebuffer.dirty = false;
            md.drawn = false;
            line(x1, y1, x2, y2);
            ModelLine(md, x1, y1, x2, y2, thick);
            long long k = FirstDifference();
            ASSERT_EQ(k, -1) << "viewport " << vp.left << "," << vp.top << "-" << vp.right << ","
                             << vp.bottom << " clip " << vp.clip << ", line " << x1 << "," << y1
                             << " - " << x2 << "," << y2 << ", style " << style << " pattern "
                             << std::hex << md.pattern << std::dec << (thick ? " thick" : "")
                             << (xor_mode ? " xor" : "") << ": pixel " << k % FB_WIDTH << ","
                             << k / FB_WIDTH;
            ASSERT_EQ(framebuffer.dirty, md.drawn)
                << "line " << x1 << "," << y1 << " - " << x2 << "," << y2;
            count += md.drawn;
        }
    }
    EXPECT_GT(count, 1000); // most lines reach their viewport
}

TEST_F(LineDrawingTest, EveryOctantAndSlopeFromOnePoint) {
    // Ends at every direction around (160, 120) of an inner viewport, long enough to leave it on
    // every side, so each octant is drawn both whole and clipped.
    const Viewport vp = {100, 100, 419, 339, 1};
    const int steps[][2] = {{1, 0}, {3, 1}, {2, 1}, {3, 2}, {1, 1}, {5, 7}, {1, 2}, {1, 3}, {0, 1}};
    const int lengths[] = {1, 7, 40, 150, 1000};
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (const auto& st : steps)
                for (int len : lengths)
                    for (int style : {0, 3}) {
                        int x2 = 160 + sx * st[0] * len, y2 = 120 + sy * st[1] * len;
                        Use(vp, style, 0, false, false, YELLOW);
                        line(160, 120, x2, y2);
                        ModelLine(md, 160, 120, x2, y2, false);
                        // Drawn backwards the line has the same shape; the dash phase starts at
                        // its own first point.
                        Use(vp, style, 0, false, true, LIGHTCYAN);
                        line(x2, y2, 160, 120);
                        ModelLine(md, x2, y2, 160, 120, false);
                        long long k = FirstDifference();
                        ASSERT_EQ(k, -1) << "to " << x2 << "," << y2 << " style " << style
                                         << ": pixel " << k % FB_WIDTH << "," << k / FB_WIDTH;
                    }
}

TEST_F(LineDrawingTest, EndsAtTheLimitsOfTheCoordinateRange) {
    // Lengths near 2^32: the rounding needs more than 64 bits, the thick offsets more than 32.
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const int lines[][4] = {{lo, 100, hi, 200}, {123, lo, 321, hi},    {lo, lo, hi, hi},
                            {hi, 0, lo, 479},   {lo, 240, hi, 240},    {300, hi, 300, lo},
                            {lo, hi, 5, 7},     {hi, lo, lo + 200, hi}};
    const Viewport vp = {40, 30, 599, 449, 1};
    for (const auto& l : lines)
        for (int style : {0, 3})
            for (bool thick : {false, true}) {
                Use(vp, style, 0, thick, true, LIGHTGREEN);
                md.drawn = false;
                line(l[0], l[1], l[2], l[3]);
                ModelLine(md, l[0], l[1], l[2], l[3], thick);
                EXPECT_TRUE(md.drawn); // each crosses the viewport
                long long k = FirstDifference();
                ASSERT_EQ(k, -1) << "line " << l[0] << "," << l[1] << " - " << l[2] << "," << l[3]
                                 << " style " << style << (thick ? " thick" : "") << ": pixel "
                                 << k % FB_WIDTH << "," << k / FB_WIDTH;
            }
}

TEST_F(LineDrawingTest, TextClippedOnEverySideMatchesGlyphByGlyph) {
    const Viewport vp = {100, 50, 299, 149, 1};
    // 128 and 92 put cells exactly against the right and bottom edges.
    const int xs[] = {-20, -3, 0, 90, 128, 190, 197}, ys[] = {-12, -5, 0, 40, 92, 95, 99};
    for (int size : {1, 2, 3})
        for (int x : xs)
            for (int y : ys) {
                Use(vp, 0, 0, false, false, (3 * x + 5 * y + size + 1000) % 15 + 1);
                settextstyle(DEFAULT_FONT, HORIZ_DIR, size);
                settextjustify(LEFT_TEXT, TOP_TEXT);
                framebuffer.dirty = false;
                md.drawn = false;
                outtextxy(x, y, "Hz dB\xE6 -8");
                ModelText(md, x, y, "Hz dB\xE6 -8", size);
                long long k = FirstDifference();
                ASSERT_EQ(k, -1) << "text at " << x << "," << y << " size " << size << ": pixel "
                                 << k % FB_WIDTH << "," << k / FB_WIDTH;
                ASSERT_EQ(framebuffer.dirty, md.drawn) << "text at " << x << "," << y;
            }
    // A text wholly outside leaves the screen clean.
    Use({0, 0, FB_WIDTH - 1, FB_HEIGHT - 1, 1}, 0, 0, false, false, WHITE);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    framebuffer.dirty = false;
    outtextxy(-100, 10, "ABC");
    outtextxy(700, 10, "ABC");
    EXPECT_FALSE(framebuffer.dirty);
    EXPECT_EQ(FirstDifference(), -1);
}

} // namespace
