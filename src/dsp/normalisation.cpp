// Frequency-response normalisation.
#include "dsp/normalisation.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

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

int16_t ReadNormalisationCurve(const char* norm_file, NormCurve* curve) {
    curve->points = 0;
    char name[NORM_NAME_SIZE];
    std::snprintf(name, sizeof name, "%.*s", NORM_NAME_SIZE - 1, norm_file);
    std::FILE* file = name[0] != '\0' ? HostOpenInputFile(name) : nullptr;
    if (file == nullptr) return 1;
    int n = 0;
    char line[NORM_LINE_CHARS + 1];
    while (n < NORM_MAX_POINTS && std::fgets(line, sizeof line, file) != nullptr)
        if (ParsePoint(line, &curve->mhz[n], &curve->db[n])) n++;
    curve->points = n;
    return std::fclose(file) != 0 ? 1 : 0;
}

void ApplyNormalisationCurve(Spectrum* s, const NormCurve& curve, float span_mhz) {
    const int n = curve.points;
    if (s->level_correction == nullptr || n < 2) return;
    // Kept with the window, so that the next BuildWindow takes it up again.
    if (&s->norm_curve != &curve) s->norm_curve = curve;
    s->norm_span_mhz = span_mhz;
    const float fs = span_mhz;
    float f[NORM_MAX_POINTS];
    float g[NORM_MAX_POINTS];
    std::memcpy(f, curve.mhz, sizeof f);
    std::memcpy(g, curve.db, sizeof g);

    // Responses relative to the first point, in tenths of a dB; positions in bins.
    for (int k = n - 1; k >= 0; k--) {
        const float diff = (float)((double)g[k] - (double)g[0]);
        g[k] = (float)((double)diff * 10.0);
    }
    for (int k = 0; k < n; k++)
        f[k] = (float)((double)f[k] * 512.0 / (double)fs);

    // Walk the bins, entering the next segment at the bin that holds its starting point.
    int j = 0;
    float xs = 0.0f, vs = g[0], ve = g[0], slope = 0.0f;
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
            slope = f[j] == xs ? 0.0f : (float)(((double)ve - vs) / ((double)f[j] - xs));
        }
        const int32_t offset = Trunc16(((double)b - xs) * slope + vs);
        int32_t sum = s->window_correction + offset;
        if (sum > 32767) sum = 32767;
        if (sum < -32768) sum = -32768;
        s->level_correction[b] = (int16_t)sum;
    }
}

int16_t ApplyNormalisation(Spectrum* s, const char* norm_file, float span_mhz) {
    if (s->level_correction == nullptr) return 1;
    NormCurve curve;
    const int16_t result = ReadNormalisationCurve(norm_file, &curve);
    ApplyNormalisationCurve(s, curve, span_mhz);
    return result;
}
