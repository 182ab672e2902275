// Frequency-response normalisation: a curve file, interpolated over
// the 512 bins and added to the window correction in level_correction.
#pragma once
#include <cstdint>

constexpr int NORM_MAX_POINTS = 50;
constexpr int NORM_LINE_CHARS = 40; // characters taken per read

constexpr int NORM_NAME_SIZE = 13; // a driver file's Norm_File: 12 characters and the terminator

// A frequency response: points as MHz and dB, in file order.
struct NormCurve {
    float mhz[NORM_MAX_POINTS];
    float db[NORM_MAX_POINTS];
    int points;
};

// Reads the points of norm_file (at most its first 12 characters): lines "<MHz> / <dB>", at
// most NORM_MAX_POINTS, other lines skipped. 0, or 1 when opening or closing the file failed.
int16_t ReadNormalisationCurve(const char* norm_file, NormCurve* curve);
// Rewrites all 512 entries of level_correction from window_correction and the curve, relative
// to its first point, for a span whose last line is at span_mhz MHz; a curve of fewer than two
// points leaves it untouched.
void ApplyNormalisationCurve(const NormCurve& curve, float span_mhz);

// Reads the curve of norm_file (at most its first 12 characters) for a span whose last line is
// at span_mhz MHz (SpanTopMhz). 0 = done or nothing to do, 1 = opening or closing the file
// failed. Leaves level_correction untouched when the file cannot be opened or holds fewer than
// two points; otherwise rewrites all 512 entries from window_correction and the curve.
int16_t ApplyNormalisation(const char* norm_file, float span_mhz);
