// The framebuffer as a PNG file: 640 x 480, 4 bits a pixel, the 16-colour palette.
#include <cstdio>
#include <png.h>
#include <vector>

#include "platform/files.h"
#include "platform/framebuffer.h"
#include "platform/png.h"

namespace {

// The document's writes; a short one ends the encoding through libpng's error exit.
void DocWrite(png_structp png, png_bytep data, size_t n) {
    if (!HostDocWrite(static_cast<HostDocFile*>(png_get_io_ptr(png)), data, n))
        png_longjmp(png, 1); // quietly: the caller reports the failure
}

void MemoryWrite(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

// Writes the picture through write with io as its target; false on any libpng error. Kept
// apart so that nothing with a destructor lives across the setjmp.
bool WriteRows(png_rw_ptr write, void* io) {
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
    png_set_write_fn(png, io, write, NoFlush);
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
    // Encoded in memory, then written as a whole new file renamed over its place (never through
    // a file planted at a temporary name), so that whoever waits for the file never reads half
    // a picture.
    std::vector<uint8_t> bytes;
    if (!WriteRows(MemoryWrite, &bytes)) return PNG_FAILED;
    return HostWriteFileAtomically(path, bytes.data(), bytes.size()) == HOST_FILE_OK ? PNG_OK
                                                                                     : PNG_FAILED;
}

bool WritePngDocument(HostDocFile* file) {
    return WriteRows(DocWrite, file);
}
