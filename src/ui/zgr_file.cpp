// ZGR picture files: the encoded kind (PCX layout, 4 planes) and the raw icons.
#include "ui/zgr_file.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/framebuffer.h"
#include "ui/graphics.h"

namespace {

constexpr int ZGR_HEADER_SIZE = 128;

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Where the decoded bytes go. The file holds each row's plane lines with colour bit 0 first;
// the screen image holds them with colour bit 3 first, so line n of a row goes to slot 3 - n.
struct ZgrOutput {
    uint8_t* image; // first byte after the two size words
    int row_bytes;  // pixel bytes of one plane line
    int line_bytes; // encoded bytes of one plane line (padding included)
    int height;
    int line;   // plane lines completed so far
    int column; // bytes of the current plane line so far
};

void Store(ZgrOutput* out, uint8_t value) {
    int row = out->line / 4;
    if (row < out->height && out->column < out->row_bytes) {
        int slot = 3 - out->line % 4;
        out->image[(row * 4 + slot) * out->row_bytes + out->column] = value;
    }
    if (++out->column == out->line_bytes) {
        out->column = 0;
        out->line++;
    }
}

// True once every pixel byte of the picture has been stored: the last plane line of the last
// row has reached its pixel bytes' end (its padding may be missing).
bool Complete(const ZgrOutput& out) {
    int last = out.height * 4 - 1;
    return out.line > last || (out.line == last && out.column >= out.row_bytes);
}

} // namespace

int ReadZgrImage(int16_t width, int16_t height, void* buffer, const char* file_name) {
    std::FILE* f = HostOpenInputFile(file_name);
    if (!f) return -1;

    uint8_t header[ZGR_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) {
        std::fclose(f);
        return -1;
    }
    int row_bytes = (width + 7) / 8;
    int line_bytes = header[66];
    // A line shorter than the picture's row would leave pixels undefined, and a zero length
    // would never complete a line: both are headers that do not fit the picture.
    if (Word(header + 8) + 1 != width || header[65] != 4 || Word(header + 10) + 1 != height ||
        line_bytes == 0 || line_bytes < row_bytes) {
        std::fclose(f);
        return -3;
    }

    uint8_t* image = static_cast<uint8_t*>(buffer);
    std::memcpy(image, header + 8, 4);
    ZgrOutput out = {image + 4, row_bytes, line_bytes, height, 0, 0};
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF) break;
        if ((c & 0xC0) == 0xC0) {
            int value = std::fgetc(f);
            if (value == EOF) break;
            for (int n = c & 0x3F; n > 0; n--)
                Store(&out, static_cast<uint8_t>(value));
        } else {
            Store(&out, static_cast<uint8_t>(c));
        }
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A file that ends before the last pixel byte of its last row would leave part of the
    // picture unwritten.
    if (!Complete(out)) failed = true;
    return failed ? -1 : 0;
}

int ReadZgrIcon(void* buffer, const char* file_name) {
    std::FILE* f = HostOpenInputFile(file_name);
    if (!f) return -1;
    size_t got = std::fread(buffer, 1, ICON_IMAGE_SIZE, f);
    std::fclose(f);
    if (got != static_cast<size_t>(ICON_IMAGE_SIZE)) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (Word(p) != ICON_WIDTH - 1 || Word(p + 2) != ICON_HEIGHT - 1) return -3;
    return 0;
}

namespace {

// Appends one run of a value to the encoded data: single values below 0xC0 stand for
// themselves, everything else goes as a count byte and the value.
void PutRun(std::FILE* f, uint8_t value, int count) {
    while (count > 0) {
        int n = count > 63 ? 63 : count;
        if (n == 1 && value < 0xC0) {
            std::fputc(value, f);
        } else {
            std::fputc(0xC0 | n, f);
            std::fputc(value, f);
        }
        count -= n;
    }
}

} // namespace

int WriteZgrImage(const void* image, const char* file_name) {
    const uint8_t* p = static_cast<const uint8_t*>(image);
    int width = Word(p) + 1;
    int height = Word(p + 2) + 1;
    int row_bytes = (width + 7) / 8;
    int line_bytes = row_bytes + (row_bytes & 1);
    if (line_bytes > 127) return -1; // the reader takes one byte of line length

    uint8_t header[ZGR_HEADER_SIZE] = {};
    header[0] = 0x0A; // PCX signature
    header[1] = 5;    // version with a palette
    header[2] = 1;    // run-length encoded
    header[3] = 1;    // bits per pixel per plane
    header[8] = static_cast<uint8_t>(width - 1);
    header[9] = static_cast<uint8_t>((width - 1) >> 8);
    header[10] = static_cast<uint8_t>(height - 1);
    header[11] = static_cast<uint8_t>((height - 1) >> 8);
    header[12] = 0x80; // 640 x 480 dots
    header[13] = 0x02;
    header[14] = 0xE0;
    header[15] = 0x01;
    std::memcpy(header + 16, vga_palette, sizeof vga_palette);
    header[65] = 4;
    header[66] = static_cast<uint8_t>(line_bytes);
    header[67] = static_cast<uint8_t>(line_bytes >> 8);
    header[68] = 1; // colour palette

    std::FILE* f = std::fopen(file_name, "wb");
    if (!f) return -1;
    std::fwrite(header, 1, sizeof header, f);
    // Each row's plane lines go with colour bit 0 first; runs stay inside one row.
    uint8_t line_data[4 * 128];
    for (int y = 0; y < height; y++) {
        int n = 0;
        for (int plane = 0; plane < 4; plane++) {
            const uint8_t* src = p + 4 + (y * 4 + 3 - plane) * row_bytes;
            for (int i = 0; i < line_bytes; i++)
                line_data[n++] = i < row_bytes ? src[i] : 0;
        }
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && line_data[j] == line_data[i])
                j++;
            PutRun(f, line_data[i], j - i);
            i = j;
        }
    }
    bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0) failed = true;
    return failed ? -1 : 0;
}

int WriteZgrRaw(const void* image, const char* file_name) {
    const uint8_t* p = static_cast<const uint8_t*>(image);
    size_t size = imagesize(0, 0, Word(p), Word(p + 2));
    std::FILE* f = std::fopen(file_name, "wb");
    if (!f) return -1;
    bool failed = std::fwrite(p, 1, size, f) != size;
    if (std::fclose(f) != 0) failed = true;
    return failed ? -1 : 0;
}
