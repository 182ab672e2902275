// Command interpreter and acquisition of the simulated TDS 200-series oscilloscope.
#include "sim_instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <strings.h>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kLevelsPerDivision = 25;
constexpr int kTriggerIndex = SIM_RECORD_POINTS / 2; // trigger point at the record's centre
constexpr double kHfRejectHz = 80e3;
constexpr double kLfRejectHz = 300e3;
constexpr double kAcCouplingHz = 10.0;
// CH<x>:BANdwidth ON: a 20 MHz low-pass in the channel's path (one pole).
constexpr double kBandwidthLimitHz = 20e6;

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
const Keyword kTriggerTypes[] = {
    {"EDGe", TRIGTYPE_EDGE}, {"VIDeo", TRIGTYPE_VIDEO}, {"PULse", TRIGTYPE_PULSE}};
const Keyword kTriggerSources[] = {{"CH1", 1},
                                   {"CH2", 2},
                                   {"CH3", 3},
                                   {"CH4", 4},
                                   {"EXT", TRIGSRC_EXT},
                                   {"EXT5", TRIGSRC_EXT5},
                                   {"LINE", TRIGSRC_LINE}};
const Keyword kTerminators[] = {
    {"LF", SIM_EOL_LF}, {"CR", SIM_EOL_CR}, {"CRLF", SIM_EOL_CRLF}, {"LFCR", SIM_EOL_LFCR}};
const Keyword kLocks[] = {{"ALL", 1}, {"NONE", 0}};
const Keyword kBooleans[] = {{"ON", 1}, {"OFF", 0}};
const Keyword kRunStates[] = {{"RUN", 1}, {"STOP", 0}, {"ON", 1}, {"OFF", 0}};
const Keyword kStopAfter[] = {{"RUNSTop", 0}, {"SEQuence", 1}};
const Keyword kViews[] = {{"MAIn", VIEW_MAIN}, {"WINDOW", VIEW_WINDOW}, {"ZONE", VIEW_ZONE}};

// The settings the model takes (TDS 200-Series specifications): seconds per division from 5 ns
// to 5 s in a 1-2.5-5 sequence, volts per division from 2 mV to 5 V at the input in a 1-2-5
// sequence, times the probe setting.
const double kTimeSteps[] = {1.0, 2.5, 5.0};
const double kVoltSteps[] = {1.0, 2.0, 5.0};
constexpr double kMinSecDiv = 5e-9, kMaxSecDiv = 5.0;
constexpr double kMinVoltDiv = 2e-3, kMaxVoltDiv = 5.0;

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

int FindKeyword(const std::string& arg, std::span<const Keyword> table) {
    for (const Keyword& k : table) {
        if (MatchMnemonic(arg.data(), arg.size(), k.name, std::strlen(k.name))) return k.value;
    }
    return -1;
}

// The keyword of a value as a query answers it, in its long form when VERBose is ON.
std::string KeywordName(std::span<const Keyword> table, int value, bool verbose) {
    for (const Keyword& k : table) {
        if (k.value != value) continue;
        size_t len = std::strlen(k.name);
        if (!verbose) len = ShortLength(k.name, len);
        std::string out;
        for (size_t i = 0; i < len; i++)
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(k.name[i])));
        return out;
    }
    return "";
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

// A switch: one of its keywords, or a number that is on when it rounds to anything but 0.
bool ParseSwitch(const std::string& arg, std::span<const Keyword> words, bool* out) {
    int k = FindKeyword(arg, words);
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

// The factory settings, as *RST makes them. HEADer, VERBose and the RS-232 settings are the
// interface's and stay as they are.
void ResetSettings(SimInstrument* inst) {
    inst->data_source = 1;
    inst->encoding = ENC_RIBINARY;
    inst->width = 1;
    inst->data_start = 1;
    inst->data_stop = SIM_RECORD_POINTS;
    inst->acquire_mode = 0;
    inst->acquire_running = true;
    inst->single_sequence = false;
    inst->horizontal_scale = 500e-6;
    inst->horizontal_position = 0.0;
    inst->horizontal_view = VIEW_MAIN;
    inst->delay_scale = 500e-6;
    inst->delay_position = 0.0;
    for (int c = 0; c < SIM_MAX_CHANNELS; c++) {
        inst->channel_scale[c] = 1.0;
        inst->channel_position[c] = 0.0;
        inst->channel_coupling[c] = CHCOUP_DC;
        inst->channel_bandwidth[c] = false;
        inst->channel_displayed[c] = c == 0;
    }
    inst->trigger_level = 0.0;
    inst->trigger_coupling = COUP_DC;
    inst->trigger_falling = false;
    inst->trigger_normal_mode = false;
    inst->trigger_type = TRIGTYPE_EDGE;
    inst->trigger_source = 1;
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

// The time of the trigger event at or after now, and whether there is one. Only CH1 carries a
// signal, and it has neither the sync pulses of a video trigger nor the pulses of a pulse-width
// trigger; the mains of a LINE trigger is always there, at no phase the tone keeps. Without an
// event (also the level outside the signal, a coupling that blocks it) the time is now.
double FindTrigger(const SimInstrument* inst, double now, bool* found) {
    double f0 = inst->options.tone_hz;
    *found = inst->trigger_type == TRIGTYPE_EDGE && inst->trigger_source == TRIGSRC_LINE;
    if (inst->trigger_type != TRIGTYPE_EDGE || inst->trigger_source != 1 || !(f0 > 0.0)) return now;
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
            *found = true;
            return hi;
        }
        prev = cur;
    }
    return now;
}

// Adds a sine of amplitude a and phase phase0 at t = 0 at n points dt apart from t0. Each
// point's phase is the previous one's turned by a fixed step, so a record costs a few
// multiplications per tone and point instead of a sine; over a record the rotation drifts by
// far less than one count.
void AddTone(double hz, double a, double phase0, double t0, double dt, double* v, int n) {
    double cycles = hz * t0;
    cycles -= std::floor(cycles);
    double phase = kTwoPi * cycles + phase0;
    double s = std::sin(phase), c = std::cos(phase);
    double step = kTwoPi * hz * dt;
    double ds = std::sin(step), dc = std::cos(step);
    for (int k = 0; k < n; k++) {
        v[k] += a * s;
        double next_s = s * dc + c * ds;
        c = c * dc - s * ds;
        s = next_s;
    }
}

// Adds the tone, its harmonics and the second tone as InstrumentSignal gives them (channel path).
void AddTones(const SimInstrument* inst, double t0, double dt, double* v, int n) {
    const SimOptions& o = inst->options;
    if (!(o.tone_hz > 0.0)) return;
    for (int h = 1; h <= inst->tone_count; h++) {
        double a = inst->tone_amplitude[h - 1];
        if (a == 0.0) continue;
        double hz = h * o.tone_hz;
        if (inst->channel_bandwidth[0]) a /= std::hypot(1.0, hz / kBandwidthLimitHz);
        AddTone(hz, a, 0.7 * (h - 1), t0, dt, v, n);
    }
    if (o.second_amplitude_v > 0.0) {
        double a = o.second_amplitude_v;
        if (inst->channel_bandwidth[0]) a /= std::hypot(1.0, o.second_tone_hz / kBandwidthLimitHz);
        AddTone(o.second_tone_hz, a, 0.0, t0, dt, v, n);
    }
}

// A new record of the data source, unless the trigger mode is NORMal and no trigger event
// comes: then the instrument keeps what it has (and false is returned).
bool Acquire(SimInstrument* inst, double now) {
    int ch = inst->data_source;
    // The window view shows (and acquires) the window time base; the zone view the main one.
    const bool window = inst->horizontal_view == VIEW_WINDOW;
    double fs = 250.0 / (window ? inst->delay_scale : inst->horizontal_scale);
    // A tone switched off leaves the noise and the offset, and nothing to trigger on.
    const int off_after = inst->options.tone_off_after;
    const bool tone_on = off_after <= 0 || inst->records_sent < off_after;
    bool triggered = false;
    double t_trig = tone_on ? FindTrigger(inst, now, &triggered) : now;
    if (inst->trigger_normal_mode && !triggered) return false;
    double scale = inst->channel_scale[ch - 1];
    double position = inst->channel_position[ch - 1];
    int coupling = inst->channel_coupling[ch - 1];
    std::normal_distribution<double> noise(0.0, inst->options.noise_v > 0.0 ? inst->options.noise_v
                                                                            : 1.0);
    double signal[SIM_RECORD_POINTS] = {};
    if (ch == 1 && coupling != CHCOUP_GND) {
        double position = window ? inst->delay_position : inst->horizontal_position;
        double t0 = t_trig + position - kTriggerIndex / fs;
        if (tone_on) AddTones(inst, t0, 1.0 / fs, signal, SIM_RECORD_POINTS);
        double offset = coupling == CHCOUP_AC ? 0.0 : inst->options.offset_v;
        for (double& v : signal)
            v += offset;
    }
    for (int k = 0; k < SIM_RECORD_POINTS; k++) {
        double v = signal[k];
        if (inst->options.noise_v > 0.0) v += noise(inst->noise_rng);
        double counts = std::round((v / scale + position) * kLevelsPerDivision);
        if (counts > 127.0) counts = 127.0;
        if (counts < -128.0) counts = -128.0;
        inst->record[k] = static_cast<short>(counts);
    }
    inst->have_record = true;
    inst->record_source = ch;
    if (inst->single_sequence) inst->acquire_running = false; // the sequence is complete
    return true;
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

// An event for ALLEV? and its bit in the Standard Event Status Register (0x20 a command error,
// 0x10 an execution error).
void NoteEvent(SimInstrument* inst, int esr_bit, int code, const char* message) {
    inst->esr |= esr_bit;
    if (inst->events.size() >= static_cast<size_t>(SIM_MAX_EVENTS)) return;
    inst->events.push_back(std::to_string(code) + ",\"" + message + "\"");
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

// One command unit as received: the path it matched, its channel for CH<x> paths (else 0),
// whether it is a query, its argument and its whole text (for the error log).
struct Unit {
    const char* path;
    int channel;
    bool query;
    const std::string& arg;
    double now;
    const std::string& text;
};

// Where a setting lives in the instrument: one field, or a per-channel array of which the
// unit's channel picks the element.
using Field = std::variant<std::monostate, bool SimInstrument::*, int SimInstrument::*,
                           double SimInstrument::*, bool (SimInstrument::*)[SIM_MAX_CHANNELS],
                           int (SimInstrument::*)[SIM_MAX_CHANNELS],
                           double (SimInstrument::*)[SIM_MAX_CHANNELS]>;

double ReadField(const SimInstrument* inst, const Field& field, int ci) {
    return std::visit(
        [&](auto member) -> double {
            if constexpr (std::is_same_v<decltype(member), std::monostate>) {
                return 0.0;
            } else {
                const auto& v = inst->*member;
                if constexpr (std::is_array_v<std::remove_cvref_t<decltype(v)>>)
                    return static_cast<double>(v[ci]);
                else
                    return static_cast<double>(v);
            }
        },
        field);
}

void WriteField(SimInstrument* inst, const Field& field, int ci, double value) {
    std::visit(
        [&](auto member) {
            if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                auto& v = inst->*member;
                if constexpr (std::is_array_v<std::remove_cvref_t<decltype(v)>>)
                    v[ci] = static_cast<std::remove_cvref_t<decltype(v[ci])>>(value);
                else
                    v = static_cast<std::remove_cvref_t<decltype(v)>>(value);
            }
        },
        field);
}

// How a query answers a setting.
enum Answer : int {
    ANSWER_NONE,    // not a query
    ANSWER_FLAG,    // 1 or 0
    ANSWER_INTEGER, // a whole number
    ANSWER_NR3,     // a number in NR3 form
    ANSWER_KEYWORD, // the setting's keyword
    ANSWER_CHANNEL, // CHn
};

// What a command takes as its argument.
enum Take : int {
    TAKE_NONE,    // nothing: a query only
    TAKE_ANY,     // anything, and changes nothing
    TAKE_SWITCH,  // a keyword that is on or off, or a number
    TAKE_KEYWORD, // one of the keywords
    TAKE_NUMBER,  // a number, which fit may check and round
    TAKE_CHANNEL, // a channel name of this model
};

// A numeric setting's check: false when the instrument does not take *v, else *v is what it
// sets.
using Fit = bool (*)(SimInstrument* inst, int ci, const std::string& unit, double* v);
// A command that does more than read and write a setting; false when it was not understood.
using Run = bool (*)(SimInstrument* inst, const Unit& u, LineContext* ctx);

struct Command {
    const char* paths[6] = {}; // Tek mnemonics (the upper-case part is the short form), aliases
    Field field = {};
    Answer answer = ANSWER_NONE;
    Take take = TAKE_NONE;
    std::span<const Keyword> words = {}; // for ANSWER_KEYWORD, TAKE_KEYWORD and TAKE_SWITCH
    Fit fit = nullptr;                   // for TAKE_NUMBER, or none
    Run run = nullptr;                   // when set, the command is this alone
};

// A query's answer, with its header when HEADer is ON; the common (*) queries never have one.
void Respond(const SimInstrument* inst, const Unit& u, LineContext* ctx, const std::string& v) {
    const bool header = inst->header_on && u.path[0] != '*';
    std::string head = header ? ResponseHeader(inst, u.path, u.channel) : std::string();
    ctx->responses.push_back(head + v);
}

// The probe settings are 1X, 10X, 100X and 1000X; a value between goes to the nearest.
bool FitProbe(SimInstrument*, int, const std::string&, double* v) {
    if (!(*v > 0.0)) return false;
    *v = *v < 3.0 ? 1 : *v < 30.0 ? 10 : *v < 300.0 ? 100 : 1000;
    return true;
}

// A channel source the model has (CH3 and CH4 only on a TDS 224).
bool FitTriggerSource(SimInstrument* inst, int, const std::string&, double* v) {
    return *v <= inst->channels || *v >= static_cast<double>(TRIGSRC_EXT);
}

bool FitWidth(SimInstrument*, int, const std::string&, double* v) {
    long w = std::lround(*v);
    if (w != 1 && w != 2) return false;
    *v = static_cast<double>(w);
    return true;
}

bool FitRecordPoint(SimInstrument*, int, const std::string&, double* v) {
    long p = std::lround(*v);
    if (p < 1) p = 1;
    if (p > SIM_RECORD_POINTS) p = SIM_RECORD_POINTS;
    *v = static_cast<double>(p);
    return true;
}

bool FitTimeScale(SimInstrument* inst, int, const std::string& unit, double* v) {
    if (!(*v > 0.0)) return false;
    *v = TakeScale(inst, unit, *v, kTimeSteps, kMinSecDiv, kMaxSecDiv, "s/div");
    return true;
}

bool FitVoltScale(SimInstrument* inst, int ci, const std::string& unit, double* v) {
    if (!(*v > 0.0)) return false;
    double probe = inst->channel_probe[ci];
    char what[40];
    std::snprintf(what, sizeof what, "V/div at probe %dX", inst->channel_probe[ci]);
    *v = TakeScale(inst, unit, *v, kVoltSteps, kMinVoltDiv * probe, kMaxVoltDiv * probe, what);
    return true;
}

// ID? is not a common (*) command, so HEADer applies to it: with headers off the reply lacks
// its "ID " header.
bool RunId(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (!u.query) return false;
    std::string id = InstrumentIdText(inst);
    if (!inst->header_on && id.rfind("ID ", 0) == 0) id.erase(0, 3);
    ctx->responses.push_back(id);
    return true;
}

bool RunIdn(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (!u.query) return false;
    ctx->responses.push_back(InstrumentIdnText(inst));
    return true;
}

bool RunReset(SimInstrument* inst, const Unit&, LineContext*) {
    ResetSettings(inst);
    return true;
}

bool RunOperationComplete(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (u.query) Respond(inst, u, ctx, "1");
    return true;
}

// *ESR?: the Standard Event Status Register, cleared by the reading.
bool RunEventStatus(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (!u.query) return false;
    Respond(inst, u, ctx, std::to_string(inst->esr));
    inst->esr = 0;
    return true;
}

// ALLEV?: every event in the queue with its message, and the queue emptied.
bool RunAllEvents(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (!u.query) return false;
    std::string text;
    for (const std::string& e : inst->events)
        text += (text.empty() ? "" : ",") + e;
    if (text.empty()) text = "0,\"No events to report - queue empty\"";
    inst->events.clear();
    Respond(inst, u, ctx, text);
    return true;
}

// WFMPre?: the preamble of the waveform the data settings name, as CURVe? would send it.
bool RunPreamble(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (!u.query) return false;
    const int ci = inst->data_source - 1;
    const bool window = inst->horizontal_view == VIEW_WINDOW;
    const double sec_div = window ? inst->delay_scale : inst->horizontal_scale;
    const double volt_div = inst->channel_scale[ci];
    const bool ascii = inst->encoding == ENC_ASCII;
    const bool rp = inst->encoding == ENC_RPBINARY || inst->encoding == ENC_SRPBINARY;
    const bool swapped = inst->encoding == ENC_SRIBINARY || inst->encoding == ENC_SRPBINARY;
    const int points = std::abs(inst->data_stop - inst->data_start) + 1;
    const double xincr = sec_div / 250.0;
    static const char* const kCouplingNames[] = {"DC", "AC", "GND"};
    char wfid[160];
    std::snprintf(wfid, sizeof wfid,
                  "\"Ch%d, %s coupling, %s V/div, %s s/div, %d points, Sample "
                  "mode\"",
                  ci + 1, kCouplingNames[inst->channel_coupling[ci]], FormatNr3(volt_div).c_str(),
                  FormatNr3(sec_div).c_str(), SIM_RECORD_POINTS);
    const double yzero = 0.0;
    struct Field {
        const char* name;
        std::string value;
    } fields[] = {
        {"BYT_NR", std::to_string(inst->width)},
        {"BIT_NR", std::to_string(inst->width * 8)},
        {"ENCDG", ascii ? "ASC" : "BIN"},
        {"BN_FMT", rp ? "RP" : "RI"},
        {"BYT_OR", swapped ? "LSB" : "MSB"},
        {"NR_PT", std::to_string(points)},
        {"WFID", wfid},
        {"PT_FMT", "Y"},
        {"XINCR", FormatNr3(xincr)},
        {"PT_OFF", "0"},
        {"XZERO", FormatNr3((inst->data_start - 1 - kTriggerIndex) * xincr)},
        {"XUNIT", "\"s\""},
        {"YMULT", FormatNr3(volt_div / kLevelsPerDivision / (inst->width == 2 ? 256.0 : 1.0))},
        {"YZERO", FormatNr3(yzero)},
        {"YOFF", FormatNr3(0.0 - inst->channel_position[ci] * kLevelsPerDivision *
                                     (inst->width == 2 ? 256.0 : 1.0))},
        {"YUNIT", "\"Volts\""},
    };
    std::string text;
    for (const Field& f : fields) {
        if (!text.empty()) text += ';';
        if (inst->header_on) text += std::string(text.empty() ? ":WFMPRE:" : "") + f.name + " ";
        text += f.value;
    }
    ctx->responses.push_back(text);
    return true;
}

// DATa INIT: the data settings as at power-on.
bool RunDataInit(SimInstrument* inst, const Unit& u, LineContext*) {
    if (u.query || !MatchMnemonic(u.arg.data(), u.arg.size(), "INIT", 4)) return false;
    inst->data_source = 1;
    inst->encoding = ENC_RIBINARY;
    inst->width = 1;
    inst->data_start = 1;
    inst->data_stop = SIM_RECORD_POINTS;
    return true;
}

bool RunUnlock(SimInstrument* inst, const Unit& u, LineContext*) {
    if (u.query || !MatchMnemonic(u.arg.data(), u.arg.size(), "ALL", 3)) return false;
    inst->locked = false;
    return true;
}

// CURVe?: the record of the data source as a block, with the configured fault when its turn
// comes.
bool RunCurve(SimInstrument* inst, const Unit& u, LineContext* ctx) {
    if (!u.query) return false; // waveform upload to the scope: not supported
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
                      u.text.c_str(), inst->data_source);
        NoteError(inst, note);
        return true;
    }
    bool stale = !inst->have_record || inst->record_source != inst->data_source;
    if ((inst->acquire_running || stale) && !Acquire(inst, u.now) && stale) {
        // Trigger mode NORMal and never a trigger: there is no record of this source to send.
        char note[120];
        std::snprintf(note, sizeof note, "%s: no trigger in NORMal mode, no record of CH%d",
                      u.text.c_str(), inst->data_source);
        NoteError(inst, note);
        return true;
    }
    const bool strikes = index == o.fault_after;
    std::string block;
    if (strikes && o.fault == SIM_FAULT_BAD_HEADER) {
        // The whole record, as if the DATa:STOP of the set-up had been lost.
        const int stop = inst->data_stop;
        inst->data_stop = SIM_RECORD_POINTS;
        block = BuildCurve(inst);
        inst->data_stop = stop;
    } else {
        block = BuildCurve(inst);
    }
    std::string head = inst->header_on ? ResponseHeader(inst, u.path, 0) : std::string();
    const bool cut = o.fault == SIM_FAULT_SHORT_BLOCK ||
                     (o.fault == SIM_FAULT_POWER_CYCLE && !inst->power_cycled);
    if (strikes && o.fault == SIM_FAULT_POWER_CYCLE && !inst->power_cycled) {
        // Switched off halfway through the block: the rest never comes, and nothing is heard
        // until it is on again.
        inst->power_cycled = true;
        inst->power_on_at = u.now + o.off_ms / 1000.0;
    }
    if (strikes && cut) {
        size_t header_len = block.size() > 2 ? 2 + static_cast<size_t>(block[1] - '0') : 0;
        block.resize(header_len + (block.size() - header_len) / 2);
        ctx->terminate = false;
    }
    if (index == o.fault_after && o.fault == SIM_FAULT_STALL) ctx->delay_ms = o.stall_ms;
    inst->records_sent++;
    ctx->responses.push_back(head + block);
    return true;
}

using SI = SimInstrument;

// Every command the instrument understands, looked up in this order.
const Command kCommands[] = {
    {.paths = {"ID"}, .run = RunId},
    {.paths = {"*IDN"}, .run = RunIdn},
    {.paths = {"*RST"}, .run = RunReset},
    {.paths = {"*CLS"}, .take = TAKE_ANY},
    {.paths = {"*OPC"}, .run = RunOperationComplete},
    {.paths = {"*ESR"}, .run = RunEventStatus},
    {.paths = {"ALLEv"}, .run = RunAllEvents},
    {.paths = {"WFMPre"}, .run = RunPreamble},
    {.paths = {"*WAI"}, .take = TAKE_ANY},
    {.paths = {"HEADer"},
     .field = &SI::header_on,
     .answer = ANSWER_FLAG,
     .take = TAKE_SWITCH,
     .words = kBooleans},
    {.paths = {"VERBose"},
     .field = &SI::verbose_on,
     .answer = ANSWER_FLAG,
     .take = TAKE_SWITCH,
     .words = kBooleans},
    {.paths = {"DATa"}, .run = RunDataInit},
    {.paths = {"DATa:SOUrce"},
     .field = &SI::data_source,
     .answer = ANSWER_CHANNEL,
     .take = TAKE_CHANNEL},
    {.paths = {"DATa:ENCdg"},
     .field = &SI::encoding,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kEncodings},
    {.paths = {"DATa:WIDth"},
     .field = &SI::width,
     .answer = ANSWER_INTEGER,
     .take = TAKE_NUMBER,
     .fit = FitWidth},
    {.paths = {"DATa:STARt"},
     .field = &SI::data_start,
     .answer = ANSWER_INTEGER,
     .take = TAKE_NUMBER,
     .fit = FitRecordPoint},
    {.paths = {"DATa:STOP"},
     .field = &SI::data_stop,
     .answer = ANSWER_INTEGER,
     .take = TAKE_NUMBER,
     .fit = FitRecordPoint},
    {.paths = {"ACQuire:MODe"},
     .field = &SI::acquire_mode,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kAcquireModes},
    {.paths = {"ACQuire:NUMAVg"}, .take = TAKE_ANY},
    {.paths = {"ACQuire:STATE"},
     .field = &SI::acquire_running,
     .answer = ANSWER_FLAG,
     .take = TAKE_SWITCH,
     .words = kRunStates},
    {.paths = {"ACQuire:STOPAfter"},
     .field = &SI::single_sequence,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kStopAfter},
    {.paths = {"HORizontal:MAIn:SCAle", "HORizontal:MAIn:SECdiv", "HORizontal:SCAle",
               "HORizontal:SECdiv"},
     .field = &SI::horizontal_scale,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER,
     .fit = FitTimeScale},
    {.paths = {"HORizontal:MAIn:POSition", "HORizontal:POSition"},
     .field = &SI::horizontal_position,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER},
    {.paths = {"HORizontal:VIEW"},
     .field = &SI::horizontal_view,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kViews},
    {.paths = {"HORizontal:DELay:SCAle", "HORizontal:DELay:SECdiv"},
     .field = &SI::delay_scale,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER,
     .fit = FitTimeScale},
    {.paths = {"HORizontal:DELay:POSition"},
     .field = &SI::delay_position,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER},
    {.paths = {"CH<x>:SCAle", "CH<x>:VOLts"},
     .field = &SI::channel_scale,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER,
     .fit = FitVoltScale},
    {.paths = {"CH<x>:POSition"},
     .field = &SI::channel_position,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER},
    {.paths = {"CH<x>:COUPling"},
     .field = &SI::channel_coupling,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kChannelCouplings},
    {.paths = {"CH<x>:PRObe"},
     .field = &SI::channel_probe,
     .answer = ANSWER_INTEGER,
     .take = TAKE_NUMBER,
     .fit = FitProbe},
    {.paths = {"CH<x>:BANdwidth"},
     .field = &SI::channel_bandwidth,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kBooleans},
    {.paths = {"SELect:CH<x>"},
     .field = &SI::channel_displayed,
     .answer = ANSWER_FLAG,
     .take = TAKE_SWITCH,
     .words = kBooleans},
    {.paths = {"TRIGger:MAIn:LEVel"},
     .field = &SI::trigger_level,
     .answer = ANSWER_NR3,
     .take = TAKE_NUMBER},
    {.paths = {"TRIGger:MAIn:EDGE:COUPling"},
     .field = &SI::trigger_coupling,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kTriggerCouplings},
    {.paths = {"TRIGger:MAIn:EDGE:SLOpe"},
     .field = &SI::trigger_falling,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kSlopes},
    {.paths = {"TRIGger:MAIn:EDGE:SOUrce"},
     .field = &SI::trigger_source,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kTriggerSources,
     .fit = FitTriggerSource},
    {.paths = {"TRIGger:MAIn:MODe"},
     .field = &SI::trigger_normal_mode,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kTriggerModes},
    {.paths = {"TRIGger:MAIn:TYPe"},
     .field = &SI::trigger_type,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kTriggerTypes},
    {.paths = {"LOCk"},
     .field = &SI::locked,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kLocks},
    {.paths = {"UNLock"}, .run = RunUnlock},
    {.paths = {"CURVe"}, .run = RunCurve},
    {.paths = {"REM"}, .take = TAKE_ANY},
    // The end of line of the replies, from the next reply on.
    {.paths = {"RS232:TRANsmit:TERMinator"},
     .field = &SI::eol,
     .answer = ANSWER_KEYWORD,
     .take = TAKE_KEYWORD,
     .words = kTerminators},
    // Line settings: accepted, the line stays as it is.
    {.paths = {"RS232:BAUd", "RS232:HARDFlagging", "RS232:SOFTFlagging", "RS232:PARity"},
     .take = TAKE_ANY},
};

std::string AnswerText(const SimInstrument* inst, const Command& c, int ci) {
    double v = ReadField(inst, c.field, ci);
    switch (c.answer) {
    case ANSWER_FLAG:
        return v != 0.0 ? "1" : "0";
    case ANSWER_INTEGER:
        return std::to_string(static_cast<int>(v));
    case ANSWER_NR3:
        return FormatNr3(v);
    case ANSWER_KEYWORD:
        return KeywordName(c.words, static_cast<int>(v), inst->verbose_on);
    case ANSWER_CHANNEL:
        return "CH" + std::to_string(static_cast<int>(v));
    default:
        return "";
    }
}

// Executes one command unit; returns false when it was not understood.
bool Execute(SimInstrument* inst, const Command& c, const Unit& u, LineContext* ctx) {
    if (c.run) return c.run(inst, u, ctx);
    const bool header_command =
        c.field == Field(&SI::header_on) || c.field == Field(&SI::verbose_on);
    if (!u.query && header_command && inst->options.fault == SIM_FAULT_KEEP_HEADERS) return true;
    int ci = u.channel > 0 ? u.channel - 1 : 0;
    if (u.query) {
        if (c.answer == ANSWER_NONE) return false;
        Respond(inst, u, ctx, AnswerText(inst, c, ci));
        return true;
    }
    double v = 0.0;
    switch (c.take) {
    case TAKE_ANY:
        return true;
    case TAKE_SWITCH: {
        bool on;
        if (!ParseSwitch(u.arg, c.words, &on)) return false;
        v = on ? 1.0 : 0.0;
        break;
    }
    case TAKE_KEYWORD: {
        int k = FindKeyword(u.arg, c.words);
        if (k < 0) return false;
        v = k;
        if (c.fit && !c.fit(inst, ci, u.text, &v)) return false;
        break;
    }
    case TAKE_NUMBER:
        if (!ParseNumber(u.arg, &v)) return false;
        if (c.fit && !c.fit(inst, ci, u.text, &v)) return false;
        break;
    case TAKE_CHANNEL:
        v = ParseChannel(inst, u.arg.data(), u.arg.size());
        if (v == 0.0) return false;
        break;
    default:
        return false;
    }
    WriteField(inst, c.field, ci, v);
    return true;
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

// Whether the nodes of a resolved header spell a command path; sets *channel for a CH<x> node.
bool MatchPath(const SimInstrument* inst, const char* path, const std::vector<std::string>& nodes,
               int* channel) {
    const char* p = path;
    size_t i = 0;
    int ch = 0;
    while (*p) {
        const char* end = std::strchr(p, ':');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (i >= nodes.size()) return false;
        const std::string& tok = nodes[i];
        if (len == 5 && std::strncmp(p, "CH<x>", 5) == 0) {
            ch = ParseChannel(inst, tok.data(), tok.size());
            if (ch == 0) return false;
        } else if (!MatchMnemonic(tok.data(), tok.size(), p, len)) {
            return false;
        }
        i++;
        p += len;
        if (*p == ':') p++;
    }
    if (i != nodes.size()) return false;
    *channel = ch;
    return true;
}

// Finds the command for a resolved header; sets the unit's path and, for CH<x> nodes, channel.
const Command* Lookup(const SimInstrument* inst, const std::vector<std::string>& nodes, Unit* u) {
    for (const Command& c : kCommands) {
        for (const char* path : c.paths) {
            if (path && MatchPath(inst, path, nodes, &u->channel)) {
                u->path = path;
                return &c;
            }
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
    Unit u = {nullptr, 0, query, arg, now, unit};
    const Command* command = Lookup(inst, nodes, &u);
    if (!command) {
        NoteError(inst, unit);
        NoteEvent(inst, 0x20, 113, "Undefined header; Command not found");
    } else if (!Execute(inst, *command, u, ctx)) {
        NoteError(inst, unit);
        NoteEvent(inst, 0x10, 222, "Data out of range or not understood");
    }
}

// The power-on state: the factory settings, headers on, verbose on, the replies ending as the
// RS-232 menu says, CH1's probe as the bench has it, no record, no events.
void PowerOn(SimInstrument* inst) {
    ResetSettings(inst);
    inst->header_on = true;
    inst->verbose_on = true;
    inst->eol = inst->options.eol;
    inst->have_record = false;
    inst->record_source = 0;
    inst->esr = 0;
    inst->events.clear();
    for (int c = 0; c < SIM_MAX_CHANNELS; c++)
        inst->channel_probe[c] = c == 0 ? inst->options.probe : 1;
}

const char* const kEolText[] = {"\n", "\r", "\r\n", "\n\r"};

} // namespace

const char* InstrumentEolText(const SimInstrument* inst) {
    return kEolText[inst->eol >= 0 && inst->eol <= 3 ? inst->eol : 0];
}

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
    PowerOn(inst);
    inst->records_sent = 0;
    inst->dead = false;
    inst->error_count = 0;
    inst->last_error.clear();
    inst->noise_rng.seed(options->seed);
    inst->power_cycled = false;
    inst->power_on_at = 0.0;
    unsigned found = options->as_found;
    if (found & SIM_AS_FOUND_HEADERS_OFF) inst->header_on = inst->verbose_on = false;
    if (found & SIM_AS_FOUND_CRLF) inst->eol = SIM_EOL_CRLF;
    if (found & SIM_AS_FOUND_TRIGGER) {
        inst->trigger_normal_mode = true;
        inst->trigger_source = 2;
    }
    if (found & SIM_AS_FOUND_CH1_OFF) inst->channel_displayed[0] = false;
    if (found & SIM_AS_FOUND_POSITION) inst->channel_position[0] = 2.0;
    if (found & SIM_AS_FOUND_SINGLE) {
        inst->single_sequence = true;
        inst->acquire_running = false;
    }
    if (found & SIM_AS_FOUND_WINDOW) {
        inst->horizontal_view = VIEW_WINDOW;
        inst->delay_scale = 50e-6;
    }
    if (found & SIM_AS_FOUND_BANDWIDTH) inst->channel_bandwidth[0] = true;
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
        const double hz = o.second_tone_hz;
        if (o.second_amplitude_v > 0.0 &&
            (!trigger_path || TriggerPasses(inst->trigger_coupling, hz))) {
            double cycles = hz * t;
            cycles -= std::floor(cycles);
            v += o.second_amplitude_v * std::sin(kTwoPi * cycles);
        }
    }
    if (!trigger_path || TriggerPasses(inst->trigger_coupling, 0.0)) v += o.offset_v;
    return v;
}

void InstrumentLine(SimInstrument* inst, const char* line, size_t len, double now,
                    SimReply* reply) {
    reply->bytes.clear();
    reply->delay_ms = 0;
    if (inst->power_on_at > 0.0) {
        if (now < inst->power_on_at) return; // switched off: nothing is heard
        inst->power_on_at = 0.0;
        PowerOn(inst);
    }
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
    if (ctx.terminate) reply->bytes += InstrumentEolText(inst);
    reply->delay_ms = ctx.delay_ms;
}
