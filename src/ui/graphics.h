// The graphics calls: the BGI operations the screens draw with, over the framebuffer.
#pragma once
#include <cstdint>

// The calls and their constants keep the names of the graphics library they stand in for.
// NOLINTBEGIN(readability-identifier-naming)

// Drivers, modes and results.
constexpr int DETECT = 0;
constexpr int VGA = 9;
constexpr int VGAHI = 2;
constexpr int grOk = 0;
constexpr int grNotDetected = -2;
constexpr int grInvalidDriver = -4;
constexpr int grNoInitGraph = -1;

// Colours of the default 16-colour palette.
enum : int {
    BLACK = 0,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE
};

// Line styles, fill styles, write modes, put operations.
constexpr int SOLID_LINE = 0;
constexpr int DOTTED_LINE = 1;
constexpr int DASHED_LINE = 3;
constexpr int NORM_WIDTH = 1;
constexpr int EMPTY_FILL = 0;
constexpr int SOLID_FILL = 1;
constexpr int COPY_PUT = 0;
constexpr int XOR_PUT = 1;

// Text.
constexpr int DEFAULT_FONT = 0;
constexpr int HORIZ_DIR = 0;
constexpr int LEFT_TEXT = 0;
constexpr int CENTER_TEXT = 1;
constexpr int RIGHT_TEXT = 2;
constexpr int BOTTOM_TEXT = 0;
constexpr int TOP_TEXT = 2;

// The built-in EGA/VGA driver, registered from memory (no driver file is read).
extern const uint8_t EGAVGA_driver[];
int registerbgidriver(const void* driver);
void initgraph(int* driver, int* mode, const char* path);
int graphresult();
const char* grapherrormsg(int code);
void closegraph();
void restorecrtmode();
void cleardevice();

void setviewport(int left, int top, int right, int bottom, int clip);
int getmaxx();
int getmaxy();
void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);
void setlinestyle(int style, unsigned pattern, int thickness);
void setwritemode(int mode);
void settextstyle(int font, int direction, int size);
void settextjustify(int horiz, int vert);

void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void putpixel(int x, int y, int colour);
int getpixel(int x, int y);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

// Screen images in the save-and-restore layout: w - 1 and h - 1 as 16-bit words, then per row
// four plane rows of ceil(w / 8) bytes (colour bit 3 first), then 2 spare bytes.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buffer);
void putimage(int left, int top, const void* buffer, int op);

// NOLINTEND(readability-identifier-naming)

// Draws at most max_chars characters of text at (x, y) with the current colour and
// justification (longer texts would leave their box).
void DrawTextLimited(int x, int y, const char* text, int max_chars);
