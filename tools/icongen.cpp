// The icon generator: the spectrum of bars at the left of the program's logo, read from the
// drawn LOGO.ZGR, on a square of the logo's light grey with a dark frame, written as a PNG.
//
//   orvante_icongen LOGO.ZGR SIZE SCALE OUTPUT.png
//
// SIZE is the icon's side in pixels; each pixel of the logo becomes SCALE x SCALE pixels.
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <vector>

#include "platform/framebuffer.h"
#include "ui/frames.h"
#include "ui/graphics.h"
#include "ui/zgr_file.h"

namespace {

constexpr int LOGO_WIDTH = 400, LOGO_HEIGHT = 50;
// The part of the logo that shows the spectrum: the bars and their base line.
constexpr int CROP_LEFT = 4, CROP_WIDTH = 72;

// The colour of pixel (x, y) of a screen image in the getimage layout: a 4-byte size header,
// then per row the four bit planes, most significant first.
int ImagePixel(const std::vector<uint8_t>& image, int width, int x, int y) {
    int row_bytes = (width + 7) / 8;
    int colour = 0;
    for (int slot = 0; slot < 4; slot++) {
        uint8_t byte = image[4 + static_cast<size_t>((y * 4 + slot) * row_bytes + x / 8)];
        if (byte & (0x80 >> (x % 8))) colour |= 8 >> slot;
    }
    return colour;
}

// Writes rows of palette indices as an 8-bit palette PNG; false on any libpng error.
bool WriteIcon(std::FILE* f, int size, std::vector<png_byte>& pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(size));
    for (int y = 0; y < size; y++)
        rows[static_cast<size_t>(y)] = &pixels[static_cast<size_t>(y * size)];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; i++)
        palette[i] = png_color{vga_palette[i][0], vga_palette[i][1], vga_palette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: orvante_icongen LOGO.ZGR SIZE SCALE OUTPUT.png\n");
        return 2;
    }
    int size = std::atoi(argv[2]), scale = std::atoi(argv[3]);
    if (scale < 1 || size < CROP_WIDTH * scale || size > 1024) {
        std::fprintf(stderr, "orvante_icongen: SIZE must hold 72 x SCALE pixels\n");
        return 2;
    }
    std::vector<uint8_t> logo(imagesize(0, 0, LOGO_WIDTH - 1, LOGO_HEIGHT - 1));
    if (ReadZgrImage(LOGO_WIDTH, LOGO_HEIGHT, logo.data(), argv[1]) != 0) {
        std::fprintf(stderr, "orvante_icongen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<png_byte> pixels(static_cast<size_t>(size * size), LIGHTGRAY);
    int left = (size - CROP_WIDTH * scale) / 2, top = (size - LOGO_HEIGHT * scale) / 2;
    for (int y = 0; y < LOGO_HEIGHT * scale; y++)
        for (int x = 0; x < CROP_WIDTH * scale; x++)
            pixels[static_cast<size_t>((top + y) * size + left + x)] = static_cast<png_byte>(
                ImagePixel(logo, LOGO_WIDTH, CROP_LEFT + x / scale, y / scale));
    for (int i = 0; i < size; i++) {
        pixels[static_cast<size_t>(i)] = DARKGRAY;
        pixels[static_cast<size_t>((size - 1) * size + i)] = DARKGRAY;
        pixels[static_cast<size_t>(i * size)] = DARKGRAY;
        pixels[static_cast<size_t>(i * size + size - 1)] = DARKGRAY;
    }
    std::FILE* f = std::fopen(argv[4], "wb");
    bool ok = f && WriteIcon(f, size, pixels);
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "orvante_icongen: cannot write %s\n", argv[4]);
        std::remove(argv[4]);
        return 1;
    }
    return 0;
}
