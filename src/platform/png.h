// The framebuffer as a PNG file.
#pragma once

// Writes the framebuffer as a PNG file; 0 on success.
int WritePng(const char* path);
