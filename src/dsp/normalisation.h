// Frequency-response normalisation: the file named by the driver's Norm_File, interpolated over
// the 512 bins and added to the window correction in level_correction.
#pragma once
#include <cstdint>

constexpr int NORM_MAX_POINTS = 50;
constexpr int NORM_LINE_CHARS = 40; // characters taken per read

// 0 = done or nothing to do, 1 = opening or closing the file failed. Leaves level_correction
// untouched when the file cannot be opened or holds fewer than two points; otherwise rewrites
// all 512 entries. Reads window_correction, the selected span and scope_driver.norm_file.
int16_t ApplyNormalisation();
