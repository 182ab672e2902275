// ReadZgrImage on any file contents: a result code, never a write past the picture's buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input_files.h"
#include "ui/zgr_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char path[] = "FUZZ.ZGR";
    fuzz_files::Set(path, data, size);

    // The sizes the program asks for, and the one the header names (when it has one), so the
    // decoder itself is reached.
    struct Size {
        int16_t w, h;
    } sizes[] = {{56, 24}, {208, 50}, {400, 50}, {8, 1}};
    if (size >= 12) {
        int w = (data[8] | (data[9] << 8)) + 1, h = (data[10] | (data[11] << 8)) + 1;
        if (w > 0 && h > 0 && w <= 1024 && h <= 512)
            sizes[3] = {static_cast<int16_t>(w), static_cast<int16_t>(h)};
    }
    for (Size s : sizes) {
        size_t bytes = static_cast<size_t>((s.w + 7) / 8) * 4 * s.h + 4;
        std::vector<uint8_t> buffer(bytes);
        ReadZgrImage(s.w, s.h, buffer.data(), path);
    }
    std::vector<uint8_t> icon(ICON_IMAGE_SIZE);
    ReadZgrIcon(icon.data(), path);
    return 0;
}
