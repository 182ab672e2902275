// Limit masks and their verdict.
#include "dsp/limit_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A strict decimal number: [+-]digits[.digits][(e|E)[+-]digits], at least one digit before the
// exponent. strtod alone would also take "inf", "nan" and hexadecimal.
bool ParseNumber(const char* s, size_t n, double* out) {
    while (n > 0 && (*s == ' ' || *s == '\t'))
        s++, n--;
    // ParseMask cuts lines at '\n' only, so the last field of a CRLF line still ends in '\r'.
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r'))
        n--;
    // The length limit also keeps the copy below, with its terminator, inside buf.
    if (n == 0 || n > 40) return false;
    size_t i = 0, digits = 0;
    if (s[i] == '+' || s[i] == '-') i++;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        i++, digits++;
    if (i < n && s[i] == '.') {
        i++;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            i++, digits++;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
    // not.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < n && (s[i] == '+' || s[i] == '-')) i++;
        size_t exp_digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            i++, exp_digits++;
        if (exp_digits == 0) return false;
    }
    if (i != n) return false;
    // The field ends at a comma or line end, not at a NUL, so strtod needs a terminated copy.
    char buf[48];
    std::memcpy(buf, s, n);
    buf[n] = '\0';
    const double v = std::strtod(buf, nullptr);
    // "1e999" fits the grammar but overflows to infinity.
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Splits one line at commas into at most four fields; returns the count.
int SplitFields(const char* s, size_t n, const char* field[4], size_t len[4]) {
    int count = 0;
    size_t start = 0;
    // Running to i == n lets the line's end close the last field. "100," gives two fields, the
    // second empty, and an empty line gives one.
    for (size_t i = 0; i <= n; i++) {
        if (i == n || s[i] == ',') {
            // A fifth field is reported by count alone; the caller's arrays have room for four.
            if (count == 4) return 5;
            field[count] = s + start;
            len[count] = i - start;
            count++;
            start = i + 1;
        }
    }
    return count;
}

bool Blank(const char* s, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r') return false;
    return true;
}

} // namespace

// Points are stored as lines are read, so after an error out still holds those before the fault;
// use it only on MASK_OK.
int ParseMask(const char* text, size_t size, Mask* out, int* line) {
    out->count = 0;
    out->has_lower = false;
    *line = 0;
    bool first_data = true;
    int line_no = 0;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n')
            end++;
        line_no++;
        *line = line_no;
        const char* s = text + pos;
        const size_t n = end - pos;
        // Steps over the newline. A last line without one puts pos past size, which ends the loop.
        pos = end + 1;
        for (size_t i = 0; i < n; i++) {
            // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not count as control
            // characters. Comment lines pass through this check too.
            const unsigned char c = (unsigned char)s[i];
            if (c < 0x20 && c != '\t' && c != '\r') return MASK_BINARY;
        }
        if (n > MASK_MAX_LINE) return MASK_LINE_TOO_LONG;
        if (Blank(s, n)) continue;
        size_t lead = 0;
        // Blank has already ruled out a line without content, so lead stops before n and s[lead]
        // can be read.
        while (lead < n && (s[lead] == ' ' || s[lead] == '\t'))
            lead++;
        if (s[lead] == '#') continue;

        const char* field[4];
        size_t len[4];
        const int fields = SplitFields(s, n, field, len);
        double v[3] = {0, 0, 0};
        const bool first_numeric = ParseNumber(field[0], len[0], &v[0]);
        // Only the first line of data may be a header: names, no number in its first field.
        if (first_data && !first_numeric) {
            // A header's field count is not checked. A second line of names is no longer skipped
            // and ends in an error.
            first_data = false;
            continue;
        }
        first_data = false;
        if (fields < 2 || fields > 3) return MASK_BAD_FIELDS;
        // A blank third field, as in "100,-20,", counts as no lower limit.
        const bool lower_given = fields == 3 && !Blank(field[2], len[2]);
        if (!first_numeric || !ParseNumber(field[1], len[1], &v[1]) ||
            (lower_given && !ParseNumber(field[2], len[2], &v[2])))
            return MASK_BAD_NUMBER;
        if (v[0] < 0.0 || std::fabs(v[1]) > MASK_LIMIT_DB ||
            (lower_given && std::fabs(v[2]) > MASK_LIMIT_DB))
            return MASK_OUT_OF_RANGE;
        if (out->count == 0) {
            out->has_lower = lower_given;
        } else if (out->has_lower != lower_given) {
            return MASK_MIXED_LOWER;
        }
        if (lower_given && v[2] > v[1]) return MASK_LOWER_ABOVE;
        // Two points at 1000 Hz make a step; a third is refused, as it would have no meaning
        // between the other two.
        if (out->count > 0) {
            const double before = out->points[out->count - 1].hz;
            if (v[0] < before) return MASK_NOT_ASCENDING;
            if (v[0] == before && out->count > 1 && out->points[out->count - 2].hz == before)
                return MASK_NOT_ASCENDING;
        }
        // Tested before the store, so points is never written past its end.
        if (out->count == MASK_MAX_POINTS) return MASK_TOO_MANY;
        out->points[out->count++] = {v[0], v[1], lower_given ? v[2] : 0.0};
    }
    *line = 0;
    if (out->count < 2) return MASK_TOO_FEW;
    return MASK_OK;
}

const char* MaskErrorText(int code) {
    switch (code) {
    case MASK_OK:
        return "no error";
    case MASK_BAD_NUMBER:
        return "a field is not a decimal number";
    case MASK_BAD_FIELDS:
        return "a point needs frequency, upper limit and an optional lower limit";
    case MASK_NOT_ASCENDING:
        return "the frequencies must rise (two points at most at one frequency)";
    case MASK_LOWER_ABOVE:
        return "the lower limit is above the upper limit";
    case MASK_MIXED_LOWER:
        return "a lower limit must be given on every point or on none";
    case MASK_TOO_FEW:
        return "a mask needs at least two points";
    case MASK_TOO_MANY:
        return "too many points";
    case MASK_LINE_TOO_LONG:
        return "the line is too long";
    case MASK_OUT_OF_RANGE:
        return "a negative frequency or a limit beyond 400 dB";
    case MASK_BINARY:
        return "the file is not text";
    default:
        return "unknown error";
    }
}

bool MaskLimitsAt(const Mask& mask, double hz, double* upper_db, double* lower_db) {
    if (mask.count < 2 || hz < mask.points[0].hz || hz > mask.points[mask.count - 1].hz)
        return false;
    // Start values beyond anything ParseMask accepts, so the first segment found replaces them.
    double upper = MASK_LIMIT_DB * 2, lower = -MASK_LIMIT_DB * 2;
    bool found = false;
    for (int i = 0; i + 1 < mask.count; i++) {
        const MaskPoint& a = mask.points[i];
        const MaskPoint& b = mask.points[i + 1];
        // Both ends are inclusive, so an inner point belongs to both its neighbours. For a step
        // from -20 to -40 dB, the segment before gives -20 and the one after -40; the minimum
        // keeps -40.
        if (hz < a.hz || hz > b.hz) continue;
        double u, l;
        if (b.hz == a.hz) { // a step: both of its limits hold at its frequency
            u = std::min(a.upper_db, b.upper_db);
            l = std::max(a.lower_db, b.lower_db);
        } else {
            // Between 1000 Hz at -20 dB and 2000 Hz at -40 dB, 1500 Hz gives t = 0.5 and a limit
            // of -30 dB. The step branch above keeps the divisor from being zero.
            const double t = (hz - a.hz) / (b.hz - a.hz);
            u = a.upper_db + t * (b.upper_db - a.upper_db);
            l = a.lower_db + t * (b.lower_db - a.lower_db);
        }
        upper = std::min(upper, u);
        lower = std::max(lower, l);
        found = true;
    }
    if (!found) return false;
    *upper_db = upper;
    *lower_db = mask.has_lower ? lower : -MASK_LIMIT_DB * 2;
    return true;
}

void JudgeMask(const Mask& mask, std::span<const int16_t> levels, double full_scale_hz,
               MaskVerdict* out) {
    *out = {0, 0, false, 0.0, 0.0};
    const size_t lines = levels.size();
    if (lines == 0) return;
    for (size_t k = 0; k < lines; k++) {
        // With 512 lines and a full scale of 51200 Hz, lines are 100 Hz apart and the last stands
        // for 51100 Hz.
        const double hz = (double)k * full_scale_hz / (double)lines;
        double upper, lower;
        if (!MaskLimitsAt(mask, hz, &upper, &lower)) continue;
        const double db = levels[k] / 10.0 - 100.0;
        // The nearer limit counts: a level of 800 is -20 dB, and limits of -10 and -40 dB leave 10
        // and 20 dB, so the margin is 10.
        const double margin = std::min(upper - db, db - lower);
        // The first judged line must replace the initial zero, or a spectrum that passes would
        // report a worst margin of 0. On a tie the lower frequency stays.
        if (out->judged_lines == 0 || margin < out->worst_margin_db) {
            out->worst_margin_db = margin;
            out->worst_hz = hz;
        }
        out->judged_lines++;
        // A level exactly on a limit has margin 0 and passes.
        if (margin < 0.0) out->failed_lines++;
    }
    // A mask that covers none of the lines does not pass, though nothing failed.
    out->pass = out->judged_lines > 0 && out->failed_lines == 0;
}
