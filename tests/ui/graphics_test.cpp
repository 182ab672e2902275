// The graphics calls, checked pixel by pixel in the framebuffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/framebuffer.h"
#include "ui/graphics.h"

namespace {

struct Box {
    int left, top, right, bottom, count; // bounding box and number of set pixels
};

// The pixels of one colour in the whole screen.
Box Lit(int colour) {
    Box b{FB_WIDTH, FB_HEIGHT, -1, -1, 0};
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++)
            if (framebuffer.pixel[y][x] == colour) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
                b.count++;
            }
    return b;
}

std::vector<uint8_t> Snapshot() {
    const uint8_t* p = &framebuffer.pixel[0][0];
    return std::vector<uint8_t>(p, p + FB_WIDTH * FB_HEIGHT);
}

void PaintNoise() {
    uint32_t s = 12345;
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++) {
            s = s * 1103515245u + 12345u;
            framebuffer.pixel[y][x] = uint8_t((s >> 16) & 15);
        }
}

class BgiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DisplaySelect(DISPLAY_HEADLESS);
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
        ASSERT_EQ(driver, VGA);
        ASSERT_EQ(mode, VGAHI);
    }
    void TearDown() override { closegraph(); }
};

TEST_F(BgiTest, LinesIncludeBothEndsAndStayConnected) {
    struct Case {
        int x1, y1, x2, y2;
    } cases[] = {{10, 10, 100, 10},  {100, 20, 10, 20},    {5, 30, 5, 90},   {50, 50, 80, 61},
                 {80, 200, 50, 100}, {300, 300, 300, 300}, {0, 479, 639, 0}, {200, 100, 170, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        FbClear();
        setcolor(YELLOW);
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(framebuffer.pixel[c.y1][c.x1], YELLOW);
        EXPECT_EQ(framebuffer.pixel[c.y2][c.x2], YELLOW);
        Box b = Lit(YELLOW);
        int adx = std::abs(c.x2 - c.x1), ady = std::abs(c.y2 - c.y1);
        EXPECT_EQ(b.count, std::max(adx, ady) + 1); // one pixel per step of the major axis
        EXPECT_EQ(b.left, std::min(c.x1, c.x2));
        EXPECT_EQ(b.right, std::max(c.x1, c.x2));
        EXPECT_EQ(b.top, std::min(c.y1, c.y2));
        EXPECT_EQ(b.bottom, std::max(c.y1, c.y2));
    }
}

TEST_F(BgiTest, RectangleBarAndBar3d) {
    setcolor(WHITE);
    rectangle(20, 30, 29, 35);
    Box r = Lit(WHITE);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 29);
    EXPECT_EQ(r.bottom, 35);
    EXPECT_EQ(r.count, 2 * 10 + 2 * 4);
    EXPECT_EQ(framebuffer.pixel[32][25], BLACK);

    // bar: both corners, fill colour, no outline; corners given in either order.
    FbClear();
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(60, 50, 40, 40);
    Box b = Lit(LIGHTGRAY);
    EXPECT_EQ(b.left, 40);
    EXPECT_EQ(b.top, 40);
    EXPECT_EQ(b.right, 60);
    EXPECT_EQ(b.bottom, 50);
    EXPECT_EQ(b.count, 21 * 11);
    EXPECT_EQ(Lit(WHITE).count, 0);

    // bar3d with depth 0: the same fill and an outline in the drawing colour.
    FbClear();
    bar3d(40, 40, 60, 50, 0, 0);
    Box o = Lit(WHITE);
    EXPECT_EQ(o.left, 40);
    EXPECT_EQ(o.right, 60);
    EXPECT_EQ(o.top, 40);
    EXPECT_EQ(o.bottom, 50);
    EXPECT_EQ(o.count, 2 * 21 + 2 * 9);
    EXPECT_EQ(Lit(LIGHTGRAY).count, 19 * 9);

    // An empty fill paints the background colour.
    setfillstyle(EMPTY_FILL, RED);
    bar(40, 40, 60, 50);
    EXPECT_EQ(Lit(BLACK).count, FB_WIDTH * FB_HEIGHT);
}

TEST_F(BgiTest, ViewportIsRelativeAndClipsWithoutWrapping) {
    PaintNoise();
    auto before = Snapshot();
    setviewport(100, 50, 199, 149, 1);
    setcolor(WHITE);
    putpixel(0, 0, LIGHTRED);
    EXPECT_EQ(framebuffer.pixel[50][100], LIGHTRED);
    EXPECT_EQ(getpixel(0, 0), LIGHTRED);
    setfillstyle(SOLID_FILL, WHITE);
    bar(-50, -50, 300, 300);  // covers the viewport exactly
    line(-500, 20, 5000, 20); // far outside at both ends
    line(50, -1000, 50, 1000);
    outtextxy(95, 95, "WRAP"); // runs off the right and bottom edges
    putpixel(100, 0, WHITE);   // one past the right edge
    putpixel(-1, 0, WHITE);
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++) {
            bool inside = x >= 100 && x <= 199 && y >= 50 && y <= 149;
            if (inside) continue;
            ASSERT_EQ(framebuffer.pixel[y][x], before[y * FB_WIDTH + x]) << x << "," << y;
        }
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);

    // The screen's own edges clip too: nothing wraps onto the next row or the top.
    setviewport(0, 0, 639, 479, 1);
    FbClear();
    setcolor(WHITE);
    line(600, 10, 700, 10);
    line(10, 470, 10, 600);
    outtextxy(636, 0, "XYZ");
    EXPECT_EQ(framebuffer.pixel[10][639], WHITE);
    for (int x = 0; x < 40; x++)
        EXPECT_EQ(framebuffer.pixel[11][x], BLACK);
    for (int y = 0; y < 8; y++)
        EXPECT_EQ(framebuffer.pixel[y + 1][0] | framebuffer.pixel[y][1], BLACK);
    EXPECT_EQ(framebuffer.pixel[0][10], BLACK);

    // Without clipping the viewport still shifts coordinates, and drawing may leave it.
    setviewport(100, 100, 109, 109, 0);
    putpixel(20, 0, CYAN);
    EXPECT_EQ(framebuffer.pixel[100][120], CYAN);

    // A bad viewport is refused and leaves the old one.
    setviewport(10, 10, 5, 5, 1);
    EXPECT_NE(graphresult(), grOk);
    putpixel(0, 0, GREEN);
    EXPECT_EQ(framebuffer.pixel[100][100], GREEN);
}

TEST_F(BgiTest, ClippedLineKeepsThePixelsOfTheWholeLine) {
    // The part of a line inside the viewport is exactly that part of the unclipped line.
    struct Case {
        int x1, y1, x2, y2;
    } cases[] = {{-37, -11, 250, 190}, {300, 5, -20, 170}, {120, -300, 160, 400}, {0, 0, 639, 479}};
    for (const Case& c : cases) {
        setviewport(0, 0, 639, 479, 1);
        FbClear();
        setcolor(WHITE);
        line(c.x1 + 100, c.y1 + 100, c.x2 + 100, c.y2 + 100);
        auto whole = Snapshot();
        FbClear();
        setviewport(100, 100, 299, 249, 1);
        line(c.x1, c.y1, c.x2, c.y2);
        for (int y = 0; y < FB_HEIGHT; y++)
            for (int x = 0; x < FB_WIDTH; x++) {
                bool inside = x >= 100 && x <= 299 && y >= 100 && y <= 249;
                ASSERT_EQ(framebuffer.pixel[y][x], inside ? whole[y * FB_WIDTH + x] : 0)
                    << x << "," << y;
            }
    }
}

TEST_F(BgiTest, XorDrawnTwiceRestores) {
    PaintNoise();
    auto before = Snapshot();
    setwritemode(XOR_PUT);
    setcolor(LIGHTCYAN);
    line(3, 400, 600, 20);
    EXPECT_NE(Snapshot(), before);
    line(3, 400, 600, 20);
    EXPECT_EQ(Snapshot(), before);

    rectangle(10, 10, 90, 60);
    EXPECT_EQ(framebuffer.pixel[10][10], before[10 * FB_WIDTH + 10] ^ LIGHTCYAN); // corner once
    rectangle(10, 10, 90, 60);
    EXPECT_EQ(Snapshot(), before);

    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    line(0, 300, 639, 300);
    line(0, 300, 639, 300);
    EXPECT_EQ(Snapshot(), before);

    // Back in copy mode a line overwrites.
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    line(0, 5, 20, 5);
    for (int x = 0; x <= 20; x++)
        EXPECT_EQ(framebuffer.pixel[5][x], LIGHTCYAN);
}

TEST_F(BgiTest, DashedLineRepeatsItsPatternWithGaps) {
    setcolor(WHITE);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    line(0, 10, 159, 10);
    int on = 0;
    for (int x = 0; x < 160; x++) {
        on += framebuffer.pixel[10][x] == WHITE;
        if (x < 16) continue;
        EXPECT_EQ(framebuffer.pixel[10][x], framebuffer.pixel[10][x - 16]) << x;
    }
    EXPECT_GT(on, 40);
    EXPECT_LT(on, 120);
    EXPECT_EQ(framebuffer.pixel[10][0], WHITE); // the pattern starts at the first point

    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    line(0, 20, 159, 20);
    EXPECT_EQ(Lit(WHITE).count, on + 160);
}

TEST_F(BgiTest, TextJustificationPlacesTheCell) {
    // The lit pixels of "H" (columns 1..5, rows 0..6 of its cell) show where the cell went.
    struct Case {
        int horiz, vert, size;
        int cell_left, cell_top; // for text "HH" at (200, 100)
    } cases[] = {
        {LEFT_TEXT, TOP_TEXT, 1, 200, 100},    {CENTER_TEXT, TOP_TEXT, 1, 192, 100},
        {RIGHT_TEXT, TOP_TEXT, 1, 185, 100},   {LEFT_TEXT, BOTTOM_TEXT, 1, 200, 93},
        {LEFT_TEXT, CENTER_TEXT, 1, 200, 96},  {RIGHT_TEXT, BOTTOM_TEXT, 1, 185, 93},
        {LEFT_TEXT, TOP_TEXT, 2, 200, 100},    {CENTER_TEXT, CENTER_TEXT, 2, 184, 92},
        {RIGHT_TEXT, BOTTOM_TEXT, 2, 169, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horiz << "/" << c.vert << " x" << c.size);
        PaintNoise();
        for (int y = 80; y < 120; y++)
            for (int x = 160; x < 230; x++)
                framebuffer.pixel[y][x] = BLUE;
        settextstyle(DEFAULT_FONT, HORIZ_DIR, c.size);
        settextjustify(c.horiz, c.vert);
        setcolor(YELLOW);
        for (int y = 0; y < FB_HEIGHT; y++)
            for (int x = 0; x < FB_WIDTH; x++)
                if (framebuffer.pixel[y][x] == YELLOW) framebuffer.pixel[y][x] = RED;
        outtextxy(200, 100, "HH");
        EXPECT_EQ(textwidth("HH"), 16 * c.size);
        EXPECT_EQ(textheight("HH"), 8 * c.size);
        Box b = Lit(YELLOW);
        int s = c.size;
        EXPECT_EQ(b.left, c.cell_left + 1 * s);
        EXPECT_EQ(b.right, c.cell_left + 8 * s + 5 * s + s - 1);
        EXPECT_EQ(b.top, c.cell_top);
        EXPECT_EQ(b.bottom, c.cell_top + 7 * s - 1);
        EXPECT_EQ(b.count, 2 * 17 * s * s); // "H" has 17 pixels
        // The background between the strokes is left as it was.
        EXPECT_EQ(framebuffer.pixel[c.cell_top][c.cell_left + 2 * s], BLUE);
    }
}

TEST_F(BgiTest, ImageRoundTripInThePlaneLayout) {
    PaintNoise();
    const int l = 33, t = 17, r = 45, b = 23; // 13 x 7: a width that is not a multiple of 8
    unsigned size = imagesize(l, t, r, b);
    EXPECT_EQ(size, 2u * 4 * 7 + 6);
    std::vector<uint8_t> buf(size + 16, 0xAA);
    getimage(l, t, r, b, buf.data());
    EXPECT_EQ(buf[size], 0xAA); // nothing written past the size
    EXPECT_EQ(buf[0] | buf[1] << 8, 12);
    EXPECT_EQ(buf[2] | buf[3] << 8, 6);
    // Pixel (x, y) of the image: plane p (colour bit 3 - p) at row y, byte x / 8, MSB first.
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 13; x++) {
            int colour = 0;
            for (int p = 0; p < 4; p++)
                if (buf[4 + (y * 4 + p) * 2 + x / 8] & (0x80 >> (x % 8))) colour |= 8 >> p;
            ASSERT_EQ(colour, framebuffer.pixel[t + y][l + x]) << x << "," << y;
        }

    auto before = Snapshot();
    FbClear();
    putimage(300, 200, buf.data(), COPY_PUT);
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++) {
            bool inside = x >= 300 && x < 313 && y >= 200 && y < 207;
            int want = inside ? before[(y - 200 + t) * FB_WIDTH + x - 300 + l] : 0;
            ASSERT_EQ(framebuffer.pixel[y][x], want) << x << "," << y;
        }

    // XOR put twice leaves the screen as it was; a viewport moves and clips the image.
    PaintNoise();
    before = Snapshot();
    putimage(630, 475, buf.data(), XOR_PUT); // partly off the screen
    putimage(630, 475, buf.data(), XOR_PUT);
    EXPECT_EQ(Snapshot(), before);
    setviewport(400, 400, 405, 402, 1);
    putimage(0, 0, buf.data(), COPY_PUT);
    for (int y = 398; y < 410; y++)
        for (int x = 398; x < 414; x++) {
            bool inside = x <= 405 && y <= 402 && x >= 400 && y >= 400;
            int want =
                inside ? before[(y - 400 + t) * FB_WIDTH + x - 400 + l] : before[y * FB_WIDTH + x];
            ASSERT_EQ(framebuffer.pixel[y][x], want) << x << "," << y;
        }
}

TEST_F(BgiTest, ImageSizes) {
    struct Case {
        int l, t, r, b;
        unsigned size;
    } cases[] = {{0, 0, 0, 0, 10},       {0, 0, 7, 0, 10},    {0, 0, 8, 0, 14},
                 {10, 10, 58, 46, 1042}, {0, 0, 55, 23, 678}, {0, 0, 639, 479, 153606},
                 {58, 46, 10, 10, 1042}};
    for (const Case& c : cases)
        EXPECT_EQ(imagesize(c.l, c.t, c.r, c.b), c.size);
}

TEST(BgiSetUp, DriverRegistrationAndErrors) {
    EXPECT_GE(registerbgidriver(EGAVGA_driver), 0);
    static const uint8_t other[16] = {};
    EXPECT_LT(registerbgidriver(other), 0);
    EXPECT_EQ(graphresult(), grInvalidDriver);
    EXPECT_EQ(graphresult(), grOk); // reading the result clears it
    EXPECT_STRNE(grapherrormsg(grInvalidDriver), grapherrormsg(grOk));

    DisplaySelect(DISPLAY_HEADLESS);
    int driver = 3, mode = 0; // not the VGA driver
    initgraph(&driver, &mode, "");
    EXPECT_NE(graphresult(), grOk);
}

TEST(BgiSetUp, WindowWithoutADisplayIsAGraphicsError) {
    // No X server and no Wayland compositor to talk to.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    DisplaySelect(DISPLAY_WINDOW);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    int code = graphresult();
    EXPECT_NE(code, grOk);
    EXPECT_NE(std::string(grapherrormsg(code)).find("No display"), std::string::npos);
    EXPECT_FALSE(DisplayIsOpen());
    DisplaySelect(DISPLAY_HEADLESS);
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace
