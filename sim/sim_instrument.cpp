// Command interpreter and acquisition of the simulated TDS 200-series oscilloscope.
#include "sim_instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kLevelsPerDivision = 25;
constexpr int kTriggerIndex = SIM_RECORD_POINTS / 2; // trigger point at the record's centre
constexpr double kHfRejectHz = 80e3;
constexpr double kLfRejectHz = 300e3;
constexpr double kAcCouplingHz = 10.0;

enum Command : int {
    CMD_ID,
    CMD_IDN,
    CMD_RST,
    CMD_CLS,
    CMD_OPC,
    CMD_WAI,
    CMD_HEADER,
    CMD_VERBOSE,
    CMD_DATA,
    CMD_DATA_SOURCE,
    CMD_DATA_ENCDG,
    CMD_DATA_WIDTH,
    CMD_DATA_START,
    CMD_DATA_STOP,
    CMD_ACQ_MODE,
    CMD_ACQ_NUMAVG,
    CMD_ACQ_STATE,
    CMD_ACQ_STOPAFTER,
    CMD_HOR_SCALE,
    CMD_HOR_POSITION,
    CMD_CH_SCALE,
    CMD_CH_POSITION,
    CMD_CH_COUPLING,
    CMD_CH_PROBE,
    CMD_CH_BANDWID,
    CMD_SELECT_CH,
    CMD_TRIG_LEVEL,
    CMD_TRIG_COUPLING,
    CMD_TRIG_SLOPE,
    CMD_TRIG_SOURCE,
    CMD_TRIG_MODE,
    CMD_TRIG_TYPE,
    CMD_LOCK,
    CMD_UNLOCK,
    CMD_CURVE,
    CMD_REM,
    CMD_RS232, // line settings: accepted, the line stays as it is
};

struct CommandDef {
    const char* path; // Tek mnemonics: the upper-case part is the short form
    int command;
};

const CommandDef kCommands[] = {
    {"ID", CMD_ID},
    {"*IDN", CMD_IDN},
    {"*RST", CMD_RST},
    {"*CLS", CMD_CLS},
    {"*OPC", CMD_OPC},
    {"*WAI", CMD_WAI},
    {"HEADer", CMD_HEADER},
    {"VERBose", CMD_VERBOSE},
    {"DATa", CMD_DATA},
    {"DATa:SOUrce", CMD_DATA_SOURCE},
    {"DATa:ENCdg", CMD_DATA_ENCDG},
    {"DATa:WIDth", CMD_DATA_WIDTH},
    {"DATa:STARt", CMD_DATA_START},
    {"DATa:STOP", CMD_DATA_STOP},
    {"ACQuire:MODe", CMD_ACQ_MODE},
    {"ACQuire:NUMAVg", CMD_ACQ_NUMAVG},
    {"ACQuire:STATE", CMD_ACQ_STATE},
    {"ACQuire:STOPAfter", CMD_ACQ_STOPAFTER},
    {"HORizontal:MAIn:SCAle", CMD_HOR_SCALE},
    {"HORizontal:MAIn:SECdiv", CMD_HOR_SCALE},
    {"HORizontal:SCAle", CMD_HOR_SCALE},
    {"HORizontal:SECdiv", CMD_HOR_SCALE},
    {"HORizontal:MAIn:POSition", CMD_HOR_POSITION},
    {"HORizontal:POSition", CMD_HOR_POSITION},
    {"CH<x>:SCAle", CMD_CH_SCALE},
    {"CH<x>:VOLts", CMD_CH_SCALE},
    {"CH<x>:POSition", CMD_CH_POSITION},
    {"CH<x>:COUPling", CMD_CH_COUPLING},
    {"CH<x>:PRObe", CMD_CH_PROBE},
    {"CH<x>:BANdwidth", CMD_CH_BANDWID},
    {"SELect:CH<x>", CMD_SELECT_CH},
    {"TRIGger:MAIn:LEVel", CMD_TRIG_LEVEL},
    {"TRIGger:MAIn:EDGE:COUPling", CMD_TRIG_COUPLING},
    {"TRIGger:MAIn:EDGE:SLOpe", CMD_TRIG_SLOPE},
    {"TRIGger:MAIn:EDGE:SOUrce", CMD_TRIG_SOURCE},
    {"TRIGger:MAIn:MODe", CMD_TRIG_MODE},
    {"TRIGger:MAIn:TYPe", CMD_TRIG_TYPE},
    {"LOCk", CMD_LOCK},
    {"UNLock", CMD_UNLOCK},
    {"CURVe", CMD_CURVE},
    {"REM", CMD_REM},
    {"RS232:BAUd", CMD_RS232},
    {"RS232:HARDFlagging", CMD_RS232},
    {"RS232:SOFTFlagging", CMD_RS232},
    {"RS232:PARity", CMD_RS232},
    {"RS232:TRANsmit:TERMinator", CMD_RS232},
};

struct Keyword {
    const char* name;
    int value;
};

const Keyword kEncodings[] = {{"ASCIi", ENC_ASCII},
                              {"RIBinary", ENC_RIBINARY},
                              {"RPBinary", ENC_RPBINARY},
                              {"SRIbinary", ENC_SRIBINARY},
                              {"SRPbinary", ENC_SRPBINARY}};
const Keyword kTriggerCouplings[] = {{"DC", COUP_DC},
                                     {"HFRej", COUP_HFREJ},
                                     {"LFRej", COUP_LFREJ},
                                     {"NOISErej", COUP_NOISEREJ},
                                     {"AC", COUP_AC}};
const Keyword kChannelCouplings[] = {{"DC", CHCOUP_DC}, {"AC", CHCOUP_AC}, {"GND", CHCOUP_GND}};
const Keyword kAcquireModes[] = {{"SAMple", 0}, {"PEAKdetect", 1}, {"AVErage", 2}};
const Keyword kSlopes[] = {{"RISe", 0}, {"FALL", 1}};
const Keyword kTriggerModes[] = {{"AUTO", 0}, {"NORMal", 1}};
const Keyword kLocks[] = {{"ALL", 1}, {"NONE", 0}};
const Keyword kBooleans[] = {{"ON", 1}, {"OFF", 0}};
const Keyword kRunStates[] = {{"RUN", 1}, {"STOP", 0}, {"ON", 1}, {"OFF", 0}};
const Keyword kStopAfter[] = {{"RUNSTop", 0}, {"SEQuence", 1}};

// The settings the model takes (TDS 200-Series specifications): seconds per division from 5 ns
// to 5 s in a 1-2.5-5 sequence, volts per division from 2 mV to 5 V at the input in a 1-2-5
// sequence, times the probe setting.
const double kTimeSteps[] = {1.0, 2.5, 5.0};
const double kVoltSteps[] = {1.0, 2.0, 5.0};
constexpr double kMinSecDiv = 5e-9, kMaxSecDiv = 5.0;
constexpr double kMinVoltDiv = 2e-3, kMaxVoltDiv = 5.0;

template <size_t N> constexpr size_t Count(const Keyword (&)[N]) {
    return N;
}

size_t ShortLength(const char* mnemonic, size_t len) {
    size_t n = 0;
    while (n < len && !std::islower(static_cast<unsigned char>(mnemonic[n])))
        n++;
    return n;
}

// A token matches a mnemonic written in its short and long forms, in any case, and any length
// in between.
bool MatchMnemonic(const char* token, size_t token_len, const char* mnemonic, size_t len) {
    size_t short_len = ShortLength(mnemonic, len);
    if (token_len < short_len || token_len > len) return false;
    return strncasecmp(token, mnemonic, token_len) == 0;
}

int FindKeyword(const std::string& arg, const Keyword* table, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (MatchMnemonic(arg.data(), arg.size(), table[i].name, std::strlen(table[i].name)))
            return table[i].value;
    }
    return -1;
}

const char* KeywordName(const Keyword* table, size_t n, int value, bool verbose, char* out,
                        size_t out_n) {
    for (size_t i = 0; i < n; i++) {
        if (table[i].value != value) continue;
        size_t len = std::strlen(table[i].name);
        if (!verbose) len = ShortLength(table[i].name, len);
        if (len >= out_n) len = out_n - 1;
        for (size_t k = 0; k < len; k++)
            out[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(table[i].name[k])));
        out[len] = 0;
        return out;
    }
    out[0] = 0;
    return out;
}

bool ParseNumber(const std::string& arg, double* out) {
    if (arg.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(arg.c_str(), &end);
    if (end == arg.c_str()) return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseBoolean(const std::string& arg, bool* out) {
    int k = FindKeyword(arg, kBooleans, Count(kBooleans));
    if (k >= 0) {
        *out = k != 0;
        return true;
    }
    double v;
    if (!ParseNumber(arg, &v)) return false;
    *out = std::lround(v) != 0;
    return true;
}

// A channel name CH1..CHn of this model; 0 when it is none.
int ParseChannel(const SimInstrument* inst, const char* s, size_t len) {
    if (len != 3 || strncasecmp(s, "CH", 2) != 0) return 0;
    int c = s[2] - '0';
    return (c >= 1 && c <= inst->channels) ? c : 0;
}

// Tek NR3 as the instrument prints it: 5.0E-4, 1.0E0, -2.0E-2.
std::string FormatNr3(double v) {
    char buf[40];
    for (int prec = 1; prec <= 9; prec++) {
        std::snprintf(buf, sizeof buf, "%.*E", prec, v);
        if (std::fabs(std::strtod(buf, nullptr) - v) <= std::fabs(v) * 1e-9) break;
    }
    std::string s(buf);
    size_t e = s.find('E');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    size_t k = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
    while (k + 1 < exp.size() && exp[k] == '0')
        k++;
    return mant + "E" + (neg ? "-" : "") + exp.substr(k);
}

// The setting a real instrument makes of a numeric argument: beyond the range the nearest end,
// between two of its steps the nearest step (programmer manual, table 2-6).
double NearestSetting(double v, const double (&steps)[3], double lo, double hi) {
    double best = lo;
    double best_distance = INFINITY;
    for (int e = static_cast<int>(std::floor(std::log10(lo))) - 1;
         e <= static_cast<int>(std::ceil(std::log10(hi))); e++) {
        for (double m : steps) {
            double c = m * std::pow(10.0, e);
            if (c < lo * (1 - 1e-9) || c > hi * (1 + 1e-9)) continue;
            double d = std::fabs(std::log(c / v));
            if (d < best_distance) {
                best_distance = d;
                best = c;
            }
        }
    }
    return best;
}

bool SameSetting(double a, double b) {
    return std::fabs(a / b - 1.0) < 1e-6;
}

void ResetSettings(SimInstrument* inst) {
    inst->header_on = false;
    inst->verbose_on = true;
    inst->data_source = 1;
    inst->encoding = ENC_RIBINARY;
    inst->width = 1;
    inst->data_start = 1;
    inst->data_stop = 1024;
    inst->acquire_mode = 0;
    inst->acquire_running = true;
    inst->single_sequence = false;
    inst->horizontal_scale = 500e-6;
    inst->horizontal_position = 0.0;
    for (int c = 0; c < SIM_MAX_CHANNELS; c++) {
        inst->channel_scale[c] = 1.0;
        inst->channel_position[c] = 0.0;
        inst->channel_coupling[c] = CHCOUP_DC;
        inst->channel_displayed[c] = c == 0;
    }
    inst->trigger_level = 0.0;
    inst->trigger_coupling = COUP_DC;
    inst->trigger_falling = false;
    inst->trigger_normal_mode = false;
    inst->locked = false;
}

bool TriggerPasses(int coupling, double hz) {
    switch (coupling) {
    case COUP_HFREJ:
        return hz < kHfRejectHz;
    case COUP_LFREJ:
        return hz > kLfRejectHz;
    case COUP_AC:
        return hz > kAcCouplingHz;
    default:
        return true;
    }
}

// The time of the trigger event at or after now; without one (the level outside the signal,
// a coupling that blocks it) the scope runs free and the record starts wherever time is.
double FindTrigger(const SimInstrument* inst, double now, int trigger_source) {
    double f0 = inst->options.tone_hz;
    if (trigger_source != 1 || !(f0 > 0.0)) return now;
    const int steps = 256;
    double dt = 1.0 / (f0 * steps);
    double level = inst->trigger_level;
    double prev = InstrumentSignal(inst, now, true);
    for (int i = 1; i <= steps * 5 / 4; i++) {
        double t = now + i * dt;
        double cur = InstrumentSignal(inst, t, true);
        bool crossed =
            inst->trigger_falling ? (prev > level && cur <= level) : (prev < level && cur >= level);
        if (crossed) {
            double lo = t - dt, hi = t;
            for (int k = 0; k < 40; k++) {
                double mid = 0.5 * (lo + hi);
                double v = InstrumentSignal(inst, mid, true);
                bool past = inst->trigger_falling ? v <= level : v >= level;
                (past ? hi : lo) = mid;
            }
            return hi;
        }
        prev = cur;
    }
    return now;
}

void Acquire(SimInstrument* inst, double now) {
    int ch = inst->data_source;
    double fs = 250.0 / inst->horizontal_scale;
    double t_trig = FindTrigger(inst, now, 1);
    double scale = inst->channel_scale[ch - 1];
    double position = inst->channel_position[ch - 1];
    int coupling = inst->channel_coupling[ch - 1];
    std::normal_distribution<double> noise(0.0, inst->options.noise_v > 0.0 ? inst->options.noise_v
                                                                            : 1.0);
    for (int k = 0; k < SIM_RECORD_POINTS; k++) {
        double t = t_trig + inst->horizontal_position + (k - kTriggerIndex) / fs;
        double v = 0.0;
        if (ch == 1 && coupling != CHCOUP_GND) {
            v = InstrumentSignal(inst, t, false);
            if (coupling == CHCOUP_AC) v -= inst->options.offset_v;
        }
        if (inst->options.noise_v > 0.0) v += noise(inst->noise_rng);
        double counts = std::round((v / scale + position) * kLevelsPerDivision);
        if (counts > 127.0) counts = 127.0;
        if (counts < -128.0) counts = -128.0;
        inst->record[k] = static_cast<short>(counts);
    }
    inst->have_record = true;
    inst->record_source = ch;
    if (inst->single_sequence) inst->acquire_running = false; // the sequence is complete
}

std::string BuildCurve(const SimInstrument* inst) {
    int first = inst->data_start, last = inst->data_stop;
    if (first > last) std::swap(first, last);
    std::string out;
    if (inst->encoding == ENC_ASCII) {
        char num[16];
        for (int k = first; k <= last; k++) {
            int v = inst->record[k - 1] * (inst->width == 2 ? 256 : 1);
            std::snprintf(num, sizeof num, k == first ? "%d" : ",%d", v);
            out += num;
        }
        return out;
    }
    bool offset_binary = inst->encoding == ENC_RPBINARY || inst->encoding == ENC_SRPBINARY;
    bool swapped = inst->encoding == ENC_SRIBINARY || inst->encoding == ENC_SRPBINARY;
    std::string data;
    for (int k = first; k <= last; k++) {
        int v = inst->record[k - 1] + (offset_binary ? 128 : 0);
        if (inst->width == 1) {
            data += static_cast<char>(static_cast<unsigned char>(v & 0xFF));
        } else {
            unsigned w = static_cast<unsigned>(v * 256) & 0xFFFF;
            char hi = static_cast<char>(w >> 8), lo = static_cast<char>(w & 0xFF);
            data += swapped ? lo : hi;
            data += swapped ? hi : lo;
        }
    }
    char head[16];
    std::snprintf(head, sizeof head, "%zu", data.size());
    out.assign(1, '#');
    out.push_back(static_cast<char>('0' + std::strlen(head)));
    out.append(head);
    out.append(data);
    return out;
}

struct LineContext {
    std::vector<std::string> prefix; // nodes of the previous command but its last
    std::vector<std::string> responses;
    bool terminate;
    int delay_ms;
};

void NoteError(SimInstrument* inst, const std::string& unit) {
    inst->error_count++;
    inst->last_error = unit;
}

// Takes a scale the way the real instrument does and notes one it does not take as it stands.
double TakeScale(SimInstrument* inst, const std::string& unit, double v, const double (&steps)[3],
                 double lo, double hi, const char* what) {
    double set = NearestSetting(v, steps, lo, hi);
    if (!SameSetting(set, v)) {
        char note[200];
        std::snprintf(note, sizeof note,
                      "%s: TDS %d takes %s to %s %s in steps of %g-%g-%g; set to %s", unit.c_str(),
                      inst->options.model, FormatNr3(lo).c_str(), FormatNr3(hi).c_str(), what,
                      steps[0], steps[1], steps[2], FormatNr3(set).c_str());
        NoteError(inst, note);
    }
    return set;
}

// The response header of a query when HEADer is ON.
std::string ResponseHeader(const SimInstrument* inst, const char* path, int channel) {
    std::string h = ":";
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, ':');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (h.size() > 1) h += ':';
        if (len == 5 && std::strncmp(p, "CH<x>", 5) == 0) {
            h += "CH";
            h += static_cast<char>('0' + channel);
        } else {
            size_t n = inst->verbose_on ? len : ShortLength(p, len);
            for (size_t k = 0; k < n; k++)
                h += static_cast<char>(std::toupper(static_cast<unsigned char>(p[k])));
        }
        p += len;
        if (*p == ':') p++;
    }
    return h + " ";
}

// Executes one command unit; returns false when it was not understood.
bool Execute(SimInstrument* inst, const CommandDef& def, int channel, bool query,
             const std::string& arg, double now, LineContext* ctx, const std::string& unit) {
    char kw[24];
    std::string value;
    bool has_value = false;
    auto reply = [&](const std::string& v) {
        value = v;
        has_value = true;
    };
    int ci = channel > 0 ? channel - 1 : 0;
    double num = 0.0;
    bool flag = false;
    int k = 0;
    switch (def.command) {
    case CMD_ID:
        if (!query) return false;
        ctx->responses.push_back(InstrumentIdText(inst));
        return true;
    case CMD_IDN:
        if (!query) return false;
        ctx->responses.push_back(InstrumentIdnText(inst));
        return true;
    case CMD_RST:
        ResetSettings(inst);
        return true;
    case CMD_CLS:
    case CMD_WAI:
    case CMD_REM:
    case CMD_RS232:
    case CMD_ACQ_NUMAVG:
    case CMD_CH_BANDWID:
    case CMD_TRIG_SOURCE:
    case CMD_TRIG_TYPE:
        if (query) return false;
        return true;
    case CMD_OPC:
        if (query) reply("1");
        break;
    case CMD_SELECT_CH:
        if (query) {
            reply(inst->channel_displayed[ci] ? "1" : "0");
            break;
        }
        if (!ParseBoolean(arg, &flag)) return false;
        inst->channel_displayed[ci] = flag;
        return true;
    case CMD_ACQ_STOPAFTER:
        if (query) {
            reply(KeywordName(kStopAfter, Count(kStopAfter), inst->single_sequence,
                              inst->verbose_on, kw, sizeof kw));
            break;
        }
        k = FindKeyword(arg, kStopAfter, Count(kStopAfter));
        if (k < 0) return false;
        inst->single_sequence = k == 1;
        return true;
    case CMD_CH_PROBE:
        if (query) {
            reply(std::to_string(inst->channel_probe[ci]));
            break;
        }
        if (!ParseNumber(arg, &num) || !(num > 0.0)) return false;
        inst->channel_probe[ci] = num < 3.0 ? 1 : num < 30.0 ? 10 : num < 300.0 ? 100 : 1000;
        return true;
    case CMD_HEADER:
    case CMD_VERBOSE: {
        bool* target = def.command == CMD_HEADER ? &inst->header_on : &inst->verbose_on;
        if (query) {
            reply(*target ? "1" : "0");
            break;
        }
        if (!ParseBoolean(arg, &flag)) return false;
        *target = flag;
        return true;
    }
    case CMD_DATA:
        if (query) return false;
        if (!MatchMnemonic(arg.data(), arg.size(), "INIT", 4)) return false;
        inst->data_source = 1;
        inst->encoding = ENC_RIBINARY;
        inst->width = 1;
        inst->data_start = 1;
        inst->data_stop = SIM_RECORD_POINTS;
        return true;
    case CMD_DATA_SOURCE:
        if (query) {
            std::snprintf(kw, sizeof kw, "CH%d", inst->data_source);
            reply(kw);
            break;
        }
        k = ParseChannel(inst, arg.data(), arg.size());
        if (k == 0) return false;
        inst->data_source = k;
        return true;
    case CMD_DATA_ENCDG:
        if (query) {
            reply(KeywordName(kEncodings, Count(kEncodings), inst->encoding, inst->verbose_on, kw,
                              sizeof kw));
            break;
        }
        k = FindKeyword(arg, kEncodings, Count(kEncodings));
        if (k < 0) return false;
        inst->encoding = k;
        return true;
    case CMD_DATA_WIDTH:
        if (query) {
            reply(std::to_string(inst->width));
            break;
        }
        if (!ParseNumber(arg, &num) || (std::lround(num) != 1 && std::lround(num) != 2))
            return false;
        inst->width = static_cast<int>(std::lround(num));
        return true;
    case CMD_DATA_START:
    case CMD_DATA_STOP: {
        int* target = def.command == CMD_DATA_START ? &inst->data_start : &inst->data_stop;
        if (query) {
            reply(std::to_string(*target));
            break;
        }
        if (!ParseNumber(arg, &num)) return false;
        long v = std::lround(num);
        if (v < 1) v = 1;
        if (v > SIM_RECORD_POINTS) v = SIM_RECORD_POINTS;
        *target = static_cast<int>(v);
        return true;
    }
    case CMD_ACQ_MODE:
        if (query) {
            reply(KeywordName(kAcquireModes, Count(kAcquireModes), inst->acquire_mode,
                              inst->verbose_on, kw, sizeof kw));
            break;
        }
        k = FindKeyword(arg, kAcquireModes, Count(kAcquireModes));
        if (k < 0) return false;
        inst->acquire_mode = k;
        return true;
    case CMD_ACQ_STATE:
        if (query) {
            reply(inst->acquire_running ? "1" : "0");
            break;
        }
        k = FindKeyword(arg, kRunStates, Count(kRunStates));
        if (k < 0) {
            if (!ParseNumber(arg, &num)) return false;
            k = std::lround(num) != 0;
        }
        inst->acquire_running = k != 0;
        return true;
    case CMD_HOR_SCALE:
        if (query) {
            reply(FormatNr3(inst->horizontal_scale));
            break;
        }
        if (!ParseNumber(arg, &num) || !(num > 0.0)) return false;
        inst->horizontal_scale =
            TakeScale(inst, unit, num, kTimeSteps, kMinSecDiv, kMaxSecDiv, "s/div");
        return true;
    case CMD_HOR_POSITION:
        if (query) {
            reply(FormatNr3(inst->horizontal_position));
            break;
        }
        if (!ParseNumber(arg, &num)) return false;
        inst->horizontal_position = num;
        return true;
    case CMD_CH_SCALE:
        if (query) {
            reply(FormatNr3(inst->channel_scale[ci]));
            break;
        }
        if (!ParseNumber(arg, &num) || !(num > 0.0)) return false;
        {
            double probe = inst->channel_probe[ci];
            char what[40];
            std::snprintf(what, sizeof what, "V/div at probe %dX", inst->channel_probe[ci]);
            inst->channel_scale[ci] = TakeScale(inst, unit, num, kVoltSteps, kMinVoltDiv * probe,
                                                kMaxVoltDiv * probe, what);
        }
        return true;
    case CMD_CH_POSITION:
        if (query) {
            reply(FormatNr3(inst->channel_position[ci]));
            break;
        }
        if (!ParseNumber(arg, &num)) return false;
        inst->channel_position[ci] = num;
        return true;
    case CMD_CH_COUPLING:
        if (query) {
            reply(KeywordName(kChannelCouplings, Count(kChannelCouplings),
                              inst->channel_coupling[ci], true, kw, sizeof kw));
            break;
        }
        k = FindKeyword(arg, kChannelCouplings, Count(kChannelCouplings));
        if (k < 0) return false;
        inst->channel_coupling[ci] = k;
        return true;
    case CMD_TRIG_LEVEL:
        if (query) {
            reply(FormatNr3(inst->trigger_level));
            break;
        }
        if (!ParseNumber(arg, &num)) return false;
        inst->trigger_level = num;
        return true;
    case CMD_TRIG_COUPLING:
        if (query) {
            reply(KeywordName(kTriggerCouplings, Count(kTriggerCouplings), inst->trigger_coupling,
                              inst->verbose_on, kw, sizeof kw));
            break;
        }
        k = FindKeyword(arg, kTriggerCouplings, Count(kTriggerCouplings));
        if (k < 0) return false;
        inst->trigger_coupling = k;
        return true;
    case CMD_TRIG_SLOPE:
        if (query) {
            reply(KeywordName(kSlopes, Count(kSlopes), inst->trigger_falling, inst->verbose_on, kw,
                              sizeof kw));
            break;
        }
        k = FindKeyword(arg, kSlopes, Count(kSlopes));
        if (k < 0) return false;
        inst->trigger_falling = k == 1;
        return true;
    case CMD_TRIG_MODE:
        if (query) {
            reply(KeywordName(kTriggerModes, Count(kTriggerModes), inst->trigger_normal_mode,
                              inst->verbose_on, kw, sizeof kw));
            break;
        }
        k = FindKeyword(arg, kTriggerModes, Count(kTriggerModes));
        if (k < 0) return false;
        inst->trigger_normal_mode = k == 1;
        return true;
    case CMD_LOCK:
        if (query) {
            reply(inst->locked ? "ALL" : "NONE");
            break;
        }
        k = FindKeyword(arg, kLocks, Count(kLocks));
        if (k < 0) return false;
        inst->locked = k == 1;
        return true;
    case CMD_UNLOCK:
        if (query || !MatchMnemonic(arg.data(), arg.size(), "ALL", 3)) return false;
        inst->locked = false;
        return true;
    case CMD_CURVE: {
        if (!query) return false; // waveform upload to the scope: not supported
        int index = inst->records_sent;
        const SimOptions& o = inst->options;
        if (o.fault == SIM_FAULT_DIE && index >= o.fault_after) {
            inst->dead = true;
            return true;
        }
        // A waveform that is not displayed has no record: the query returns nothing (events
        // 2244 and 420 on the real instrument).
        if (!inst->channel_displayed[inst->data_source - 1]) {
            char note[120];
            std::snprintf(note, sizeof note,
                          "%s: CH%d is not displayed (2244, waveform requested is not activated)",
                          unit.c_str(), inst->data_source);
            NoteError(inst, note);
            return true;
        }
        if (inst->acquire_running || !inst->have_record || inst->record_source != inst->data_source)
            Acquire(inst, now);
        std::string block = BuildCurve(inst);
        std::string head = inst->header_on ? ResponseHeader(inst, def.path, 0) : std::string();
        if (index == o.fault_after && o.fault == SIM_FAULT_BAD_HEADER) head = ":CURV ";
        if (index == o.fault_after && o.fault == SIM_FAULT_SHORT_BLOCK) {
            size_t header_len = block.size() > 2 ? 2 + static_cast<size_t>(block[1] - '0') : 0;
            block.resize(header_len + (block.size() - header_len) / 2);
            ctx->terminate = false;
        }
        if (index == o.fault_after && o.fault == SIM_FAULT_STALL) ctx->delay_ms = o.stall_ms;
        inst->records_sent++;
        ctx->responses.push_back(head + block);
        return true;
    }
    default:
        return false;
    }
    if (has_value) {
        std::string head =
            inst->header_on ? ResponseHeader(inst, def.path, channel) : std::string();
        ctx->responses.push_back(head + value);
        return true;
    }
    return !query;
}

std::string Trim(const char* s, size_t len) {
    size_t a = 0, b = len;
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        b--;
    return std::string(s + a, b - a);
}

void SplitNodes(const std::string& header, std::vector<std::string>* nodes) {
    size_t a = 0;
    while (a <= header.size()) {
        size_t b = header.find(':', a);
        if (b == std::string::npos) b = header.size();
        nodes->push_back(header.substr(a, b - a));
        a = b + 1;
    }
}

// Finds the command for a resolved header; sets *channel for CH<x> nodes.
const CommandDef* Lookup(const SimInstrument* inst, const std::vector<std::string>& nodes,
                         int* channel) {
    for (const CommandDef& def : kCommands) {
        const char* p = def.path;
        size_t i = 0;
        int ch = 0;
        bool ok = true;
        while (*p && ok) {
            const char* end = std::strchr(p, ':');
            size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
            if (i >= nodes.size()) {
                ok = false;
                break;
            }
            const std::string& tok = nodes[i];
            if (len == 5 && std::strncmp(p, "CH<x>", 5) == 0) {
                ch = ParseChannel(inst, tok.data(), tok.size());
                ok = ch != 0;
            } else {
                ok = MatchMnemonic(tok.data(), tok.size(), p, len);
            }
            i++;
            p += len;
            if (*p == ':') p++;
        }
        if (ok && i == nodes.size()) {
            *channel = ch;
            return &def;
        }
    }
    return nullptr;
}

void ExecuteUnit(SimInstrument* inst, const std::string& unit, double now, LineContext* ctx) {
    size_t sp = 0;
    while (sp < unit.size() && unit[sp] != ' ' && unit[sp] != '\t')
        sp++;
    std::string header = unit.substr(0, sp);
    std::string arg = Trim(unit.data() + sp, unit.size() - sp);
    bool query = !header.empty() && header.back() == '?';
    if (query) header.pop_back();
    std::vector<std::string> nodes;
    bool common = !header.empty() && header[0] == '*';
    if (common) {
        nodes.push_back(header);
    } else {
        bool absolute = !header.empty() && header[0] == ':';
        if (!absolute) nodes = ctx->prefix;
        SplitNodes(absolute ? header.substr(1) : header, &nodes);
        ctx->prefix.assign(nodes.begin(), nodes.end() - 1);
    }
    int channel = 0;
    const CommandDef* def = Lookup(inst, nodes, &channel);
    if (!def || !Execute(inst, *def, channel, query, arg, now, ctx, unit)) NoteError(inst, unit);
}

} // namespace

void InstrumentReset(SimInstrument* inst, const SimOptions* options) {
    inst->options = *options;
    inst->channels = InstrumentChannels(options->model);
    if (inst->channels == 0) inst->channels = 2;
    int harmonics = std::clamp(options->harmonic_count, 0, SIM_MAX_HARMONICS);
    inst->tone_count = harmonics + 1;
    inst->tone_amplitude[0] = options->amplitude_v;
    for (int h = 0; h < harmonics; h++)
        inst->tone_amplitude[h + 1] =
            options->amplitude_v * std::pow(10.0, -std::fabs(options->harmonics_db[h]) / 20.0);
    ResetSettings(inst);
    inst->records_sent = 0;
    inst->dead = false;
    inst->error_count = 0;
    inst->last_error.clear();
    inst->noise_rng.seed(options->seed);
    inst->have_record = false;
    inst->record_source = 0;
    for (int c = 0; c < SIM_MAX_CHANNELS; c++)
        inst->channel_probe[c] = c == 0 ? options->probe : 1;
    if (options->as_found) {
        inst->channel_displayed[0] = false;
        inst->single_sequence = true;
        inst->acquire_running = false;
        inst->header_on = true;
    }
}

int InstrumentChannels(int model) {
    switch (model) {
    case 210:
    case 220:
        return 2;
    case 224:
        return 4;
    default:
        return 0;
    }
}

std::string InstrumentIdText(const SimInstrument* inst) {
    if (inst->options.fault == SIM_FAULT_BAD_ID) return "ID NONAME/DSO 100,FV:v1.00";
    char buf[80];
    // ID TEK/<model number>,CF:91.1CT,FV:v<firmware> <module>:<module>V:v<module firmware>
    std::snprintf(buf, sizeof buf, "ID TEK/TDS %d,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04",
                  inst->options.model);
    std::string id = buf;
    if (inst->options.fault == SIM_FAULT_LONG_ID) {
        id += ",OPT:FFT,MEAS,RS232,GPIB,CENTRONICS";
        while (id.size() < 140)
            id += ",RESERVED";
    }
    return id;
}

std::string InstrumentIdnText(const SimInstrument* inst) {
    if (inst->options.fault == SIM_FAULT_BAD_ID) return "NONAME,DSO 100,0,FV:v1.00";
    // TEKTRONIX,<model number>,0,CF:91.1CT FV:v<firmware> <module>:<module>V:v<module firmware>
    char buf[96];
    std::snprintf(buf, sizeof buf, "TEKTRONIX,TDS %d,0,CF:91.1CT FV:v1.16 TDS2CM:CMV:v1.04",
                  inst->options.model);
    return buf;
}

double InstrumentSignal(const SimInstrument* inst, double t, bool trigger_path) {
    const SimOptions& o = inst->options;
    double v = 0.0;
    if (o.tone_hz > 0.0) {
        for (int h = 1; h <= inst->tone_count; h++) {
            double a = inst->tone_amplitude[h - 1];
            if (a == 0.0) continue;
            double hz = h * o.tone_hz;
            if (trigger_path && !TriggerPasses(inst->trigger_coupling, hz)) continue;
            double cycles = hz * t;
            cycles -= std::floor(cycles);
            v += a * std::sin(kTwoPi * cycles + 0.7 * (h - 1));
        }
    }
    if (!trigger_path || TriggerPasses(inst->trigger_coupling, 0.0)) v += o.offset_v;
    return v;
}

void InstrumentLine(SimInstrument* inst, const char* line, size_t len, double now,
                    SimReply* reply) {
    reply->bytes.clear();
    reply->delay_ms = 0;
    LineContext ctx;
    ctx.terminate = true;
    ctx.delay_ms = 0;
    // Units are separated by ';' outside quoted strings.
    size_t a = 0;
    char quote = 0;
    for (size_t i = 0; i <= len; i++) {
        char c = i < len ? line[i] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            if (i < len) continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != ';' && i < len) continue;
        std::string unit = Trim(line + a, i - a);
        if (!unit.empty()) ExecuteUnit(inst, unit, now, &ctx);
        a = i + 1;
    }
    if (ctx.responses.empty() || inst->dead || inst->options.fault == SIM_FAULT_SILENT) return;
    for (size_t i = 0; i < ctx.responses.size(); i++) {
        if (i) reply->bytes += ';';
        reply->bytes += ctx.responses[i];
    }
    if (ctx.terminate) reply->bytes += '\n';
    reply->delay_ms = ctx.delay_ms;
}
