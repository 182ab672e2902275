// The scope description files: DRIVERS.LST (identification query, end-of-message string, one
// model line per model) and the driver file of each model (command strings and spans).
#include "link/drivers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/files.h"

char scope_id_req[21];

namespace {

constexpr int LIST_PIECE = 100;   // DRIVERS.LST is read in pieces of at most 100 characters
constexpr int DRIVER_PIECE = 299; // a driver file in pieces of at most 299

FILE* driver_list;
bool file_too_large; // the last description file that could not be opened was too large

FILE* OpenDescriptionFile(const char* name) {
    int status = HOST_INPUT_OK;
    FILE* f = HostOpenInputFile(name, HOST_INPUT_LIMIT, &status);
    file_too_large = !f && status == HOST_INPUT_TOO_LARGE;
    return f;
}

// Reads one piece of a DOS text file: up to max characters, the line feed included; a CR LF
// pair counts as one line feed. buf has room for max + 1. False at the end of the file.
bool ReadPiece(FILE* f, char* buf, int max) {
    int n = 0;
    while (n < max) {
        int c = getc(f);
        if (c == EOF) break;
        if (c == '\r') {
            int next = getc(f);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, f);
        }
        buf[n++] = char(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
    return n > 0;
}

void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t')
        p++;
}

bool Literal(const char*& p, const char* text) {
    size_t n = strlen(text);
    if (strncmp(p, text, n) != 0) return false;
    p += n;
    return true;
}

// "=" with blanks around it.
bool Equals(const char*& p) {
    SkipBlanks(p);
    if (*p != '=') return false;
    p++;
    SkipBlanks(p);
    return true;
}

// Blanks, the key, blanks, "=", blanks.
bool KeyHead(const char*& p, const char* key) {
    SkipBlanks(p);
    return Literal(p, key) && Equals(p);
}

// "{", 1 to width characters none of which is "}", "}". out has room for width + 1.
bool Braced(const char*& p, int width, char* out) {
    if (*p != '{') return false;
    const char* q = p + 1;
    int n = 0;
    while (q[n] && q[n] != '}')
        if (++n > width) return false;
    if (q[n] != '}' || n == 0) return false;
    memcpy(out, q, size_t(n));
    out[n] = 0;
    p = q + n + 1;
    return true;
}

// Blanks and the line end, nothing else.
bool LineEnd(const char* p) {
    SkipBlanks(p);
    return p[0] == '\n' && p[1] == 0;
}

// An integer with optional sign: decimal, or with base_prefixes 0x hexadecimal and 0 octal.
// Values far out of range are kept at a large bound instead of overflowing.
bool Integer(const char*& p, bool base_prefixes, long* value) {
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    int base = 10;
    if (base_prefixes && q[0] == '0') {
        bool hex_digit_follows = (q[1] == 'x' || q[1] == 'X') &&
                                 ((q[2] >= '0' && q[2] <= '9') || (q[2] >= 'a' && q[2] <= 'f') ||
                                  (q[2] >= 'A' && q[2] <= 'F'));
        if (hex_digit_follows) {
            base = 16;
            q += 2;
        } else {
            base = 8;
        }
    }
    long v = 0;
    int digits = 0;
    for (;; q++) {
        int d;
        if (*q >= '0' && *q <= '9')
            d = *q - '0';
        else if (*q >= 'a' && *q <= 'f')
            d = *q - 'a' + 10;
        else if (*q >= 'A' && *q <= 'F')
            d = *q - 'A' + 10;
        else
            break;
        if (d >= base) break;
        if (v < 1000000) v = v * base + d;
        digits++;
    }
    if (digits == 0) return false;
    *value = negative ? -v : v;
    p = q;
    return true;
}

// Up to width characters that are not stop, as many as there are. out has room for width + 1.
int Field(const char*& p, int width, char stop, char* out) {
    int n = 0;
    while (n < width && p[n] && p[n] != stop)
        n++;
    memcpy(out, p, size_t(n));
    out[n] = 0;
    p += n;
    return n;
}

// A line of one of the keys whose value is a single braced text.
bool MatchText(const char* line, const char* key, int width, char* out) {
    const char* p = line;
    char value[300];
    if (!KeyHead(p, key) || !Braced(p, width, value) || !LineEnd(p)) return false;
    memcpy(out, value, strlen(value) + 1);
    return true;
}

bool MatchDriverLine(const char* line, char* model, char* ident, char* file) {
    const char* p = line;
    if (!KeyHead(p, "Driver_Line") || !Braced(p, 8, model)) return false;
    SkipBlanks(p);
    if (!Braced(p, 40, ident)) return false;
    SkipBlanks(p);
    return Braced(p, 12, file) && LineEnd(p);
}

bool MatchSpanCount(const char* line, long* n) {
    const char* p = line;
    if (!KeyHead(p, "x_set_MAX") || *p++ != '{') return false;
    SkipBlanks(p);
    if (!Integer(p, true, n) || *p++ != '}') return false;
    return LineEnd(p);
}

struct SpanLine {
    long index;
    char label[8];
    char format[6];
    char argument[8];
};

// menu_x[n] = {label,format,argument}; the label and format may be of any length up to 7 and 5
// here, the caller keeps only full ones.
bool MatchSpanLine(const char* line, SpanLine* s) {
    const char* p = line;
    SkipBlanks(p);
    if (!Literal(p, "menu_x[")) return false;
    SkipBlanks(p);
    if (!Integer(p, false, &s->index) || *p++ != ']' || !Equals(p) || *p++ != '{') return false;
    if (Field(p, 7, ',', s->label) == 0) return false;
    SkipBlanks(p);
    if (*p++ != ',') return false;
    if (Field(p, 5, ',', s->format) == 0) return false;
    SkipBlanks(p);
    if (*p++ != ',') return false;
    if (Field(p, 7, '}', s->argument) == 0 || *p++ != '}') return false;
    return LineEnd(p);
}

// Replaces \n, \r, \t and \{ by LF, CR, TAB and "}"; any other backslash stays.
void ApplyEscapes(char* s) {
    char* out = s;
    for (const char* in = s; *in; in++) {
        if (in[0] == '\\') {
            char c = 0;
            switch (in[1]) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case '{':
                c = '}';
                break;
            }
            if (c) {
                *out++ = c;
                in++;
                continue;
            }
        }
        *out++ = *in;
    }
    *out = 0;
}

// The label read as a decimal number from its start ("1.25MHz" is 1.25); 0 when it starts
// with none.
float LabelValue(const char* label) {
    const char* p = label;
    SkipBlanks(p);
    double sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    double v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++)
        v = v * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (p++; *p >= '0' && *p <= '9'; p++, digits++, scale /= 10)
            v += (*p - '0') * scale;
    }
    if (digits == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        int esign = 1;
        if (*q == '+' || *q == '-') esign = *q++ == '-' ? -1 : 1;
        if (*q >= '0' && *q <= '9') {
            int e = 0;
            for (; *q >= '0' && *q <= '9'; q++)
                if (e < 100) e = e * 10 + (*q - '0');
            for (int i = 0; i < e; i++)
                v = esign > 0 ? v * 10 : v / 10;
        }
    }
    return float(sign * v);
}

// Reads the file from its beginning up to the first line matching key as a braced text.
bool FindText(FILE* f, const char* key, int width, char* out) {
    rewind(f);
    char line[DRIVER_PIECE + 1];
    while (ReadPiece(f, line, DRIVER_PIECE))
        if (MatchText(line, key, width, out)) return true;
    return false;
}

// One printf conversion at p ("%" already seen at p[0]): flags, width, precision, then one of
// the letters in conversions. Returns the letter and moves p past it, or 0.
char Conversion(const char*& p, const char* flags, const char* conversions, bool allow_long) {
    const char* q = p + 1;
    while (*q && strchr(flags, *q))
        q++;
    for (int i = 0; *q >= '0' && *q <= '9'; q++)
        if (++i > 2) return 0;
    if (*q == '.') {
        q++;
        for (int i = 0; *q >= '0' && *q <= '9'; q++)
            if (++i > 2) return 0;
    }
    if (allow_long && *q == 'l') q++;
    if (!*q || !strchr(conversions, *q)) return 0;
    p = q + 1;
    return *(q);
}

// The longest coupling keyword the dialogue formats into the trigger command ("NOISEREJ").
const char longest_coupling[] = "NOISEREJ";

} // namespace

const char* CheckTriggerFormat(const char* format) {
    int floats = 0, strings = 0;
    for (const char* p = format; *p;) {
        if (p[0] != '%') {
            p++;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        const char* at = p;
        if (floats == 0 && Conversion(p, "-+ #0", "feEgG", true)) {
            floats++;
            continue;
        }
        p = at;
        if (floats == 1 && strings == 0 && Conversion(p, "-", "s", false)) {
            strings++;
            continue;
        }
        return floats == 1 && strings == 1
                   ? "a conversion after the string conversion"
                   : "the conversions must be one floating-point one, then one %s";
    }
    if (floats != 1 || strings != 1)
        return "the conversions must be one floating-point one, then one %s";
    // The longest texts come from negative values with many digits, large or small.
    static const double samples[] = {-200.0,         200.0,    -199.99999,    -123.456789,
                                     -0.00123456789, -1.5e-05, -1.23456789e-7};
    for (double v : samples) {
        int n = snprintf(nullptr, 0, format, v, longest_coupling);
        if (n < 0 || n > TRIGGER_COMMAND_MAX) return "the command can be longer than 79 characters";
    }
    return nullptr;
}

const char* CheckFrequencyFormat(const char* format) {
    const char* p = format;
    if (p[0] != '%' || !Conversion(p, "-+ #0", "feEgG", false) || *p)
        return "not a single floating-point conversion";
    int n = snprintf(nullptr, 0, format, -9999999.0);
    if (n < 0 || n > FREQUENCY_TEXT_MAX) return "the text can be too long";
    return nullptr;
}

int ReadDriverList() {
    CloseDriverList();
    driver_list = OpenDescriptionFile("DRIVERS.LST");
    if (!driver_list) return DRIVERS_NO_LIST;
    int status = 3; // bit 0: Scope_Id_Req missing, bit 1: EOM missing
    char line[LIST_PIECE + 1];
    while (status && ReadPiece(driver_list, line, LIST_PIECE)) {
        if (MatchText(line, "Scope_Id_Req", 20, scope_id_req))
            status &= ~1;
        else if (MatchText(line, "EOM", 10, scope_driver.eom))
            status &= ~2;
    }
    if (status) {
        CloseDriverList();
        return DRIVERS_BAD_LIST;
    }
    ApplyEscapes(scope_id_req);
    ApplyEscapes(scope_driver.eom);
    return 0;
}

namespace {

// With headers off the instrument answers ID? without its "ID " header (only the common *
// queries never carry one), so an identification written with that header also matches the
// answer without it: the model list works whatever state a previous program left.
bool IdentificationMatches(const char* answer, const char* ident) {
    if (strncmp(answer, ident, strlen(ident)) == 0) return true;
    const char* bare = ident + 3;
    return strncmp(ident, "ID ", 3) == 0 && bare[0] && strncmp(answer, bare, strlen(bare)) == 0;
}

} // namespace

bool FindDriverLine(const char* answer, char* file_name) {
    file_name[0] = 0;
    if (!driver_list) return false;
    rewind(driver_list);
    char line[LIST_PIECE + 1];
    char model[9], ident[41], file[13];
    while (ReadPiece(driver_list, line, LIST_PIECE)) {
        if (!MatchDriverLine(line, model, ident, file)) continue;
        if (!IdentificationMatches(answer, ident)) continue;
        memcpy(scope_driver.model, model, sizeof model);
        ApplyEscapes(file);
        memcpy(file_name, file, strlen(file) + 1);
        return true;
    }
    return false;
}

namespace {

int LoadKeys(FILE* f) {
    ScopeDriver& d = scope_driver;
    if (!FindText(f, "Norm_File", 12, d.norm_file))
        printf("searching for Norm_File.... Not found!\n");
    // Optional: a driver file written before it existed loads as it did.
    if (!FindText(f, "Vert_Query", 32, d.vert_query)) d.vert_query[0] = 0;
    struct {
        const char* key;
        int width;
        char* out;
    } required[] = {
        {"Reset_On_Exit", 32, d.reset_on_exit},  {"Entry_Setup", 255, d.entry_setup},
        {"Horiz_Scale", 32, d.horiz_scale},      {"Vert_Scale", 32, d.vert_scale},
        {"Trigger_Setup", 100, d.trigger_setup}, {"Data_Req", 20, d.data_req},
    };
    for (auto& r : required) {
        if (!FindText(f, r.key, r.width, r.out)) {
            printf("searching for %s.... Not found!\n", r.key);
            return DRIVERS_BAD_DRIVER;
        }
        if (r.out == d.trigger_setup) {
            // The text is used as a printf format: only the two conversions the dialogue
            // supplies are allowed.
            char escaped[101];
            memcpy(escaped, d.trigger_setup, sizeof escaped);
            ApplyEscapes(escaped);
            if (const char* why = CheckTriggerFormat(escaped)) {
                printf("searching for Trigger_Setup.... rejected: %s!\n", why);
                return DRIVERS_BAD_DRIVER;
            }
        }
    }

    rewind(f);
    char line[DRIVER_PIECE + 1];
    long n = 0;
    bool found = false;
    while (!found && ReadPiece(f, line, DRIVER_PIECE))
        found = MatchSpanCount(line, &n);
    if (!found || n < 2 || n > 20) {
        printf("searching for x_set_MAX.... Not found!\n");
        return DRIVERS_BAD_DRIVER;
    }
    d.span_count = uint8_t(n);

    for (int i = 1; i <= n; i++) {
        rewind(f);
        SpanLine s;
        found = false;
        while (!found && ReadPiece(f, line, DRIVER_PIECE))
            found = MatchSpanLine(line, &s) && s.index == i && strlen(s.label) == 7 &&
                    strlen(s.format) == 5;
        if (!found) {
            printf("searching for menu_x[%i].... Not found!\n", i);
            return DRIVERS_BAD_DRIVER;
        }
        if (const char* why = CheckFrequencyFormat(s.format)) {
            printf("searching for menu_x[%i].... rejected: format %s: %s!\n", i, s.format, why);
            return DRIVERS_BAD_DRIVER;
        }
        // The label's number is the span's full scale, which frequencies and the sample rate
        // are divided by: it must be above zero and no more than seven characters can write.
        float full_scale = LabelValue(s.label);
        if (!(full_scale > 0.0f && full_scale <= 9999999.0f)) {
            printf("searching for menu_x[%i].... rejected: label %s: not a positive number of "
                   "at most 7 characters!\n",
                   i, s.label);
            return DRIVERS_BAD_DRIVER;
        }
        memcpy(d.span_labels[i - 1], s.label, sizeof s.label);
        SpanEntry& e = d.spans[n - i];
        e.full_scale = full_scale;
        e.multiplier = s.label[4] == 'H' ? ' ' : s.label[4];
        memcpy(e.freq_format, s.format, sizeof s.format);
        memcpy(e.horiz_arg, s.argument, sizeof s.argument);
    }
    return 0;
}

} // namespace

int LoadDriverFile(const char* file_name) {
    ScopeDriver& d = scope_driver;
    printf("\n\aDETECT SCOPE model: %s....\nScanning file: %s\n", d.model, file_name);
    FILE* f = OpenDescriptionFile(file_name);
    if (!f) {
        CloseDriverList();
        return DRIVERS_NO_DRIVER;
    }
    int status = LoadKeys(f);
    ApplyEscapes(d.model);
    for (char* s : {d.norm_file, d.data_req, d.reset_on_exit, d.entry_setup, d.horiz_scale,
                    d.vert_scale, d.trigger_setup, d.vert_query})
        ApplyEscapes(s);
    fclose(f);
    CloseDriverList();
    if (status == 0) printf("Done.\n\a");
    return status;
}

bool DescriptionFileTooLarge() {
    return file_too_large;
}

void CloseDriverList() {
    if (driver_list) fclose(driver_list);
    driver_list = nullptr;
}
