// ZGR picture files: the encoded kind (PCX layout, 4 planes) and the raw icons.
#pragma once
#include <cstdint>

// Reads an encoded ZGR file (PCX layout, 4 planes) of width x height pixels into a screen image
// buffer of at least ceil(width / 8) * 4 * height + 4 bytes. 0, -1 (open or read failure, or
// data ending before the last row) or -3 (size or plane count does not match).
int ReadZgrImage(int16_t width, int16_t height, void* buffer, const char* file_name);
// The raw kind: a 49 x 37 screen image stored as it is (1042 bytes), the message-box icons.
constexpr int16_t ICON_WIDTH = 49;
constexpr int16_t ICON_HEIGHT = 37;
constexpr int ICON_IMAGE_SIZE = 1042;
// Reads a raw icon file into a buffer of ICON_IMAGE_SIZE bytes. 0, -1 (open failure or a file
// shorter than the image) or -3 (its header words are not 48 and 36).
int ReadZgrIcon(void* buffer, const char* file_name);
// Writes a screen image as an encoded ZGR file (PCX version 5 layout, 4 planes, run-length
// encoded, lines padded to an even length) or as a raw one (the image bytes as they are, the
// picture generator's form for the icons). 0, or -1 when the file cannot be written.
int WriteZgrImage(const void* image, const char* file_name);
int WriteZgrRaw(const void* image, const char* file_name);
