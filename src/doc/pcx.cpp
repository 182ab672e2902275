// The PCX image writer. The screen is read row by row, bit plane by bit plane, exactly as it
// is; each row is inverted on the screen while it is written (drawn once in XOR mode after it
// was read, and once more after it was written), which marks the progress and leaves the
// screen as it was. The pointer is hidden meanwhile so the image never holds it.
#include "doc/pcx.h"

#include <cstdlib>
#include <cstring>

#include "doc/document.h"
#include "platform/files.h"
#include "platform/framebuffer.h"
#include "screen/analyser_display.h"
#include "ui/graphics.h"
#include "ui/mouse.h"

namespace {

constexpr int PLANES = 4;
constexpr int MAX_RUN = 63;
constexpr uint8_t RUN_MARK = 0xC0; // a count byte: 0xC0 + run; a data byte this high needs one

// The palette's 6-bit components for colour c (bit 0 blue, 1 green, 2 red, 3 intensity); the
// brown of colour 6 has half green.
void Colour6(int c, uint8_t rgb[3]) {
    const int e = (c & 8) ? 21 : 0;
    rgb[0] = static_cast<uint8_t>(42 * ((c >> 2) & 1) + e);
    rgb[1] = static_cast<uint8_t>(c == 6 ? 21 : 42 * ((c >> 1) & 1) + e);
    rgb[2] = static_cast<uint8_t>(42 * (c & 1) + e);
}

void Put16(uint8_t* at, int v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace

int ImageBands(uint8_t extent, ImageBand bands[3]) {
    switch (extent) {
    case IMAGE_TRACE:
        bands[0] = {0, 2};
        bands[1] = {static_cast<int16_t>(grid_y0 - 317), static_cast<int16_t>(grid_y0 + 35)};
        bands[2] = {476, 479};
        return 3;
    case IMAGE_HEAD_TRACE:
        bands[0] = {0, static_cast<int16_t>(grid_y0 + 35)};
        bands[1] = {476, 479};
        return 2;
    default:
        bands[0] = {0, FB_HEIGHT - 1};
        return 1;
    }
}

int ImageRows(uint8_t extent) {
    ImageBand bands[3];
    int n = ImageBands(extent, bands), rows = 0;
    for (int i = 0; i < n; i++)
        rows += bands[i].last - bands[i].first + 1;
    return rows;
}

void PcxHeader(int rows, uint8_t h[PCX_HEADER_SIZE]) {
    std::memset(h, 0, PCX_HEADER_SIZE);
    h[0] = 10; // Z-soft
    h[1] = 5;  // version with palette
    h[2] = 1;  // run-length encoded
    h[3] = 1;  // bits per pixel in a plane
    Put16(h + 8, FB_WIDTH - 1);
    Put16(h + 10, rows - 1);
    Put16(h + 12, FB_WIDTH);
    Put16(h + 14, FB_HEIGHT);
    for (int c = 0; c < 16; c++) {
        uint8_t rgb[3];
        Colour6(c, rgb);
        for (int k = 0; k < 3; k++) {
            h[16 + 3 * c + k] = static_cast<uint8_t>(rgb[k] ? 4 * rgb[k] + 3 : 0);
            h[74 + 3 * c + k] = rgb[k];
        }
    }
    h[65] = PLANES;
    Put16(h + 66, PCX_PLANE_BYTES);
    Put16(h + 68, 1); // colour palette
    Put16(h + 70, FB_WIDTH);
    Put16(h + 72, FB_HEIGHT);
}

size_t PcxEncodePlane(const uint8_t plane[PCX_PLANE_BYTES], uint8_t* out) {
    size_t n = 0;
    for (int i = 0; i < PCX_PLANE_BYTES;) {
        const uint8_t v = plane[i];
        int run = 1;
        while (run < MAX_RUN && i + run < PCX_PLANE_BYTES && plane[i + run] == v)
            run++;
        if (run > 1 || v >= RUN_MARK) out[n++] = static_cast<uint8_t>(RUN_MARK + run);
        out[n++] = v;
        i += run;
    }
    return n;
}

int16_t WriteImage(const char* path, uint8_t extent) {
    uint8_t* encoded = static_cast<uint8_t*>(std::malloc(PLANES * 2 * PCX_PLANE_BYTES));
    uint8_t* planes = static_cast<uint8_t*>(std::malloc(PLANES * PCX_PLANE_BYTES));
    if (!encoded || !planes) {
        std::free(encoded);
        std::free(planes);
        return IMAGE_NO_MEMORY;
    }
    HostDocFile file;
    if (HostDocCreate(path, &file) != HOST_DOC_OK) {
        std::free(encoded);
        std::free(planes);
        return IMAGE_CANNOT_CREATE;
    }
    const bool pointer_shown = HideCursorForDrawing();

    ImageBand bands[3];
    const int band_count = ImageBands(extent, bands);
    uint8_t header[PCX_HEADER_SIZE];
    PcxHeader(ImageRows(extent), header);
    bool failed = !HostDocWrite(&file, header, sizeof header);

    setwritemode(XOR_PUT);
    setcolor(WHITE);
    for (int b = 0; b < band_count && !failed; b++)
        for (int row = bands[b].first; row <= bands[b].last && !failed; row++) {
            for (int p = 0; p < PLANES; p++)
                FbPlaneRow(row, p, planes + p * PCX_PLANE_BYTES);
            line(0, row, FB_WIDTH - 1, row); // inverted: the progress mark
            size_t n = 0;
            for (int p = 0; p < PLANES; p++)
                n += PcxEncodePlane(planes + p * PCX_PLANE_BYTES, encoded + n);
            failed = !HostDocWrite(&file, encoded, n);
            line(0, row, FB_WIDTH - 1, row); // restored
        }
    setwritemode(COPY_PUT);

    if (!PublishDocument(&file, path, !failed)) failed = true;
    std::free(encoded);
    std::free(planes);
    ShowCursorAfterDrawing(pointer_shown);
    return failed ? IMAGE_WRITE_FAILED : IMAGE_OK;
}
