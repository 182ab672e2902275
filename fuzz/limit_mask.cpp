// Mask files of any content: a mask is read or refused with a line inside the file, and a mask
// that was read has rising frequencies and limits the verdict can take.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/limit_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Mask mask;
    int line = -1;
    const int code = ParseMask(reinterpret_cast<const char*>(data), size, &mask, &line);
    if (line < 0 || (size_t)line > size + 1) std::abort();
    if (code != MASK_OK) return 0;
    if (mask.count < 2 || mask.count > MASK_MAX_POINTS) std::abort();
    for (int i = 0; i < mask.count; i++) {
        const MaskPoint& p = mask.points[i];
        if (!std::isfinite(p.hz) || !std::isfinite(p.upper_db) || p.hz < 0.0) std::abort();
        if (i > 0 && p.hz < mask.points[i - 1].hz) std::abort();
        if (mask.has_lower && p.lower_db > p.upper_db) std::abort();
    }
    std::vector<int16_t> levels(512);
    for (size_t k = 0; k < levels.size(); k++)
        levels[k] = (int16_t)(k * 37 % 2000);
    MaskVerdict verdict;
    JudgeMask(mask, levels, mask.points[mask.count - 1].hz * 1.5 + 1.0, &verdict);
    if (verdict.failed_lines > verdict.judged_lines) std::abort();
    return 0;
}
