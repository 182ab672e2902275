// Frequency-response normalisation: a curve file, interpolated over
// the 512 bins and added to the window correction in level_correction.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h" // NormCurve, NORM_MAX_POINTS

constexpr int NORM_LINE_CHARS = 40; // characters taken per read

constexpr int NORM_NAME_SIZE = 13; // a driver file's Norm_File: 12 characters and the terminator

// Reads the points of norm_file (at most its first 12 characters): lines "<MHz> / <dB>", at
// most NORM_MAX_POINTS, other lines skipped. 0, or 1 when opening or closing the file failed.
int16_t ReadNormalisationCurve(const char* norm_file, NormCurve* curve);
// Rewrites all 512 entries of s->level_correction from s->window_correction and the curve,
// relative to its first point, for a span whose last line is at span_mhz MHz, and keeps the
// curve and span_mhz in s for BuildWindow to take up again. A curve of fewer than two points
// leaves both the correction and the kept curve untouched.
void ApplyNormalisationCurve(Spectrum* s, const NormCurve& curve, float span_mhz);

// Reads the curve of norm_file (at most its first 12 characters) for a span whose last line is
// at span_mhz MHz (SpanTopMhz) and applies it as ApplyNormalisationCurve does. 0 = done or
// nothing to do, 1 = opening or closing the file failed (or the buffers are not held). Leaves
// level_correction untouched when the file cannot be opened or holds fewer than two points.
int16_t ApplyNormalisation(Spectrum* s, const char* norm_file, float span_mhz);
