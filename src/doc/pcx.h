// The PCX image writer: the analyser screen (or its trace, or its head and trace) as a Z-soft
// PCX file, version 5, four bit planes, run-length encoded, with the 16-colour palette.
//
// Results: WriteImage returns an int16_t IMAGE_ code as the design gives it, 0 for success.
#pragma once
#include <cstddef>
#include <cstdint>

// Extents.
enum : uint8_t { IMAGE_TRACE = 0, IMAGE_HEAD_TRACE = 1, IMAGE_FULL = 2 };

// Results of WriteImage.
enum : int16_t {
    IMAGE_OK = 0,
    IMAGE_CANNOT_CREATE = 1,
    IMAGE_NO_MEMORY = 2,
    IMAGE_WRITE_FAILED = -1, // the file is deleted
};

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_PLANE_BYTES = 80;

// A band of screen rows, first to last, both included.
struct ImageBand {
    int16_t first, last;
};
// The bands of an extent, top to bottom (at most three); returns their number.
int ImageBands(uint8_t extent, ImageBand bands[3]);
// The number of rows an extent keeps: 360, 420 or 480.
int ImageRows(uint8_t extent);

// The 128-byte header for an image of `rows` rows.
void PcxHeader(int rows, uint8_t header[PCX_HEADER_SIZE]);

// Run-length encodes one plane row of 80 bytes into out (at most 160 bytes); returns the
// number of bytes written.
size_t PcxEncodePlane(const uint8_t plane[PCX_PLANE_BYTES], uint8_t* out);

// Writes the extent of the screen as path. Returns an IMAGE_ code.
int16_t WriteImage(const char* path, uint8_t extent);
