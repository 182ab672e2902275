// The server's sessions and its command table.
#include "remote/session.h"

#include <cmath>
#include <string_view>

#include "screen/setting_change.h"
#include "state/choices.h"
#include "state/document_types.h"
#include "state/ref_units.h"
#include "state/settings.h"

namespace {

// The commands that are not settings.
enum : int {
    CMD_IDN,
    CMD_CLS,
    CMD_OPC,
    CMD_WAI,
    CMD_RST,
    CMD_ERROR,
    CMD_ERROR_COUNT,
    CMD_VERSION,
    CMD_CONTINUOUS,
    CMD_RECORDS,
    CMD_AVERAGE_CLEAR,
    CMD_MEASUREMENT,
    CMD_TRACE,
    CMD_FREQUENCIES,
    CMD_FORMAT,
    CMD_MARKER_X,
    CMD_MARKER_Y,
    CMD_MARKER_MAX,
    CMD_STORE, // + the document type
    // Lies directly behind the block of store ids, one for each document type. Another id must not
    // fall inside that block, because RunCommand's default branch takes the whole range as stores.
    CMD_STORE_LAST = CMD_STORE + DOCUMENT_TYPE_COUNT,
};

// Which forms a header has.
enum : uint8_t { FORM_SET = 1, FORM_QUERY = 2, FORM_BOTH = 3 };

// One row of the command table. RunUnit checks forms and max_suffix before it calls RunCommand,
// which can therefore rely on both.
struct Command {
    const char* pattern;
    int id;
    uint8_t forms;
    int max_suffix; // for a pattern with '#'
};

// A pattern without '#' has max_suffix 1 because ScpiHeaderMatches reports 1 when no number is
// given; a 0 here would refuse the command every time.
const Command commands[] = {
    {"*IDN", CMD_IDN, FORM_QUERY, 1},
    {"*CLS", CMD_CLS, FORM_SET, 1},
    {"*OPC", CMD_OPC, FORM_BOTH, 1},
    {"*WAI", CMD_WAI, FORM_SET, 1},
    {"*RST", CMD_RST, FORM_SET, 1},
    {"SYSTem:ERRor[:NEXT]", CMD_ERROR, FORM_QUERY, 1},
    {"SYSTem:ERRor:COUNt", CMD_ERROR_COUNT, FORM_QUERY, 1},
    {"SYSTem:VERSion", CMD_VERSION, FORM_QUERY, 1},
    {"INITiate:CONTinuous", CMD_CONTINUOUS, FORM_BOTH, 1},
    {"INITiate:RECords", CMD_RECORDS, FORM_SET, 1},
    {"[SENSe:]AVERage:CLEar", CMD_AVERAGE_CLEAR, FORM_SET, 1},
    {"FETCh:MEASurement", CMD_MEASUREMENT, FORM_QUERY, 1},
    {"TRACe[:DATA]", CMD_TRACE, FORM_QUERY, 1},
    {"TRACe:FREQuency", CMD_FREQUENCIES, FORM_QUERY, 1},
    {"FORMat[:DATA]", CMD_FORMAT, FORM_BOTH, 1},
    {"CALCulate:MARKer#:X", CMD_MARKER_X, FORM_QUERY, 2},
    {"CALCulate:MARKer#:Y", CMD_MARKER_Y, FORM_QUERY, 2},
    {"CALCulate:MARKer#:MAXimum[:PEAK]", CMD_MARKER_MAX, FORM_SET, 2},
    {"MMEMory:STORe:HPGL:LANDscape", int{CMD_STORE} + DOC_HPGL_LANDSCAPE, FORM_SET, 1},
    {"MMEMory:STORe:HPGL:PORTrait", int{CMD_STORE} + DOC_HPGL_PORTRAIT, FORM_SET, 1},
    {"MMEMory:STORe:PCX:TRACe", int{CMD_STORE} + DOC_PCX_TRACE, FORM_SET, 1},
    {"MMEMory:STORe:PCX:HEADer", int{CMD_STORE} + DOC_PCX_HEAD_TRACE, FORM_SET, 1},
    {"MMEMory:STORe:PCX:SCReen", int{CMD_STORE} + DOC_PCX_FULL, FORM_SET, 1},
    {"MMEMory:STORe:CSV", int{CMD_STORE} + DOC_CSV_DATA, FORM_SET, 1},
    {"MMEMory:STORe:PNG", int{CMD_STORE} + DOC_PNG_SCREEN, FORM_SET, 1},
    {"MMEMory:STORe:LAST", CMD_STORE_LAST, FORM_QUERY, 1},
};

// How a setting's value is written.
enum : uint8_t {
    VALUE_INTEGER, // a number within the setting's range, with the unit's suffix allowed
    VALUE_SWITCH,  // ON|OFF|1|0
    VALUE_CHOICE,  // one of the names, in the setting's order
    VALUE_SPAN,    // a frequency in Hz (or with a suffix) that is one of the model's spans
    VALUE_VOLTS,   // a 0 dB reference level in volts peak to peak, one of the table's
    VALUE_UNIT,    // a unit name, its ref_unit code in the unit table's order
};

// The server's words for the values of the settings table's fields, in the fields' value order.
const char* const scpi_window_names[WINDOW_COUNT] = {
    "BARTlett", "BLACkman", "EXPonent", "GAUSsian", "HAMMing", "HANNing", "PAPoulis", "RECTangle"};
// The position is the setting's value, and the capitals are what a query answers. A name in the
// wrong place would silently select another type.
const char* const scpi_average_names[AVERAGE_TYPE_COUNT] = {"NONE", "POWer", "COMPlex", "BOTH"};
const char* const scpi_coupling_names[COUPLING_COUNT] = {"DC", "HFReject", "LFReject",
                                                         "NOISereject"};
// Indexed by the setting's value: 0 is FREE, 1 is PEAKs.
const char* const scpi_cursor_names[] = {"FREE", "PEAKs"};
const char* const scpi_order_names[] = {"MAGNitude", "FREQuency"};
// In the order of ref_unit_codes.
const char* const scpi_unit_names[REF_UNIT_COUNT] = {"VPP",   "VEFF",  "DBUV",   "DBM4",  "DBM8",
                                                     "DBM50", "DBM75", "DBM300", "DBM600"};

// One setting reachable by a header. kind decides how SettingText writes the value and
// SettingParam reads it; names and name_count are used for VALUE_CHOICE and VALUE_UNIT and are
// empty for the other kinds.
struct RemoteSetting {
    const char* pattern;
    int setting;
    uint8_t kind;
    const char* const* names;
    int name_count;
    const char* suffix; // the unit an integer may carry ("DB"), nullptr for none
};

// Searched after the commands. RunUnit checks no numeric suffix for a setting, which holds as long
// as no pattern here has a '#'.
const RemoteSetting remote_settings[] = {
    {"[SENSe:]FREQuency:SPAN", SETTING_SPAN, VALUE_SPAN, nullptr, 0, nullptr},
    {"DISPlay:Y:RLEVel", SETTING_REF_LEVEL, VALUE_VOLTS, nullptr, 0, nullptr},
    {"DISPlay:Y:PDIVision", SETTING_RESOLUTION, VALUE_INTEGER, nullptr, 0, "DB"},
    {"DISPlay:Y:FLOor", SETTING_FLOOR, VALUE_INTEGER, nullptr, 0, "DB"},
    {"DISPlay:Y:RLEVel:UNIT", SETTING_REF_UNIT, VALUE_UNIT, scpi_unit_names, REF_UNIT_COUNT,
     nullptr},
    {"[SENSe:]WINDow[:TYPE]", SETTING_WINDOW, VALUE_CHOICE, scpi_window_names, WINDOW_COUNT,
     nullptr},
    {"[SENSe:]AVERage:TYPE", SETTING_AVERAGE_TYPE, VALUE_CHOICE, scpi_average_names,
     AVERAGE_TYPE_COUNT, nullptr},
    {"[SENSe:]AVERage:COUNt:AUTO", SETTING_AVERAGE_AUTO, VALUE_SWITCH, nullptr, 0, nullptr},
    {"[SENSe:]AVERage:COUNt", SETTING_AVERAGE_COUNT, VALUE_INTEGER, nullptr, 0, nullptr},
    {"CALCulate:THD[:STATe]", SETTING_THD, VALUE_SWITCH, nullptr, 0, nullptr},
    {"CALCulate:MARKer:MODE", SETTING_CURSOR_ON_PEAKS, VALUE_CHOICE, scpi_cursor_names, 2, nullptr},
    {"TRIGger:LEVel", SETTING_TRIGGER_LEVEL, VALUE_INTEGER, nullptr, 0, "PCT"},
    {"TRIGger:COUPling", SETTING_TRIGGER_COUPLING, VALUE_CHOICE, scpi_coupling_names,
     COUPLING_COUNT, nullptr},
    {"CALCulate:PEAKs[:STATe]", SETTING_PEAKS, VALUE_SWITCH, nullptr, 0, nullptr},
    {"CALCulate:PEAKs:ORDer", SETTING_PEAKS_BY_FREQUENCY, VALUE_CHOICE, scpi_order_names, 2,
     nullptr},
    {"TRACe:MAXHold[:STATe]", SETTING_MAX_HOLD, VALUE_SWITCH, nullptr, 0, nullptr},
    {"TRACe:MINHold[:STATe]", SETTING_MIN_HOLD, VALUE_SWITCH, nullptr, 0, nullptr},
    {"TRACe:REFerence[:STATe]", SETTING_REFERENCE_SHOWN, VALUE_SWITCH, nullptr, 0, nullptr},
};

// The position goes straight to the trace action as the trace's number, so the order here is part
// of that call.
const char* const trace_names[] = {"LIVE", "MAXHold", "MINHold", "REFerence"};

// Two values are the same choice of a table when they differ by less than 0.1 %.
bool SameValue(double a, double b) {
    // The tolerance is relative to b, the table's value: for 1000, an input of 1000.5 is within 1
    // and matches. It lets a rounded number still find its entry.
    return std::fabs(a - b) <= 1e-3 * std::fabs(b);
}

// What a unit did: done, or it waits for records (the session stops before it).
enum : int { UNIT_DONE = 0, UNIT_WAITS = 1 };

// What one unit needs while it runs. It only borrows the session, the actions and the unit, and
// lives no longer than the RunUnit call that fills it.
struct Run {
    RemoteSession* s;
    const RemoteActions* a;
    const ScpiUnit* u;
    int suffix;
};

void Fail(Run& r, int code, std::string_view info = {}) {
    ScpiPushError(&r.s->errors, code, info);
}

// Answers of one message are collected in a single line: two queries answering 1 and 0 give "1;0".
// RemoteRun adds the line end.
void Reply(Run& r, const std::string& text) {
    if (!r.s->response.empty()) r.s->response += ';';
    r.s->response += text;
}

void ReplyValues(Run& r, const float* values, int count) {
    Reply(r, r.s->binary ? ScpiFloatBlock(values, count) : ScpiAsciiList(values, count));
}

// The number of a parameter, with an optional suffix among the allowed ones and their factors.
struct Suffix {
    const char* name;
    double factor;
};

// A number without a suffix is taken in the base unit, and "20 kHz" becomes 20 times 1e3. The
// suffix arrives in upper case and is compared exactly, so the names in the table must be upper
// case. With a count of 0 any suffix is refused.
int NumberParam(std::string_view text, const Suffix* allowed, int count, double* value) {
    std::string suffix;
    int rc = ScpiParseNumber(text, value, &suffix);
    if (rc != 0) return rc;
    if (suffix.empty()) return 0;
    for (int i = 0; i < count; i++)
        if (suffix == allowed[i].name) {
            *value *= allowed[i].factor;
            return 0;
        }
    return SCPI_INVALID_SUFFIX;
}

// Upper-casing makes "mHz" and "MHz" the same, so each table decides what the M means: a million
// here, a thousandth for volts.
const Suffix HERTZ[] = {{"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}};
const Suffix VOLTS[] = {{"V", 1.0}, {"MV", 1e-3}};

// The text of a setting's value for a query.
std::string SettingText(const RemoteSetting& rs, const RemoteActions* a) {
    const int v = a->setting(rs.setting);
    switch (rs.kind) {
    case VALUE_SWITCH:
        return v ? "1" : "0";
    case VALUE_CHOICE: {
        // The short form, as queries answer.
        std::string name = rs.names[v >= 0 && v < rs.name_count ? v : 0];
        // Dropping the lower-case letters turns "NOISereject" into "NOIS", which
        // ScpiMnemonicMatches accepts again as the short form.
        std::string short_form;
        for (char c : name)
            if (!(c >= 'a' && c <= 'z')) short_form += c;
        return short_form;
    }
    case VALUE_UNIT: {
        // The setting holds a unit code, not a position, so it is looked up first; a code without
        // a position is shown as the first name.
        int position = RefUnitPosition(static_cast<int16_t>(v));
        return rs.names[position < 0 ? 0 : position];
    }
    case VALUE_SPAN:
        return ScpiNumber(a->span_hz(v));
    case VALUE_VOLTS:
        return ScpiNumber(TableEntry(ref_level_table, static_cast<unsigned>(v)).volts_pp);
    default:
        return std::to_string(v);
    }
}

// The value a setting's parameter names; 0 or an error code.
int SettingParam(const RemoteSetting& rs, const RemoteActions* a, std::string_view text,
                 int* value) {
    switch (rs.kind) {
    case VALUE_SWITCH: {
        bool on;
        int rc = ScpiParseBool(text, &on);
        *value = on ? 1 : 0;
        return rc;
    }
    case VALUE_CHOICE:
    case VALUE_UNIT: {
        int i = ScpiFindChoice(text, rs.names, rs.name_count);
        // The names are the only accepted form: a bare position such as "2" is refused.
        if (i < 0) return SCPI_ILLEGAL_PARAMETER_VALUE;
        *value = rs.kind == VALUE_UNIT ? ref_unit_codes[i] : i;
        // A unit's position is turned back into its code, the reverse of what SettingText does.
        return 0;
    }
    case VALUE_SPAN: {
        double hz;
        int rc = NumberParam(text, HERTZ, 3, &hz);
        if (rc != 0) return rc;
        for (int i = 0; i < a->span_count(); i++)
            if (SameValue(hz, a->span_hz(i))) {
                *value = i;
                return 0;
            }
        // The text was a good number but no span of this model matches it; it is not moved to the
        // nearest one.
        return SCPI_DATA_OUT_OF_RANGE;
    }
    case VALUE_VOLTS: {
        double volts;
        int rc = NumberParam(text, VOLTS, 2, &volts);
        if (rc != 0) return rc;
        for (int i = 0; i < REF_LEVEL_COUNT; i++)
            if (SameValue(volts, ref_level_table[i].volts_pp)) {
                *value = i;
                return 0;
            }
        return SCPI_DATA_OUT_OF_RANGE;
    }
    default: {
        // A list of one suffix with factor 1, so "10DB" and "10" mean the same. Without a unit the
        // count passed below is 0 and the empty name is not looked at.
        const Suffix unit[] = {{rs.suffix ? rs.suffix : "", 1.0}};
        double v;
        int rc = NumberParam(text, unit, rs.suffix ? 1 : 0, &v);
        if (rc != 0) return rc;
        const SettingRange range = SettingLimits(rs.setting);
        // Rounds before the range check, so 99.6 is judged as 100. The check is made in double, so
        // a number such as 1E30 is refused before the cast to int, which could not hold it.
        const double rounded = std::round(v);
        if (rounded < range.lo || rounded > range.hi) return SCPI_DATA_OUT_OF_RANGE;
        *value = static_cast<int>(rounded);
        return 0;
    }
    }
}

// A query takes no parameter, a set takes exactly one. The value is handed to the change action
// only once it has parsed, and that action's own code becomes the result.
int RunSetting(Run& r, const RemoteSetting& rs) {
    if (r.u->query) {
        if (r.u->param_count > 0) return SCPI_PARAMETER_NOT_ALLOWED;
        Reply(r, SettingText(rs, r.a));
        return 0;
    }
    if (r.u->param_count == 0) return SCPI_MISSING_PARAMETER;
    if (r.u->param_count > 1) return SCPI_PARAMETER_NOT_ALLOWED;
    int value = 0;
    int rc = SettingParam(rs, r.a, r.u->params[0], &value);
    if (rc != 0) return rc;
    return r.a->change(rs.setting, value);
}

// True while a wait for records is not over.
bool StillWaiting(RemoteSession* s, const RemoteActions* a) {
    // The signed difference keeps the comparison right when the 32-bit record count wraps. With
    // 4294967290 records and 10 more wanted the target is 4; the difference is -10, so the wait
    // goes on until the count has wrapped and reached 4.
    return s->awaiting && static_cast<int32_t>(a->records() - s->record_target) < 0;
}

// Returns 0, an error code for RunUnit to queue, or UNIT_WAITS. An action's code is passed on
// unchanged, so an action must not return 1, which would be read as a wait.
int RunCommand(Run& r, int id) {
    RemoteSession* s = r.s;
    const RemoteActions* a = r.a;
    const ScpiUnit& u = *r.u;
    // Only these take parameters.
    const bool takes_params = id == CMD_CONTINUOUS || id == CMD_RECORDS || id == CMD_FORMAT ||
                              (id == CMD_TRACE && u.query);
    if (!takes_params && u.param_count > 0) return SCPI_PARAMETER_NOT_ALLOWED;
    // Of the commands that take parameters, only the trace query takes one in its query form:
    // "FORM? REAL" is refused.
    if (u.query && id != CMD_TRACE && u.param_count > 0) return SCPI_PARAMETER_NOT_ALLOWED;
    switch (id) {
    case CMD_IDN:
        Reply(r, a->identity());
        return 0;
    case CMD_CLS:
        ScpiClearErrors(&s->errors);
        return 0;
    case CMD_OPC:
    case CMD_WAI:
        // *OPC alone would set a status bit this server does not keep; it waits for nothing.
        if (id == CMD_OPC && !u.query) return 0;
        // The target was set by an earlier INITiate:RECords. This branch is entered again each
        // time RemoteRun repeats the unit, until the records are there or cannot come.
        if (s->awaiting) {
            // Without a link or while stopped the count may never reach the target, so the wait is
            // dropped and reported as an error. The client then gets no "1" for *OPC?, and the
            // units behind it go on.
            if (a->link_lost()) {
                s->awaiting = false;
                return SCPI_HARDWARE_ERROR;
            }
            if (!a->running()) {
                s->awaiting = false;
                return SCPI_SETTINGS_CONFLICT;
            }
            if (StillWaiting(s, a)) return UNIT_WAITS;
            s->awaiting = false;
        }
        if (u.query) Reply(r, "1");
        return 0;
    case CMD_RST:
        // Restores the ASCII format and drops a pending wait. The error queue is left alone; *CLS
        // is what empties it.
        s->binary = false;
        s->awaiting = false;
        a->reset();
        return 0;
    case CMD_ERROR:
        // Reading removes the entry, so a client repeats the query until it gets code 0.
        Reply(r, ScpiPopError(&s->errors));
        return 0;
    case CMD_ERROR_COUNT:
        Reply(r, std::to_string(s->errors.count));
        return 0;
    case CMD_VERSION:
        Reply(r, "1999.0");
        return 0;
    case CMD_CONTINUOUS: {
        if (u.query) {
            Reply(r, a->running() ? "1" : "0");
            return 0;
        }
        if (u.param_count != 1)
            return u.param_count ? SCPI_PARAMETER_NOT_ALLOWED : SCPI_MISSING_PARAMETER;
        bool on;
        int rc = ScpiParseBool(u.params[0], &on);
        if (rc == 0) a->set_running(on);
        return rc;
    }
    case CMD_RECORDS: {
        if (u.param_count != 1)
            return u.param_count ? SCPI_PARAMETER_NOT_ALLOWED : SCPI_MISSING_PARAMETER;
        double n;
        std::string suffix;
        int rc = ScpiParseNumber(u.params[0], &n, &suffix);
        if (rc != 0) return rc;
        if (!suffix.empty()) return SCPI_INVALID_SUFFIX;
        // 2.5, 0 and anything above the limit are refused, which also keeps the cast to uint32_t
        // below within range.
        if (n != std::floor(n) || n < 1 || n > REMOTE_MAX_RECORDS) return SCPI_DATA_OUT_OF_RANGE;
        if (a->link_lost()) return SCPI_HARDWARE_ERROR;
        // Stopped, no record would ever come.
        if (!a->running()) return SCPI_SETTINGS_CONFLICT;
        // Only notes the target and returns at once; it is a later *WAI or *OPC? that holds the
        // message back. A second INITiate:RECords replaces the target.
        s->awaiting = true;
        s->record_target = a->records() + static_cast<uint32_t>(n);
        return 0;
    }
    case CMD_AVERAGE_CLEAR:
        a->clear_average();
        return 0;
    case CMD_MEASUREMENT:
        Reply(r, a->report());
        return 0;
    case CMD_TRACE: {
        // Without a parameter the live trace is sent.
        int which = REMOTE_TRACE_LIVE;
        if (u.param_count > 1) return SCPI_PARAMETER_NOT_ALLOWED;
        if (u.param_count == 1) {
            which = ScpiFindChoice(u.params[0], trace_names, 4);
            if (which < 0) return SCPI_ILLEGAL_PARAMETER_VALUE;
        }
        float db[REMOTE_TRACE_POINTS];
        int rc = a->trace(which, db);
        // The array is filled by the action, so it is sent only when that succeeded; otherwise the
        // code alone goes back.
        if (rc == 0) ReplyValues(r, db, REMOTE_TRACE_POINTS);
        return rc;
    }
    case CMD_FREQUENCIES: {
        float hz[REMOTE_TRACE_POINTS];
        a->frequencies(hz);
        ReplyValues(r, hz, REMOTE_TRACE_POINTS);
        return 0;
    }
    case CMD_FORMAT: {
        if (u.query) {
            Reply(r, s->binary ? "REAL,32" : "ASC,8");
            return 0;
        }
        if (u.param_count == 0) return SCPI_MISSING_PARAMETER;
        const char* const names[] = {"ASCii", "REAL"};
        int f = ScpiFindChoice(u.params[0], names, 2);
        if (f < 0) return SCPI_ILLEGAL_PARAMETER_VALUE;
        if (u.param_count > 2) return SCPI_PARAMETER_NOT_ALLOWED;
        // REAL takes 32 bits only; ASCii takes its digit count and ignores it.
        if (f == 1 && u.param_count == 2) {
            double bits;
            std::string suffix;
            int rc = ScpiParseNumber(u.params[1], &bits, &suffix);
            if (rc != 0) return rc;
            if (bits != 32 || !suffix.empty()) return SCPI_ILLEGAL_PARAMETER_VALUE;
        }
        // Set after every check, so a refused FORMat leaves the former format in force. It applies
        // to the trace and frequency lists; single numbers stay text.
        s->binary = f == 1;
        return 0;
    }
    case CMD_MARKER_X:
    case CMD_MARKER_Y: {
        double hz, db;
        // One call gives both coordinates, and the id picks which is answered. The suffix is 1 or
        // 2 by now, 1 when the header had no number.
        int rc = a->marker(r.suffix, &hz, &db);
        if (rc == 0) Reply(r, ScpiNumber(id == CMD_MARKER_X ? hz : db));
        return rc;
    }
    case CMD_MARKER_MAX:
        return a->marker_max(r.suffix);
    case CMD_STORE_LAST:
        Reply(r, ScpiQuoted(s->last_stored));
        return 0;
    default:
        // The distance from CMD_STORE is the document type.
        if (id >= CMD_STORE && id < CMD_STORE + DOCUMENT_TYPE_COUNT) {
            std::string name;
            int rc = a->store(id - CMD_STORE, &name);
            // A failed store keeps the earlier name, so MMEMory:STORe:LAST? names the last one
            // that worked.
            if (rc == 0) s->last_stored = name;
            return rc;
        }
        return SCPI_UNDEFINED_HEADER;
    }
}

// Finds the header in the command table or the settings. The header comes without its ':'.
// Returns true with *command or *setting set (the other -1).
bool Lookup(std::string_view header, int* command, int* setting, int* suffix) {
    *command = *setting = -1;
    // The first match wins, and commands come before settings, so a pattern added to both tables
    // would be reached only as a command.
    for (int i = 0; i < int(sizeof commands / sizeof commands[0]); i++)
        if (ScpiHeaderMatches(commands[i].pattern, header, suffix)) {
            *command = i;
            return true;
        }
    for (int i = 0; i < int(sizeof remote_settings / sizeof remote_settings[0]); i++)
        if (ScpiHeaderMatches(remote_settings[i].pattern, header, suffix)) {
            *setting = i;
            return true;
        }
    return false;
}

// Resolves the header against the path, checks its form and suffix, runs it and queues any error.
// The header must not be empty, as its first character is read at once; RemoteRun stops before
// such a unit. The result is UNIT_DONE even after an error, so the rest of the message still runs.
int RunUnit(RemoteSession* s, const RemoteActions* a, const ScpiUnit& u) {
    std::string_view header = u.header;
    int command, setting, suffix = 1;
    std::string resolved;
    bool found;
    // A common command neither uses nor changes the path, so "*WAI" between two units does not
    // disturb the second.
    if (header[0] == '*') {
        found = Lookup(header, &command, &setting, &suffix);
    } else if (header[0] == ':') {
        resolved = header.substr(1);
        found = Lookup(resolved, &command, &setting, &suffix);
    } else {
        // Relative to the path the previous header left; failing that, from the root.
        resolved = s->path.empty() ? std::string(header) : s->path + ":" + std::string(header);
        found = Lookup(resolved, &command, &setting, &suffix);
        // After "DISP:Y:RLEV 1" the path is "DISP:Y", so "FLO 80" is found as "DISP:Y:FLO".
        // "TRIG:LEV 10" is not found below that path and is tried again as written.
        if (!found && !s->path.empty()) {
            resolved = header;
            found = Lookup(resolved, &command, &setting, &suffix);
        }
    }
    if (!found) {
        ScpiPushError(&s->errors, SCPI_UNDEFINED_HEADER, header);
        return UNIT_DONE;
    }
    // The path is all but the last node of the resolved header; a header of one node clears it. It
    // moves as soon as the header is known, even if the form or suffix is refused below, while an
    // undefined header leaves it as it was.
    if (header[0] != '*') {
        size_t last = resolved.rfind(':');
        s->path = last == std::string::npos ? std::string() : resolved.substr(0, last);
    }
    Run r{s, a, &u, suffix};
    int rc;
    if (command >= 0) {
        const Command& c = commands[command];
        // A known header in a form it lacks, such as "*IDN" without '?', is reported like an
        // unknown one.
        if (!(c.forms & (u.query ? FORM_QUERY : FORM_SET))) {
            ScpiPushError(&s->errors, SCPI_UNDEFINED_HEADER, header);
            return UNIT_DONE;
        }
        // Catches "MARK0" and "MARK3" as well as the -2 that stands for a number of more than four
        // digits.
        if (suffix < 1 || suffix > c.max_suffix) {
            ScpiPushError(&s->errors, SCPI_HEADER_SUFFIX_OUT_OF_RANGE, header);
            return UNIT_DONE;
        }
        rc = RunCommand(r, c.id);
    } else {
        rc = RunSetting(r, remote_settings[setting]);
    }
    // Tested before the error check, since UNIT_WAITS is not 0 either and would be queued as an
    // error.
    if (rc == UNIT_WAITS) return UNIT_WAITS;
    if (rc != 0) Fail(r, rc, header);
    return UNIT_DONE;
}

} // namespace

void RemoteSessionReset(RemoteSession* s, uint32_t client) {
    *s = RemoteSession{};
    // Set after the assignment, which clears every field, including this one.
    s->client = client;
}

// Counts the bytes of complete lines not yet started. RemoteRun lowers the count as it takes
// lines, so input is wanted again once it has caught up.
bool RemoteWantsInput(const RemoteSession* s) {
    return s->queued < REMOTE_QUEUE_LIMIT;
}

// Bytes may come in pieces of any size: an unfinished line waits in partial, and a complete one
// goes to lines. Nothing runs here; RemoteRun does that.
void RemoteFeed(RemoteSession* s, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const char c = bytes[i];
        if (c == '\n') {
            if (!s->skipping) {
                if (!s->partial.empty() && s->partial.back() == '\r') s->partial.pop_back();
                s->queued += s->partial.size();
                s->lines.push_back(std::move(s->partial));
            }
            // After the move the string's content is unspecified, so it is cleared before the next
            // line is built in it.
            s->partial.clear();
            s->skipping = false;
            continue;
        }
        if (s->skipping) continue;
        // A line of exactly the limit still passes; the next byte drops it. One error is queued,
        // and skipping swallows the rest up to the line feed, so the tail is not run as a command
        // of its own.
        if (s->partial.size() >= REMOTE_LINE_LIMIT) {
            ScpiPushError(&s->errors, SCPI_INPUT_BUFFER_OVERRUN, "line over 64 KB");
            s->partial.clear();
            // clear keeps the memory, so this asks for the long line's buffer to be given back.
            s->partial.shrink_to_fit();
            s->skipping = true;
            continue;
        }
        s->partial += c;
    }
}

// A last line without a line feed still counts as a message; one being skipped is dropped.
void RemoteEndInput(RemoteSession* s) {
    if (!s->skipping && !s->partial.empty()) {
        s->queued += s->partial.size();
        s->lines.push_back(std::move(s->partial));
    }
    s->partial.clear();
    s->skipping = false;
}

// Runs messages until no lines are left or a unit has to wait. A waiting message stays in the
// session with its position, path and answers so far, and the next call takes it up at that unit.
void RemoteRun(RemoteSession* s, const RemoteActions* a, std::string* out) {
    for (;;) {
        if (!s->in_message) {
            if (s->lines.empty()) return;
            s->message = std::move(s->lines.front());
            s->lines.pop_front();
            // The message has left the queue, so its bytes no longer hold back new input, even if
            // it now waits.
            s->queued -= s->message.size();
            s->position = 0;
            s->response.clear();
            s->path.clear();
            s->in_message = true;
        }
        while (s->position < s->message.size()) {
            const size_t start = s->position;
            ScpiUnit u;
            int rc = ScpiNextUnit(s->message, &s->position, &u);
            if (rc != 0) {
                // The rest of the message is dropped, but the answers of the units before the
                // error are still sent below.
                ScpiPushError(&s->errors, rc, u.header);
                break;
            }
            // Only blanks or semicolons were left, as after "*CLS;".
            if (u.header.empty()) break;
            if (RunUnit(s, a, u) == UNIT_WAITS) {
                // Goes back to the start of the waiting unit, since ScpiNextUnit has already moved
                // past it; without this the next call would skip the wait.
                s->position = start;
                return;
            }
        }
        // One line for each message that answered something; a message of sets alone sends
        // nothing.
        if (!s->response.empty()) *out += s->response + "\n";
        s->response.clear();
        s->in_message = false;
    }
}

// A session held by a wait is not idle, as its message is unfinished. A partly received line does
// not count.
bool RemoteIdle(const RemoteSession* s) {
    return !s->in_message && s->lines.empty();
}
