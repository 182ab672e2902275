// Command-line options of the simulated instrument, shared by tekscope-sim and orvante --sim.
#include "tekscope_sim.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

char arg_error[200];

struct OptionDef {
    const char* name;
    const char* value;           // what the value is, for the usage; nullptr when it takes none
    const char* help;            // lines after the first are continuation lines
    bool optional_value = false; // the value is given only as --NAME=VALUE
};

const OptionDef kOptions[] = {
    {"device", "PATH", "serve this serial device, not a new pseudo-terminal"},
    {"model", "210|220|224", "TDS 210 (default) or TDS 220 (2 channels),\nTDS 224 (4 channels)"},
    {"as-found", "CHANGE,...",
     "start as found on a bench, with these changes\n"
     "from the power-on state (all of them when none\n"
     "is given): headers-off, crlf (replies end CR LF),\n"
     "trigger (NORMal on CH2), ch1-off, position (CH1\n"
     "2 divisions up), single (single sequence, stopped),\n"
     "window (the zoomed time base shown), bandwidth\n"
     "(CH1's 20 MHz limit on); all: every one",
     true},
    {"probe", "1|10|100|1000", "CH1's probe setting (default 1)"},
    {"tone", "HZ", "the tone on CH1 (default 1000 Hz; 0 for none)"},
    {"tone-off-after", "N", "switch the tone off after N records (default\nnever)"},
    {"amplitude", "V", "its peak amplitude (default 0.01)"},
    {"harmonics", "DB,...",
     "2nd, 3rd, ... harmonic in dB below the tone\n"
     "(default 40,48,54,60; an empty field leaves one\n"
     "out, 'none' for a pure tone)"},
    {"noise", "V", "white noise, rms (default 0.00005)"},
    {"offset", "V", "DC offset (default 0)"},
    {"second-tone", "HZ,V", "a second tone of HZ and V peak beside the first\n(default none)"},
    {"seed", "N", "seed of the noise (default 1)"},
    {"unpaced", nullptr, "send at full speed instead of 19200 baud"},
    {"delivery", "bursts|16550|usb|whole",
     "how the reader's port hands over the bytes:\n"
     "bursts every 40 ms (tekscope-sim's default), a\n"
     "16550 UART (a read per 14 bytes), a USB adapter\n"
     "(a read per 16 ms, up to 62 bytes), or each\n"
     "reply whole when its last byte is due (the\n"
     "default of orvante --sim)"},
    {"usb-latency", "MS",
     "the USB adapter's latency timer, 1 to 255 ms\n"
     "(default 16; 1 is what a low-latency request\n"
     "gives an FTDI adapter)"},
    {"eol", "lf|cr|crlf|lfcr", "the end of each reply (default lf)"},
    {"fault", "KIND",
     "silent | bad-id | long-id | bad-header[:N] |\n"
     "short-block[:N] | stall[:N] | die[:N] |\n"
     "power-cycle[:N] | busy | talking | keep-headers\n"
     "(N: records answered normally first)"},
    {"stall-ms", "MS", "length of the stall fault (default 6000)"},
    {"log", "FILE", "write every command line received to FILE"},
    {"records", "FILE", "write every waveform record sent to FILE,\na line of its samples each"},
};

int Fail(const char* fmt, const char* a, const char* b = "") {
    std::snprintf(arg_error, sizeof arg_error, fmt, a, b);
    return -1;
}

bool ParseDouble(const char* s, double* out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s, &end);
    if (end == s || *end != 0 || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseInt(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || *end != 0 || errno == ERANGE || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "40,48,,60": dB below the fundamental for the 2nd, 3rd, ... harmonic; an empty field leaves
// that harmonic out; "none" or "" gives a pure tone. The sign does not matter.
bool ParseHarmonics(const char* s, SimOptions* o) {
    if (*s == 0 || std::strcmp(s, "none") == 0) {
        o->harmonic_count = 0;
        return true;
    }
    int count = 0;
    const char* p = s;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        size_t len = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (count == SIM_MAX_HARMONICS) return false;
        char field[32];
        if (len >= sizeof field) return false;
        std::memcpy(field, p, len);
        field[len] = 0;
        double db = INFINITY;
        if (len && !ParseDouble(field, &db)) return false;
        o->harmonics_db[count++] = std::fabs(db);
        if (!comma) break;
        p = comma + 1;
    }
    o->harmonic_count = count;
    return true;
}

// "HZ,V": the second tone's frequency and peak amplitude.
bool ParseSecondTone(const char* s, SimOptions* o) {
    const char* comma = std::strchr(s, ',');
    if (!comma) return false;
    const std::string hz(s, comma);
    double f = 0.0, v = 0.0;
    if (!ParseDouble(hz.c_str(), &f) || !ParseDouble(comma + 1, &v) || f <= 0.0 || v < 0.0)
        return false;
    o->second_tone_hz = f;
    o->second_amplitude_v = v;
    return true;
}

bool ParseFault(const char* s, SimOptions* o) {
    struct FaultName {
        const char* name;
        int fault;
        bool counted; // takes :N
    };
    static const FaultName kFaults[] = {
        {"none", SIM_FAULT_NONE, false},
        {"silent", SIM_FAULT_SILENT, false},
        {"bad-id", SIM_FAULT_BAD_ID, false},
        {"long-id", SIM_FAULT_LONG_ID, false},
        {"bad-header", SIM_FAULT_BAD_HEADER, true},
        {"short-block", SIM_FAULT_SHORT_BLOCK, true},
        {"stall", SIM_FAULT_STALL, true},
        {"die", SIM_FAULT_DIE, true},
        {"power-cycle", SIM_FAULT_POWER_CYCLE, true},
        {"busy", SIM_FAULT_BUSY, false},
        {"talking", SIM_FAULT_TALKING, false},
        {"keep-headers", SIM_FAULT_KEEP_HEADERS, false},
    };
    const char* colon = std::strchr(s, ':');
    size_t len = colon ? static_cast<size_t>(colon - s) : std::strlen(s);
    for (const FaultName& f : kFaults) {
        if (std::strlen(f.name) != len || std::strncmp(f.name, s, len) != 0) continue;
        long n = 0;
        if (colon && (!f.counted || !ParseInt(colon + 1, 0, 1000000000L, &n))) return false;
        o->fault = f.fault;
        o->fault_after = static_cast<int>(n);
        return true;
    }
    return false;
}

struct Name {
    const char* name;
    int value;
};

// The value of the name s in the table, or -1.
int FindName(const char* s, size_t len, const Name* names, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (std::strlen(names[i].name) == len && std::strncmp(names[i].name, s, len) == 0)
            return names[i].value;
    return -1;
}

const Name kDeliveries[] = {{"bursts", SIM_DELIVERY_BURSTS},
                            {"16550", SIM_DELIVERY_16550},
                            {"usb", SIM_DELIVERY_USB},
                            {"whole", SIM_DELIVERY_WHOLE}};
const Name kEols[] = {
    {"lf", SIM_EOL_LF}, {"cr", SIM_EOL_CR}, {"crlf", SIM_EOL_CRLF}, {"lfcr", SIM_EOL_LFCR}};
const Name kAsFound[] = {{"headers-off", SIM_AS_FOUND_HEADERS_OFF},
                         {"crlf", SIM_AS_FOUND_CRLF},
                         {"trigger", SIM_AS_FOUND_TRIGGER},
                         {"ch1-off", SIM_AS_FOUND_CH1_OFF},
                         {"position", SIM_AS_FOUND_POSITION},
                         {"single", SIM_AS_FOUND_SINGLE},
                         {"window", SIM_AS_FOUND_WINDOW},
                         {"bandwidth", SIM_AS_FOUND_BANDWIDTH},
                         {"all", static_cast<int>(SIM_AS_FOUND_ALL)}};

bool ParseName(const char* s, const Name* names, size_t count, int* out) {
    int v = FindName(s, std::strlen(s), names, count);
    if (v < 0) return false;
    *out = v;
    return true;
}

// "headers-off,trigger": the changes named; none named (the option alone) is all of them.
bool ParseAsFound(const char* s, unsigned* out) {
    if (*s == 0) {
        *out = SIM_AS_FOUND_ALL;
        return true;
    }
    unsigned set = 0;
    for (const char* p = s;;) {
        const char* comma = std::strchr(p, ',');
        size_t len = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        int v = FindName(p, len, kAsFound, std::size(kAsFound));
        if (v < 0) return false;
        set |= static_cast<unsigned>(v);
        if (!comma) break;
        p = comma + 1;
    }
    *out = set;
    return true;
}

bool CopyText(char* dst, size_t n, const char* s) {
    if (std::strlen(s) >= n) return false;
    std::snprintf(dst, n, "%s", s);
    return true;
}

// `written` is the option as it stands on the command line (--NAME or --sim-NAME, up to any '='),
// for the error text.
int Apply(const OptionDef& def, const char* written, const char* value, SimOptions* o) {
    const char* n = def.name;
    double d = 0.0;
    long l = 0;
    bool ok = true;
    if (!std::strcmp(n, "tone"))
        ok = ParseDouble(value, &d) && d >= 0.0 && (o->tone_hz = d, true);
    else if (!std::strcmp(n, "tone-off-after"))
        ok = ParseInt(value, 1, 1000000000L, &l) && (o->tone_off_after = static_cast<int>(l), true);
    else if (!std::strcmp(n, "amplitude"))
        ok = ParseDouble(value, &d) && d >= 0.0 && (o->amplitude_v = d, true);
    else if (!std::strcmp(n, "harmonics"))
        ok = ParseHarmonics(value, o);
    else if (!std::strcmp(n, "noise"))
        ok = ParseDouble(value, &d) && d >= 0.0 && (o->noise_v = d, true);
    else if (!std::strcmp(n, "offset"))
        ok = ParseDouble(value, &d) && (o->offset_v = d, true);
    else if (!std::strcmp(n, "second-tone"))
        ok = ParseSecondTone(value, o);
    else if (!std::strcmp(n, "unpaced"))
        o->unpaced = true;
    else if (!std::strcmp(n, "model"))
        ok = ParseInt(value, 0, 1000, &l) && (l == 210 || l == 220 || l == 224) &&
             (o->model = static_cast<int>(l), true);
    else if (!std::strcmp(n, "as-found"))
        ok = ParseAsFound(value, &o->as_found);
    else if (!std::strcmp(n, "delivery"))
        ok = ParseName(value, kDeliveries, std::size(kDeliveries), &o->delivery);
    else if (!std::strcmp(n, "eol"))
        ok = ParseName(value, kEols, std::size(kEols), &o->eol);
    else if (!std::strcmp(n, "probe"))
        ok = ParseInt(value, 1, 1000, &l) && (l == 1 || l == 10 || l == 100 || l == 1000) &&
             (o->probe = static_cast<int>(l), true);
    else if (!std::strcmp(n, "fault"))
        ok = ParseFault(value, o);
    else if (!std::strcmp(n, "log"))
        ok = *value && CopyText(o->log_path, sizeof o->log_path, value);
    else if (!std::strcmp(n, "records"))
        ok = *value && CopyText(o->records_path, sizeof o->records_path, value);
    else if (!std::strcmp(n, "seed"))
        ok = ParseInt(value, 0, 0xFFFFFFFFL, &l) && (o->seed = static_cast<unsigned>(l), true);
    else if (!std::strcmp(n, "usb-latency"))
        ok = ParseInt(value, 1, 255, &l) && (o->usb_latency_ms = static_cast<int>(l), true);
    else if (!std::strcmp(n, "stall-ms"))
        ok = ParseInt(value, 0, 3600000L, &l) && (o->stall_ms = static_cast<int>(l), true);
    else if (!std::strcmp(n, "device"))
        ok = *value && CopyText(o->device, sizeof o->device, value);
    if (!ok) return Fail("bad value '%s' for %s", value, written);
    return 0;
}

// Recognises "--NAME", "--NAME=V", and with program_form only "--sim-NAME[=V]"; sets *def and
// *inline_value (null when the value is the next argument). Returns false for anything else.
bool Recognise(const char* arg, bool program_form, const OptionDef** def,
               const char** inline_value) {
    if (std::strncmp(arg, "--", 2) != 0) return false;
    const char* name = arg + 2;
    if (std::strncmp(name, "sim-", 4) == 0)
        name += 4;
    else if (program_form)
        return false;
    const char* eq = std::strchr(name, '=');
    size_t len = eq ? static_cast<size_t>(eq - name) : std::strlen(name);
    for (const OptionDef& d : kOptions) {
        if (std::strlen(d.name) == len && std::strncmp(d.name, name, len) == 0) {
            *def = &d;
            *inline_value = eq ? eq + 1 : nullptr;
            return true;
        }
    }
    return false;
}

int Parse(int argc, char** argv, SimOptions* o, bool program_form) {
    arg_error[0] = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const OptionDef* def = nullptr;
        const char* value = nullptr;
        if (!Recognise(arg, program_form, &def, &value)) {
            if (program_form) {
                if (std::strncmp(arg, "--sim-", 6) == 0) return Fail("unknown option %s", arg);
                continue;
            }
            return Fail("unknown option %s", arg);
        }
        if (def->value && !value && !def->optional_value) {
            if (i + 1 >= argc) return Fail("option %s needs a value%s", arg);
            value = argv[++i];
        } else if (!def->value && value) {
            return Fail("option %s takes no value%s", arg);
        }
        char written[64];
        std::snprintf(written, sizeof written, "%.*s", static_cast<int>(std::strcspn(arg, "=")),
                      arg);
        if (Apply(*def, written, value ? value : "", o) != 0) return -1;
    }
    return 0;
}

} // namespace

int SimParseArgs(int argc, char** argv, SimOptions* options) {
    return Parse(argc, argv, options, false);
}

int SimParseProgramArgs(int argc, char** argv, SimOptions* options) {
    return Parse(argc, argv, options, true);
}

const char* SimArgError() {
    return arg_error;
}

int SimOptionWidth(int argc, char** argv, int i) {
    if (i < 0 || i >= argc || !argv[i]) return 0;
    if (std::strcmp(argv[i], "--sim") == 0) return 1;
    const OptionDef* def = nullptr;
    const char* value = nullptr;
    if (!Recognise(argv[i], true, &def, &value)) return 0;
    return (def->value && !value && !def->optional_value && i + 1 < argc) ? 2 : 1;
}

void SimPrintOptions(std::FILE* out, bool program_form) {
    constexpr int kHelpColumn = 28;
    for (const OptionDef& d : kOptions) {
        // The device is tekscope-sim's own: orvante --sim always makes a pseudo-terminal.
        if (program_form && std::strcmp(d.name, "device") == 0) continue;
        char head[64];
        std::snprintf(head, sizeof head, "  --%s%s%s%s%s", program_form ? "sim-" : "", d.name,
                      d.value ? (d.optional_value ? "[=" : " ") : "", d.value ? d.value : "",
                      d.optional_value ? "]" : "");
        std::fprintf(out, "%-*s", kHelpColumn - 1, head);
        for (const char* line = d.help; *line;) {
            const char* end = std::strchr(line, '\n');
            int len = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
            std::fprintf(out, " %.*s\n", len, line);
            line += len;
            if (*line) {
                line++;
                std::fprintf(out, "%-*s", kHelpColumn - 1, "");
            }
        }
    }
}

int SimStartForProgram(int argc, char** argv, char* slave_path, size_t n) {
    bool wanted = false;
    for (int i = 1; i < argc; i++)
        wanted = wanted || std::strcmp(argv[i], "--sim") == 0;
    if (!wanted) return 1;
    // The simulated line inside the program hands each reply over whole when its last byte is
    // due: the records come at the line's rate, and neither thread wakes for each burst.
    SimOptions options;
    options.delivery = SIM_DELIVERY_WHOLE;
    if (SimParseProgramArgs(argc, argv, &options) != 0) {
        std::fprintf(stderr, "orvante --sim: %s\n", SimArgError());
        return SIM_ERR_ARGS;
    }
    int status = SimStartPty(&options, slave_path, n);
    if (status == SIM_ERR_LOG || status == SIM_ERR_RECORDS)
        std::fprintf(stderr, "orvante --sim: cannot write %s: %s\n",
                     status == SIM_ERR_LOG ? options.log_path : options.records_path,
                     std::strerror(errno));
    else if (status != SIM_OK)
        std::fprintf(stderr, "orvante --sim: cannot start the simulated instrument (%d): %s\n",
                     status, std::strerror(errno));
    return status;
}
