// The framebuffer as a PNG file.
#pragma once

// Writes the framebuffer as a PNG file; 0 on success.
int WritePng(const char* path);
// Writes the framebuffer as a PNG picture into a document; false on a failed write.
struct HostDocFile;
bool WritePngDocument(HostDocFile* file);
