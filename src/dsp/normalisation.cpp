// Frequency-response normalisation.
#include "dsp/normalisation.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "link/drivers.h"
#include "platform/files.h"

// Parses one line as "<MHz> / <dB>": optional blanks or tabs around the slash, only white space
// after the second number. Returns true for a point.
static bool ParsePoint(const char* line, float* freq, float* gain) {
    int used = 0;
    // %f skips the leading blanks itself.
    if (std::sscanf(line, "%f%n", freq, &used) != 1) return false;
    const char* p = line + used;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p != '/') return false;
    p++;
    if (std::sscanf(p, "%f%n", gain, &used) != 1) return false;
    for (p += used; *p != '\0'; p++)
        if (!std::isspace((unsigned char)*p)) return false;
    return true;
}

// trunc(x) held within 16 bits; NaN gives 0.
static int32_t Trunc16(double x) {
    if (!(x == x)) return 0;
    if (x >= 32767.0) return 32767;
    if (x <= -32768.0) return -32768;
    return (int32_t)x;
}

int16_t ApplyNormalisation() {
    if (level_correction == nullptr) return 1;
    float fs = 1.0f;
    if (settings.span_index < MAX_SPANS) {
        const SpanEntry& span = scope_driver.spans[settings.span_index];
        fs = span.full_scale;
        if (span.multiplier == ' ')
            fs = (float)((double)fs / 1000000.0);
        else if (span.multiplier == 'K')
            fs = (float)((double)fs / 1000.0);
    }

    char name[sizeof scope_driver.norm_file];
    std::memcpy(name, scope_driver.norm_file, sizeof name);
    name[sizeof name - 1] = '\0';
    std::FILE* file = name[0] != '\0' ? HostOpenInputFile(name) : nullptr;
    if (file == nullptr) return 1;

    float f[NORM_MAX_POINTS];
    float g[NORM_MAX_POINTS];
    int n = 0;
    char line[NORM_LINE_CHARS + 1];
    while (n < NORM_MAX_POINTS && std::fgets(line, sizeof line, file) != nullptr)
        if (ParsePoint(line, &f[n], &g[n])) n++;
    const int16_t result = std::fclose(file) != 0 ? 1 : 0;
    if (n < 2) return result;

    // Responses relative to the first point, in tenths of a dB; positions in bins.
    for (int k = n - 1; k >= 0; k--) {
        const float diff = (float)((double)g[k] - (double)g[0]);
        g[k] = (float)((double)diff * 10.0);
    }
    for (int k = 0; k < n; k++)
        f[k] = (float)((double)f[k] * 512.0 / (double)fs);

    // Walk the bins, entering the next segment at the bin that holds its starting point.
    int j = 0;
    float xs = 0.0f, vs = g[0], ve = g[0], s = 0.0f;
    for (int b = 0; b < SPECTRUM_BINS; b++) {
        if (std::trunc((double)f[j]) == (double)b && f[j] < 512.0f) {
            j++;
            if (j < n) {
                vs = ve;
                ve = g[j];
            } else {
                // The last point: run flat at its value to the end.
                j = n - 1;
                f[j - 1] = f[j];
                f[j] = 512.0f;
                vs = ve;
            }
            xs = f[j - 1];
            s = f[j] == xs ? 0.0f : (float)(((double)ve - vs) / ((double)f[j] - xs));
        }
        const int32_t curve = Trunc16(((double)b - xs) * s + vs);
        int32_t sum = window_correction + curve;
        if (sum > 32767) sum = 32767;
        if (sum < -32768) sum = -32768;
        level_correction[b] = (int16_t)sum;
    }
    return result;
}
