// Limit masks: an upper (and optionally a lower) limit line over frequency, read from a small CSV
// text, and the verdict of a level spectrum against it. Text and numbers in, a record out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

constexpr int MASK_MAX_POINTS = 256;
constexpr int MASK_MAX_LINE = 256; // characters of one line of the mask file
constexpr double MASK_LIMIT_DB = 400.0;

// ParseMask's results: 0 for a mask, a code for each way a file can be wrong.
enum : int {
    MASK_OK = 0,
    MASK_BAD_NUMBER = 1,    // a field is no decimal number
    MASK_BAD_FIELDS = 2,    // fewer than two or more than three fields
    MASK_NOT_ASCENDING = 3, // a frequency below the one before it, or a third at one frequency
    MASK_LOWER_ABOVE = 4,   // a lower limit above its upper limit
    MASK_MIXED_LOWER = 5,   // a lower limit on some points only
    MASK_TOO_FEW = 6,       // fewer than two points
    MASK_TOO_MANY = 7,      // more than MASK_MAX_POINTS points
    MASK_LINE_TOO_LONG = 8, // a line longer than MASK_MAX_LINE
    MASK_OUT_OF_RANGE = 9,  // a negative frequency or a limit beyond +-MASK_LIMIT_DB
    MASK_BINARY = 10,       // a byte no text file holds (NUL, control characters)
};

struct MaskPoint {
    double hz;
    double upper_db; // relative to the 0 dB reference
    double lower_db; // meaningful when the mask has_lower
};

struct Mask {
    int count;
    bool has_lower;
    MaskPoint points[MASK_MAX_POINTS];
};

// Reads a mask from text: one point a line, "frequency_hz,upper_db[,lower_db]"; blank lines and
// lines starting with '#' are skipped, and the first other line may be a header of names.
// Frequencies rise (two points at one frequency make a step). Returns MASK_OK or the code of the
// first fault, with its 1-based line number in *line (0 when the fault is the file's as a whole).
int ParseMask(const char* text, size_t size, Mask* out, int* line);
// A one-line description of a ParseMask code, for the box and the console.
const char* MaskErrorText(int code);

// The limits at hz, straight lines between the points; false outside the mask's frequencies. At
// a step's frequency the stricter of the two limits holds.
bool MaskLimitsAt(const Mask& mask, double hz, double* upper_db, double* lower_db);

struct MaskVerdict {
    int judged_lines;       // lines within the mask's frequencies; no verdict when 0
    int failed_lines;       // lines above the upper or below the lower limit
    bool pass;              // judged and none failed
    double worst_margin_db; // the least distance inside the limits (negative when failed)
    double worst_hz;        // where it is
};

// Judges levels (tenths of a dB, 1000 the 0 dB reference) line by line: line k stands for
// k * full_scale_hz / levels.size().
void JudgeMask(const Mask& mask, std::span<const int16_t> levels, double full_scale_hz,
               MaskVerdict* out);
