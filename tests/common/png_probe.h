// Screenshots read back in tests of the real program: a PNG file (the program's own screenshot,
// or a capture of its window) as colour numbers of the 16-colour palette, and the 8 x 8 texts
// in it read back cell by cell through the program's own font.
#pragma once

#include <png.h>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/framebuffer.h"

namespace png_probe {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int> colour; // palette numbers row by row, -1 for a colour not in the palette

    // The colour at (x, y), -1 outside the picture.
    int At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        return colour[static_cast<size_t>(y) * width + x];
    }
};

inline int PaletteIndex(int r, int g, int b) {
    for (int c = 0; c < 16; c++)
        if (r == vga_palette[c][0] && g == vga_palette[c][1] && b == vga_palette[c][2]) return c;
    return -1;
}

// Reads a PNG file of any size; false when it cannot be read.
inline bool Read(const std::string& path, Picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->colour.clear();
    out->colour.reserve(rgb.size() / 3);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out->colour.push_back(PaletteIndex(rgb[i], rgb[i + 1], rgb[i + 2]));
    return true;
}

// The character whose glyph has its dots exactly where the cell with its top-left corner at
// (x, y) has the colour: ' ' for an empty cell, '?' when no glyph fits.
inline char CellAt(const Picture& p, int x, int y, int colour) {
    uint8_t rows[8];
    for (int r = 0; r < 8; r++) {
        rows[r] = 0;
        for (int c = 0; c < 8; c++)
            if (p.At(x + c, y + r) == colour) rows[r] |= static_cast<uint8_t>(0x80 >> c);
    }
    for (int k = 32; k < 256 + 32; k++) { // the blank first, so that empty cells read as ' '
        const int ch = k % 256;
        bool same = true;
        for (int r = 0; r < 8 && same; r++)
            same = font8x8[ch][r] == rows[r];
        if (same) return static_cast<char>(ch);
    }
    return '?';
}

// `cells` characters of text in the colour, drawn left and bottom justified at (x, y_bottom).
inline std::string TextAt(const Picture& p, int x, int y_bottom, int cells, int colour = 0) {
    std::string s;
    for (int i = 0; i < cells; i++)
        s.push_back(CellAt(p, x + 8 * i, y_bottom - 7, colour));
    return s;
}

// Looks for the text in the colour with its top-left corner anywhere in the rectangle.
inline bool FindText(const Picture& p, const std::string& text, int colour, int left, int top,
                     int right, int bottom) {
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            size_t k = 0;
            while (k < text.size() && CellAt(p, x + 8 * static_cast<int>(k), y, colour) == text[k])
                k++;
            if (k == text.size()) return true;
        }
    return false;
}

// Pixels of the colour in the rectangle.
inline int Count(const Picture& p, int colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            if (p.At(x, y) == colour) n++;
    return n;
}

// Pixels that differ between two pictures in the rectangle.
inline int Differences(const Picture& a, const Picture& b, int left, int top, int right,
                       int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            if (a.At(x, y) != b.At(x, y)) n++;
    return n;
}

// The graticule of the spectrum display on the screen: bin k is column 51 + k, graticule row r
// is screen row 125 + r.
constexpr int GRID_LEFT = 51, GRID_RIGHT = 562, GRID_TOP = 125, GRID_BOTTOM = 380;

// The column of the highest point of the trace (its topmost black pixel) in the graticule,
// between the columns from and to; -1 when there is no trace.
inline int PeakColumn(const Picture& p, int from = GRID_LEFT, int to = GRID_RIGHT) {
    int best_x = -1, best_y = GRID_BOTTOM + 1;
    for (int x = from; x <= to; x++)
        for (int y = GRID_TOP; y < best_y; y++)
            if (p.At(x, y) == 0) {
                best_x = x;
                best_y = y;
                break;
            }
    return best_x;
}

} // namespace png_probe
