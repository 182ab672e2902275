// The framebuffer as a PNG file.
//
// Results: WritePng returns a PNG_ code, 0 for success.
#pragma once

enum : int {
    PNG_OK = 0,
    PNG_FAILED = 1, // the picture could not be made or the file not written
};

// Writes the framebuffer as a PNG file. Returns PNG_OK or PNG_FAILED.
int WritePng(const char* path);
// Writes the framebuffer as a PNG picture into a document; false on a failed write.
struct HostDocFile;
bool WritePngDocument(HostDocFile* file);
