// The picture generator: draws every picture of the program with its own graphics calls into
// the framebuffer, cuts each one out with getimage and writes it as a ZGR file.
//
//   orvante_picgen OUTPUT_DIR [--sheet PNG]
//
// With --sheet it also writes a contact sheet of every picture, read back from the files and
// magnified, for checking them by eye.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/host.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/zgr_file.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// ---- drawing helpers over the graphics calls ----

void Fill(int l, int t, int r, int b, int colour) {
    setfillstyle(SOLID_FILL, colour);
    bar(l, t, r, b);
}

void Line(int x1, int y1, int x2, int y2, int colour) {
    setcolor(colour);
    line(x1, y1, x2, y2);
}

void Frame(int l, int t, int r, int b, int colour) {
    setcolor(colour);
    rectangle(l, t, r, b);
}

// A filled disc, one horizontal line per row.
void Disc(double cx, double cy, double radius, int colour) {
    setcolor(colour);
    for (int y = static_cast<int>(std::floor(cy - radius)); y <= static_cast<int>(cy + radius);
         y++) {
        double dy = y - cy;
        if (dy * dy > radius * radius) continue;
        double dx = std::sqrt(radius * radius - dy * dy);
        line(static_cast<int>(std::lround(cx - dx)), y, static_cast<int>(std::lround(cx + dx)), y);
    }
}

// A ring between two radii.
void Ring(double cx, double cy, double outer, double inner, int colour) {
    for (int y = static_cast<int>(cy - outer) - 1; y <= static_cast<int>(cy + outer) + 1; y++)
        for (int x = static_cast<int>(cx - outer) - 1; x <= static_cast<int>(cx + outer) + 1; x++) {
            double d = std::hypot(x - cx, y - cy);
            if (d <= outer && d >= inner) putpixel(x, y, colour);
        }
}

// A filled triangle, scanned row by row.
void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, int colour) {
    setcolor(colour);
    double top = std::fmin(y0, std::fmin(y1, y2)), bottom = std::fmax(y0, std::fmax(y1, y2));
    double xs[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (int y = static_cast<int>(std::ceil(top)); y <= static_cast<int>(std::floor(bottom)); y++) {
        double lo = 1e9, hi = -1e9;
        for (int e = 0; e < 3; e++) {
            double ax = xs[e][0], ay = xs[e][1], bx = xs[(e + 1) % 3][0], by = xs[(e + 1) % 3][1];
            if ((y < ay && y < by) || (y > ay && y > by)) continue;
            double x = ay == by ? ax : ax + (bx - ax) * (y - ay) / (by - ay);
            if (ay == by) {
                lo = std::fmin(lo, std::fmin(ax, bx));
                hi = std::fmax(hi, std::fmax(ax, bx));
            } else {
                lo = std::fmin(lo, x);
                hi = std::fmax(hi, x);
            }
        }
        if (lo <= hi)
            line(static_cast<int>(std::lround(lo)), y, static_cast<int>(std::lround(hi)), y);
    }
}

void Text(int x, int y, const char* text, int colour, int horiz = LEFT_TEXT, int vert = TOP_TEXT) {
    setcolor(colour);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(horiz, vert);
    outtextxy(x, y, text);
    settextjustify(LEFT_TEXT, TOP_TEXT);
}

// Text in blocks of `scale` pixels per font pixel, drawn with bar; `shadow` adds a copy one
// block down and right in another colour first.
void BigText(int x, int y, const char* text, int scale, int colour, int shadow = -1) {
    for (int pass = shadow >= 0 ? 0 : 1; pass < 2; pass++) {
        int off = pass == 0 ? (scale + 1) / 2 : 0;
        setfillstyle(SOLID_FILL, pass == 0 ? shadow : colour);
        for (int i = 0; text[i]; i++) {
            const uint8_t* glyph = font8x8[static_cast<uint8_t>(text[i])];
            for (int row = 0; row < 8; row++)
                for (int col = 0; col < 8; col++)
                    if (glyph[row] & (0x80 >> col)) {
                        int px = x + off + (i * 8 + col) * scale, py = y + off + row * scale;
                        bar(px, py, px + scale - 1, py + scale - 1);
                    }
        }
    }
}

// ---- the button pictures, 56 x 24 on the light grey face of a button ----

constexpr int BW = 56, BH = 24;

void Stop() {
    // A red octagon with a white bar: the stop sign.
    double cx = 11, cy = 11.5, r = 9.5;
    std::vector<double> p;
    for (int k = 0; k < 8; k++) {
        double a = (k + 0.5) * PI / 4;
        p.push_back(cx + r * std::cos(a));
        p.push_back(cy + r * std::sin(a));
    }
    for (int k = 0; k < 8; k++)
        Triangle(cx, cy, p[2 * k], p[2 * k + 1], p[(2 * k + 2) % 16], p[(2 * k + 3) % 16], RED);
    Fill(5, 10, 17, 13, WHITE);
    Text(24, 8, "STOP", BLACK);
}

void Start() {
    // A green play triangle.
    Triangle(5, 3, 5, 20, 19, 11.5, GREEN);
    setcolor(BLACK);
    line(5, 3, 5, 20);
    line(5, 3, 19, 11);
    line(5, 20, 19, 12);
    Text(23, 8, "RUN", BLACK);
}

void AverageReset() {
    // A circular arrow (restart) over a stack of traces, and "AVG".
    Ring(11, 12, 8.5, 6.5, BLUE);
    Fill(11, 2, 19, 7, LIGHTGRAY); // the gap of the arrow at the top right
    Triangle(9, 0, 9, 8, 14, 4, BLUE);
    Line(7, 14, 9, 10, BLACK);
    Line(9, 10, 11, 15, BLACK);
    Line(11, 15, 13, 9, BLACK);
    Line(13, 9, 15, 13, BLACK);
    Text(24, 3, "AVG", BLACK);
    Text(24, 13, "RST", BLACK);
}

void XAxis() {
    // A horizontal axis with ticks, an arrow head and a spectrum above it.
    Line(3, 17, 33, 17, BLACK);
    Triangle(34, 14, 34, 20, 39, 17, BLACK);
    for (int x = 5; x <= 30; x += 5)
        Line(x, 17, x, 19, BLACK);
    int heights[] = {6, 12, 4, 9, 3, 5};
    for (int i = 0; i < 6; i++)
        Line(5 + 5 * i, 16, 5 + 5 * i, 16 - heights[i], BLUE);
    Text(42, 4, "X", BLACK);
    Text(42, 13, "Hz", BLACK);
}

void YAxis() {
    // A vertical axis with ticks and an arrow head, and "dB".
    Line(8, 22, 8, 6, BLACK);
    Triangle(5, 6, 11, 6, 8, 1, BLACK);
    for (int y = 20; y >= 8; y -= 4)
        Line(5, y, 8, y, BLACK);
    Line(10, 21, 30, 21, DARKGRAY);
    for (int x = 12; x < 30; x += 3)
        Line(x, 20, x, 20 - ((x * 7) % 11 + 2), BLUE);
    Text(33, 3, "Y", BLACK);
    Text(33, 13, "dB", BLACK);
}

void Setup() {
    // A gear: a disc with eight teeth and a hole, and three sliders beside it.
    double cx = 11, cy = 12;
    for (int k = 0; k < 8; k++) {
        double a = k * PI / 4;
        double ca = std::cos(a), sa = std::sin(a);
        double w = 2.2;
        double x1 = cx + 6 * ca, y1 = cy + 6 * sa, x2 = cx + 10 * ca, y2 = cy + 10 * sa;
        Triangle(x1 - w * sa, y1 + w * ca, x1 + w * sa, y1 - w * ca, x2 + w * sa, y2 - w * ca,
                 DARKGRAY);
        Triangle(x1 - w * sa, y1 + w * ca, x2 - w * sa, y2 + w * ca, x2 + w * sa, y2 - w * ca,
                 DARKGRAY);
    }
    Disc(cx, cy, 7.5, DARKGRAY);
    Disc(cx, cy, 3, LIGHTGRAY);
    int knob[3] = {27, 38, 31};
    for (int i = 0; i < 3; i++) {
        int x = 26 + 9 * i;
        Line(x, 3, x, 20, BLACK);
        Fill(x - 3, knob[i] - 24, x + 3, knob[i] - 21, BLUE);
        Frame(x - 3, knob[i] - 24, x + 3, knob[i] - 21, BLACK);
    }
}

void Hardcopy() {
    // A printer with a written page coming out of it.
    Fill(18, 1, 37, 12, WHITE);
    Frame(18, 1, 37, 12, BLACK);
    for (int y = 4; y <= 10; y += 3)
        Line(21, y, 34, y, DARKGRAY);
    Fill(9, 10, 46, 20, DARKGRAY);
    Frame(9, 10, 46, 20, BLACK);
    Fill(14, 13, 41, 14, BLACK);
    Fill(41, 17, 43, 18, LIGHTGREEN);
    Fill(13, 20, 42, 22, DARKGRAY);
    Frame(13, 20, 42, 22, BLACK);
}

// Two cursor lines over a trace; `which` selects the highlighted one (0 none).
void CursorLines(int x1, int x2, int highlighted) {
    Line(2, 20, 53, 20, DARKGRAY);
    int peaks[] = {3, 10, 16, 6, 13, 4, 8};
    for (int i = 0; i < 7; i++)
        Line(4 + 7 * i, 19, 4 + 7 * i, 19 - peaks[i], BLUE);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    Line(x1, 1, x1, 22, highlighted == 1 ? RED : BLACK);
    Line(x2, 1, x2, 22, highlighted == 2 ? RED : BLACK);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

void CursorSelect() {
    // Two cursors with a double arrow between them: switch the active cursor.
    CursorLines(12, 43, 0);
    Line(16, 6, 39, 6, BLACK);
    Triangle(14, 6, 18, 2, 18, 10, BLACK);
    Triangle(41, 6, 37, 2, 37, 10, BLACK);
    Text(15, 10, "1", RED);
    Text(33, 10, "2", RED);
}

void CursorLeft() {
    CursorLines(34, 34, 1);
    Triangle(6, 7, 22, 0, 22, 14, RED);
    Frame(22, 5, 30, 9, RED);
    Fill(22, 5, 30, 9, RED);
}

void CursorRight() {
    CursorLines(21, 21, 1);
    Triangle(49, 7, 33, 0, 33, 14, RED);
    Fill(25, 5, 33, 9, RED);
}

// ---- the oscilloscope front, 208 x 50 ----

void Scope() {
    Fill(0, 0, 207, 49, LIGHTGRAY);
    Frame(0, 0, 207, 49, BLACK);
    Line(1, 1, 206, 1, WHITE);
    Line(1, 1, 1, 48, WHITE);
    Line(1, 48, 206, 48, DARKGRAY);
    Line(206, 1, 206, 48, DARKGRAY);
    // The screen with its graticule and a trace.
    Fill(6, 5, 87, 44, DARKGRAY);
    Fill(8, 7, 85, 42, BLACK);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    for (int x = 8; x <= 85; x += 8)
        Line(x, 7, x, 42, GREEN);
    for (int y = 7; y <= 42; y += 7)
        Line(8, y, 85, y, GREEN);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    int py = 0;
    for (int x = 8; x <= 85; x++) {
        int y = static_cast<int>(std::lround(24.5 - 11 * std::sin((x - 8) * 2 * PI / 32) -
                                             3 * std::sin((x - 8) * 6 * PI / 32)));
        if (x > 8) Line(x - 1, py, x, y, LIGHTGREEN);
        py = y;
    }
    // The brand strip and the front panel: knobs, buttons, inputs.
    Text(93, 4, "DIGITAL SCOPE", BLACK);
    Line(93, 13, 197, 13, DARKGRAY);
    for (int i = 0; i < 3; i++) {
        double cx = 102 + 22 * i;
        Disc(cx, 24, 7, DARKGRAY);
        Disc(cx, 24, 5, BLACK);
        Line(static_cast<int>(cx), 24, static_cast<int>(cx + 4 * std::cos(i + 0.7)),
             static_cast<int>(24 - 4 * std::sin(i + 0.7)), WHITE);
    }
    for (int i = 0; i < 4; i++) {
        int x = 170 + 8 * (i % 2), y = 17 + 8 * (i / 2);
        Fill(x, y, x + 5, y + 4, i == 0 ? LIGHTGREEN : WHITE);
        Frame(x, y, x + 5, y + 4, BLACK);
    }
    for (int i = 0; i < 3; i++) {
        double cx = 102 + 22 * i;
        Disc(cx, 41, 3.5, YELLOW);
        Disc(cx, 41, 1.5, BLACK);
    }
    Text(170, 36, "CH1", BLUE);
}

// ---- the logo, 400 x 50 ----

void Logo() {
    Fill(0, 0, 399, 49, LIGHTGRAY);
    // A spectrum of bars falling away from its fundamental, on the left.
    Line(6, 43, 74, 43, DARKGRAY);
    int levels[] = {34, 6, 20, 5, 13, 4, 9, 3, 6, 2, 4};
    for (int i = 0; i < 11; i++) {
        int x = 8 + 6 * i;
        Fill(x, 42 - levels[i], x + 3, 42, i == 0 ? LIGHTRED : BLUE);
    }
    // The name in large letters with a shadow and what it is beside it. The lower band from x 100
    // on stays free: the main screen writes the model name and the revision there.
    BigText(86, 3, "ORVANTE", 3, BLUE, DARKGRAY);
    Text(266, 8, "FFT SPECTRUM", BLACK);
    Text(266, 19, "ANALYSER", BLACK);
}

// ---- the message-box icons, 49 x 37 on the light grey face of a box ----

void Warning() {
    Triangle(24, 1, 2, 35, 46, 35, BLACK);
    Triangle(24, 5, 5.5, 33, 42.5, 33, YELLOW);
    Fill(22, 12, 26, 25, BLACK);
    Fill(22, 28, 26, 31, BLACK);
}

void Error() {
    Disc(24, 18, 17.5, BLACK);
    Disc(24, 18, 16, RED);
    for (int d = -2; d <= 2; d++) {
        Line(15 + d, 9, 33 + d, 27, WHITE);
        Line(33 + d, 9, 15 + d, 27, WHITE);
    }
}

void Question() {
    Disc(24, 18, 17.5, BLACK);
    Disc(24, 18, 16, BLUE);
    BigText(16, 5, "?", 2, WHITE);
}

struct Picture {
    const char* file;
    int width, height;
    bool raw;
    void (*draw)();
    int background;
};

const Picture pictures[] = {
    {"TEKSCOPE.ZGR", 208, 50, false, Scope, LIGHTGRAY},
    {"LOGO.ZGR", 400, 50, false, Logo, LIGHTGRAY},
    {"stop.zgr", BW, BH, false, Stop, LIGHTGRAY},
    {"start.zgr", BW, BH, false, Start, LIGHTGRAY},
    {"ave_rst.zgr", BW, BH, false, AverageReset, LIGHTGRAY},
    {"x_axis.zgr", BW, BH, false, XAxis, LIGHTGRAY},
    {"y_axis.zgr", BW, BH, false, YAxis, LIGHTGRAY},
    {"setup.zgr", BW, BH, false, Setup, LIGHTGRAY},
    {"hardcopy.zgr", BW, BH, false, Hardcopy, LIGHTGRAY},
    {"crsr_s.zgr", BW, BH, false, CursorSelect, LIGHTGRAY},
    {"crsr_l.zgr", BW, BH, false, CursorLeft, LIGHTGRAY},
    {"crsr_r.zgr", BW, BH, false, CursorRight, LIGHTGRAY},
    {"warn.zgr", ICON_WIDTH, ICON_HEIGHT, true, Warning, LIGHTGRAY},
    {"access_d.zgr", ICON_WIDTH, ICON_HEIGHT, true, Error, LIGHTGRAY},
    {"select.zgr", ICON_WIDTH, ICON_HEIGHT, true, Question, LIGHTGRAY},
};

// Reads a written picture back into a screen image; 0 on success.
int ReadBack(const Picture& p, const std::string& path, std::vector<uint8_t>* image) {
    image->assign(imagesize(0, 0, p.width - 1, p.height - 1), 0);
    if (p.raw) return ReadZgrIcon(image->data(), path.c_str());
    return ReadZgrImage(static_cast<int16_t>(p.width), static_cast<int16_t>(p.height),
                        image->data(), path.c_str());
}

// Every picture read back from its file and magnified (the icons three times, the buttons and
// the scope twice), on a white sheet with the file names.
int WriteSheet(const std::string& dir, const char* png) {
    FbClear();
    Fill(0, 0, 639, 479, WHITE);
    int x = 4, y = 4, row_height = 0;
    for (const Picture& p : pictures) {
        std::vector<uint8_t> image;
        std::string path = dir + "/" + p.file;
        if (ReadBack(p, path, &image) != 0) {
            std::fprintf(stderr, "picgen: cannot read back %s\n", path.c_str());
            return 1;
        }
        int scale = p.width > 300 ? 1 : p.width > 100 || p.width == BW ? 2 : 3;
        if (x + p.width * scale > 636) {
            x = 4;
            y += row_height + 14;
            row_height = 0;
        }
        // Paint the image from its planes, pixel by pixel, magnified.
        int rb = (p.width + 7) / 8;
        for (int py = 0; py < p.height; py++)
            for (int px = 0; px < p.width; px++) {
                int colour = 0;
                for (int slot = 0; slot < 4; slot++) {
                    uint8_t byte = image[4 + (py * 4 + slot) * rb + px / 8];
                    if (byte & (0x80 >> (px % 8))) colour |= 8 >> slot;
                }
                Fill(x + px * scale, y + py * scale, x + px * scale + scale - 1,
                     y + py * scale + scale - 1, colour);
            }
        Text(x, y + p.height * scale + 2, p.file, BLACK);
        x += p.width * scale + 8;
        if (p.height * scale > row_height) row_height = p.height * scale;
    }
    return WritePng(png);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--sheet") == 0)) {
        std::fprintf(stderr, "usage: orvante_picgen OUTPUT_DIR [--sheet PNG]\n");
        return 2;
    }
    std::string dir = argv[1];
    DisplaySelect(DISPLAY_HEADLESS);
    int driver = VGA, mode = VGAHI;
    registerbgidriver(EGAVGA_driver);
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) {
        std::fprintf(stderr, "picgen: %s\n", grapherrormsg(graphresult()));
        return 1;
    }
    for (const Picture& p : pictures) {
        // Each picture is drawn at the top-left corner, clipped to its own size.
        FbClear();
        setviewport(0, 0, p.width - 1, p.height - 1, 1);
        setwritemode(COPY_PUT);
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        Fill(0, 0, p.width - 1, p.height - 1, p.background);
        p.draw();
        setviewport(0, 0, 639, 479, 1);
        std::vector<uint8_t> image(imagesize(0, 0, p.width - 1, p.height - 1));
        getimage(0, 0, p.width - 1, p.height - 1, image.data());
        std::string path = dir + "/" + p.file;
        int result = p.raw ? WriteZgrRaw(image.data(), path.c_str())
                           : WriteZgrImage(image.data(), path.c_str());
        std::vector<uint8_t> back;
        if (result != 0 || ReadBack(p, path, &back) != 0 ||
            !std::equal(image.begin(), image.end() - 2, back.begin())) {
            std::fprintf(stderr, "picgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    int result = argc == 4 ? WriteSheet(dir, argv[3]) : 0;
    closegraph();
    return result;
}
