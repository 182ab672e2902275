// The CSV spectrum document read back. It comes from outside (any file in DOC, written by any
// program or by hand), so every line is bounded, every number checked, and the lines must make
// up a whole spectrum of the current span before anything is taken.
#include "doc/reference_csv.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "state/choices.h"
#include "state/ref_units.h"

namespace {

constexpr size_t CSV_LIMIT = 256 * 1024; // a document is some 20 KB
constexpr int LINE_SIZE = 256;           // its longest line is below 100 characters
constexpr int LINES = 512;
constexpr double SQRT8 = 2.8284271247461903; // peak to peak over effective
constexpr double SAME_REFERENCE_DB = 0.05;   // rows agree on their reference within this

enum LineResult { LINE_OK, LINE_END, LINE_BAD };

// One line without its end (LF or CR LF); a line too long or holding a NUL byte is bad.
LineResult ReadLine(std::FILE* f, char* line) {
    int n = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        if (c == 0 || n == LINE_SIZE - 1) return LINE_BAD;
        line[n++] = static_cast<char>(c);
    }
    if (c == EOF && n == 0) return LINE_END;
    if (n > 0 && line[n - 1] == '\r') n--;
    line[n] = 0;
    return LINE_OK;
}

// A finite number ending at a comma or the line's end; *next is past the comma.
bool Number(const char* text, double* value, const char** next) {
    if (*text == 0 || *text == ',' || *text == ' ') return false;
    char* end;
    *value = std::strtod(text, &end);
    if (end == text || !std::isfinite(*value) || (*end != ',' && *end != 0)) return false;
    *next = *end == ',' ? end + 1 : end;
    return true;
}

// The unit of the third column's name, or -1.
int16_t UnitOfColumn(const char* name, size_t length) {
    struct Named {
        const char* name;
        int16_t unit;
    };
    static constexpr Named fixed[] = {
        {"level_Vpp", REF_UNIT_VPP}, {"level_Veff", REF_UNIT_VEFF}, {"level_dBuV", REF_UNIT_DBU}};
    for (const Named& n : fixed)
        if (std::strlen(n.name) == length && std::strncmp(name, n.name, length) == 0) return n.unit;
    constexpr char prefix[] = "level_dBm_";
    constexpr size_t p = sizeof prefix - 1;
    if (length <= p + 3 || std::strncmp(name, prefix, p) != 0) return -1;
    if (std::strncmp(name + length - 3, "ohm", 3) != 0) return -1;
    long ohms = 0;
    for (size_t i = p; i < length - 3; i++) {
        if (name[i] < '0' || name[i] > '9' || ohms > 100000) return -1;
        ohms = ohms * 10 + (name[i] - '0');
    }
    return ohms > REF_UNIT_DBU && ohms <= 100000 ? static_cast<int16_t>(ohms) : -1;
}

// "frequency_hz,level_db,<unit column>" and perhaps further columns: the unit, or -1.
int16_t HeaderUnit(const char* line) {
    constexpr char start[] = "frequency_hz,level_db,";
    if (std::strncmp(line, start, sizeof start - 1) != 0) return -1;
    const char* name = line + sizeof start - 1;
    const char* comma = std::strchr(name, ',');
    return UnitOfColumn(name, comma ? static_cast<size_t>(comma - name) : std::strlen(name));
}

// The nearest row of the reference table when the volts are one of them, else the volts.
float SnapToTable(double volts) {
    for (const RefLevel& row : ref_level_table)
        if (std::fabs(20.0 * std::log10(volts / row.volts_pp)) < SAME_REFERENCE_DB)
            return row.volts_pp;
    return static_cast<float>(volts);
}

struct Rows {
    double hz[LINES];
    double db[LINES];
    double value[LINES];
};

int16_t Check(const Rows& rows, int16_t unit, double line_hz, ReferenceCsv* out) {
    // The lines of a spectrum: 0 Hz first, then evenly spaced.
    const double step = rows.hz[1];
    if (rows.hz[0] != 0.0 || !(step > 0.0)) return REFERENCE_CSV_NOT_SPECTRUM;
    for (int k = 0; k < LINES; k++)
        if (std::fabs(rows.hz[k] - k * step) > 1e-6 * k * step) return REFERENCE_CSV_NOT_SPECTRUM;
    // The reference from the loudest line (the best resolved), which every line must agree with.
    int loudest = 0;
    for (int k = 0; k < LINES; k++) {
        const double tenths = (rows.db[k] + 100.0) * 10.0; // the level scale's 16 bits
        if (!(tenths > INT16_MIN - 0.5 && tenths < INT16_MAX + 0.5))
            return REFERENCE_CSV_NOT_SPECTRUM;
        if (rows.db[k] > rows.db[loudest]) loudest = k;
    }
    const double volts = ReferenceVoltsFromLevel(unit, rows.db[loudest], rows.value[loudest]);
    if (!(volts > 1e-9 && volts < 1e9)) return REFERENCE_CSV_NOT_SPECTRUM;
    for (int k = 0; k < LINES; k++) {
        const double v = ReferenceVoltsFromLevel(unit, rows.db[k], rows.value[k]);
        if (!(v > 0.0) || std::fabs(20.0 * std::log10(v / volts)) > SAME_REFERENCE_DB)
            return REFERENCE_CSV_NOT_SPECTRUM;
    }
    if (!(line_hz > 0.0) || std::fabs(step - line_hz) > 1e-6 * line_hz)
        return REFERENCE_CSV_OTHER_SPAN;
    for (int k = 0; k < LINES; k++)
        out->level[k] = static_cast<int16_t>(std::lround((rows.db[k] + 100.0) * 10.0));
    out->volts_pp = SnapToTable(volts);
    return REFERENCE_CSV_OK;
}

int16_t ReadRows(std::FILE* f, double line_hz, ReferenceCsv* out) {
    char line[LINE_SIZE];
    if (ReadLine(f, line) != LINE_OK || std::strcmp(line, "# Orvante spectrum data") != 0)
        return REFERENCE_CSV_NOT_SPECTRUM;
    LineResult r;
    while ((r = ReadLine(f, line)) == LINE_OK && line[0] == '#') {
    }
    if (r != LINE_OK) return REFERENCE_CSV_NOT_SPECTRUM;
    const int16_t unit = HeaderUnit(line);
    if (unit < 0) return REFERENCE_CSV_NOT_SPECTRUM;
    static Rows rows; // 12 KB: kept off the stack
    for (int k = 0; k < LINES; k++) {
        if (ReadLine(f, line) != LINE_OK) return REFERENCE_CSV_NOT_SPECTRUM; // cut short
        const char* p = line;
        if (!Number(p, &rows.hz[k], &p) || !Number(p, &rows.db[k], &p) ||
            !Number(p, &rows.value[k], &p))
            return REFERENCE_CSV_NOT_SPECTRUM;
    }
    return Check(rows, unit, line_hz, out);
}

} // namespace

double ReferenceVoltsFromLevel(int16_t ref_unit, double db, double value) {
    const double ratio = std::pow(10.0, db / 20.0);
    double volts;
    if (ref_unit == REF_UNIT_VPP)
        volts = value / ratio;
    else if (ref_unit == REF_UNIT_VEFF)
        volts = value * SQRT8 / ratio;
    else if (ref_unit == REF_UNIT_DBU)
        volts = SQRT8 * 1e-6 * std::pow(10.0, (value - db) / 20.0);
    else if (ref_unit > REF_UNIT_DBU)
        volts = std::sqrt(8.0 * 0.001 * ref_unit * std::pow(10.0, (value - db) / 10.0));
    else
        return 0.0;
    return std::isfinite(volts) && volts > 0.0 ? volts : 0.0;
}

int16_t ReadReferenceCsv(const char* path, double line_hz, ReferenceCsv* out) {
    std::FILE* f = HostOpenInputFile(path, CSV_LIMIT);
    if (!f) return REFERENCE_CSV_UNREADABLE;
    const int16_t result = ReadRows(f, line_hz, out);
    std::fclose(f);
    return result;
}
