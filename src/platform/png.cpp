// The framebuffer as a PNG file: 640 x 480, 4 bits a pixel, the 16-colour palette.
#include <cstdio>
#include <png.h>
#include <string>

#include "platform/files.h"
#include "platform/framebuffer.h"
#include "platform/png.h"

namespace {

// The document's writes; a short one ends the encoding through libpng's error exit.
void DocWrite(png_structp png, png_bytep data, size_t n) {
    if (!HostDocWrite(static_cast<HostDocFile*>(png_get_io_ptr(png)), data, n))
        png_longjmp(png, 1); // quietly: the caller reports the failure
}

void DocFlush(png_structp) {}

// Writes the rows into the stream f or, when given, the document; false on any libpng error.
// Kept apart so that nothing with a destructor lives across the setjmp.
bool WriteRows(std::FILE* f, HostDocFile* doc) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    static png_byte rows[FB_HEIGHT][FB_WIDTH / 2];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (doc)
        png_set_write_fn(png, doc, DocWrite, DocFlush);
    else
        png_init_io(png, f);
    png_set_IHDR(png, info, FB_WIDTH, FB_HEIGHT, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; i++)
        palette[i] = png_color{vga_palette[i][0], vga_palette[i][1], vga_palette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_bytep row_pointers[FB_HEIGHT];
    for (int y = 0; y < FB_HEIGHT; y++) {
        for (int x = 0; x < FB_WIDTH; x += 2)
            rows[y][x / 2] =
                png_byte((framebuffer.pixel[y][x] & 15) << 4 | (framebuffer.pixel[y][x + 1] & 15));
        row_pointers[y] = rows[y];
    }
    png_set_rows(png, info, row_pointers);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int WritePng(const char* path) {
    // Written beside its place and renamed over it, so that whoever waits for the file never
    // reads half a picture.
    std::string temp = std::string(path) + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return -1;
    bool ok = WriteRows(f, nullptr);
    if (std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path) != 0) ok = false;
    if (!ok) std::remove(temp.c_str());
    return ok ? 0 : -1;
}

bool WritePngDocument(HostDocFile* file) {
    return WriteRows(nullptr, file);
}
