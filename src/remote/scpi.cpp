// The SCPI language: errors, units, headers, parameters and response formats.
#include "remote/scpi.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns SCPI program text into units and values, keeps a client's error queue, and writes response
// text. A caller walks a message with ScpiNextUnit, which cuts out one unit as views into the
// text, so the text must outlive the unit. ScpiHeaderMatches then compares the unit's header with
// a pattern by splitting both into nodes, and the parameter functions turn the unit's parameters
// into values. A failed parse comes back as a negative code and is not queued here; the caller
// hands it to ScpiPushError. The queue, the position and the unit all belong to the caller.
struct ErrorText {
    int code;
    const char* text;
};

// ScpiErrorText searches this by code, so a code added to the enum needs a row here too, or
// clients read the bare "Error".
const ErrorText error_texts[] = {
    {0, "No error"},
    {SCPI_COMMAND_ERROR, "Command error"},
    {SCPI_INVALID_CHARACTER, "Invalid character"},
    {SCPI_SYNTAX_ERROR, "Syntax error"},
    {SCPI_DATA_TYPE_ERROR, "Data type error"},
    {SCPI_PARAMETER_NOT_ALLOWED, "Parameter not allowed"},
    {SCPI_MISSING_PARAMETER, "Missing parameter"},
    {SCPI_HEADER_SEPARATOR_ERROR, "Header separator error"},
    {SCPI_PROGRAM_MNEMONIC_TOO_LONG, "Program mnemonic too long"},
    {SCPI_UNDEFINED_HEADER, "Undefined header"},
    {SCPI_HEADER_SUFFIX_OUT_OF_RANGE, "Header suffix out of range"},
    {SCPI_NUMERIC_DATA_ERROR, "Numeric data error"},
    {SCPI_INVALID_SUFFIX, "Invalid suffix"},
    {SCPI_INVALID_CHARACTER_DATA, "Invalid character data"},
    {SCPI_EXECUTION_ERROR, "Execution error"},
    {SCPI_SETTINGS_CONFLICT, "Settings conflict"},
    {SCPI_DATA_OUT_OF_RANGE, "Data out of range"},
    {SCPI_ILLEGAL_PARAMETER_VALUE, "Illegal parameter value"},
    {SCPI_DATA_STALE, "Data corrupt or stale"},
    {SCPI_HARDWARE_ERROR, "Hardware error"},
    {SCPI_MASS_STORAGE_ERROR, "Mass storage error"},
    {SCPI_QUEUE_OVERFLOW, "Queue overflow"},
    {SCPI_INPUT_BUFFER_OVERRUN, "Input buffer overrun"},
};

// The standard's longest mnemonic is 12 characters.
constexpr size_t MNEMONIC_MAX = 12;

// A line feed or carriage return is not a space here: IsInvalid refuses both.
bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// ':' and '*' are let through so that one scan takes the whole header; ScpiNextUnit checks
// afterwards where they stand. '?' is left out, which is what ends the header of a query.
bool IsHeaderChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '*';
}

// A character no part of a message may hold: control characters other than the tab, and
// anything outside ASCII.
bool IsInvalid(char c) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control
    // character; unsigned, it falls under the second test.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u >= 0x7F;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits a header node into its letters and its numeric suffix (-1 for none, -2 for one that is
// not a number the server could count).
void SplitSuffix(std::string_view node, std::string_view* letters, int* suffix) {
    // Walks back over the digits at the end: "MARK2" gives "MARK" and 2, "MARK" gives -1.
    size_t end = node.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(node[end - 1])))
        end--;
    *letters = node.substr(0, end);
    *suffix = -1;
    if (end == node.size()) return;
    std::string_view digits = node.substr(end);
    // Refusing five digits or more before the conversion keeps atoi from overflowing. The -2
    // travels on as the suffix, so a caller's range check has to reject it.
    if (digits.size() > 4) {
        *suffix = -2;
        return;
    }
    *suffix = std::atoi(std::string(digits).c_str());
}

// The mnemonic is a view into the pattern string, which must stay alive while the nodes are used.
struct PatternNode {
    std::string_view mnemonic; // without its '#'
    bool optional;
    bool takes_suffix;
};
// Sizes both arrays in ScpiHeaderMatches. PatternNodes and HeaderNodes return -1 before they would
// write a ninth entry.
constexpr int MAX_NODES = 8;

// The pattern's nodes; -1 when it has more than MAX_NODES.
int PatternNodes(std::string_view pattern, PatternNode* out) {
    int n = 0;
    size_t i = 0;
    while (i < pattern.size()) {
        // Colons are just skipped, so it makes no difference whether one stands inside or outside
        // a bracket. "[SENSe:]FREQuency:SPAN" gives an optional SENSe, then FREQuency and SPAN.
        if (pattern[i] == ':') {
            i++;
            continue;
        }
        if (n == MAX_NODES) return -1;
        PatternNode node{};
        size_t end;
        if (pattern[i] == '[') {
            node.optional = true;
            end = pattern.find(']', i);
            if (end == std::string_view::npos) end = pattern.size();
            std::string_view inner = pattern.substr(i + 1, end - i - 1);
            // The colon may stand at either end within the brackets, as in "[SENSe:]" and
            // "[:NEXT]".
            while (!inner.empty() && inner.front() == ':')
                inner.remove_prefix(1);
            while (!inner.empty() && inner.back() == ':')
                inner.remove_suffix(1);
            node.mnemonic = inner;
            i = end + 1;
        } else {
            // '[' ends a node as well, since "ERRor[:NEXT]" has no colon before the bracket.
            end = pattern.find_first_of(":[", i);
            if (end == std::string_view::npos) end = pattern.size();
            node.mnemonic = pattern.substr(i, end - i);
            i = end;
        }
        // Done after both branches, so a node in brackets may carry a '#' too.
        if (!node.mnemonic.empty() && node.mnemonic.back() == '#') {
            node.takes_suffix = true;
            node.mnemonic.remove_suffix(1);
        }
        out[n++] = node;
    }
    return n;
}

// The header's nodes; -1 when it has an empty one or more than MAX_NODES.
int HeaderNodes(std::string_view header, std::string_view* out) {
    int n = 0;
    size_t from = 0;
    for (;;) {
        size_t to = header.find(':', from);
        std::string_view node = header.substr(from, to == std::string_view::npos ? to : to - from);
        // "A::B", a colon at the end and an empty header all give an empty node and so match no
        // pattern.
        if (node.empty() || n == MAX_NODES) return -1;
        out[n++] = node;
        if (to == std::string_view::npos) return n;
        from = to + 1;
    }
}

// True when the header node matches the pattern node; *suffix is the suffix given (1 for none).
bool NodeMatches(const PatternNode& p, std::string_view node, int* suffix) {
    std::string_view letters;
    int given = -1;
    SplitSuffix(node, &letters, &given);
    // A number on a node without '#' is a mismatch, not a range error: "FREQ2" does not match
    // "FREQuency".
    if (given != -1 && !p.takes_suffix) return false;
    if (!ScpiMnemonicMatches(p.mnemonic, letters)) return false;
    *suffix = given == -1 ? 1 : given;
    return true;
}

// Matches node by node, and when the first pair or anything after it fails, tries again with the
// first pattern node left out, if it is optional. "SYST:ERR" against "SYSTem:ERRor[:NEXT]" uses up
// its two nodes, then drops NEXT and ends with both sides empty. Each call takes one pattern node,
// so the depth is bounded by MAX_NODES.
bool MatchNodes(const PatternNode* p, int pn, const std::string_view* h, int hn, int* suffix) {
    if (pn == 0) return hn == 0;
    int s = 1;
    if (hn > 0 && NodeMatches(p[0], h[0], &s) && MatchNodes(p + 1, pn - 1, h + 1, hn - 1, suffix)) {
        // Written once the rest has matched, so a failed attempt leaves nothing behind. With
        // several '#' nodes the first one's number would stand, as it is written last.
        if (p[0].takes_suffix) *suffix = s;
        return true;
    }
    return p[0].optional && MatchNodes(p + 1, pn - 1, h, hn, suffix);
}

} // namespace

const char* ScpiErrorText(int code) {
    for (const ErrorText& e : error_texts)
        if (e.code == code) return e.text;
    return "Error";
}

void ScpiPushError(ScpiErrorQueue* q, int code, std::string_view info) {
    // A count outside the array's range is treated as an empty queue, so the indexing below stays
    // within bounds.
    if (q->count > SCPI_QUEUE_LENGTH || q->count < 0) q->count = 0;
    // The 15 older errors stay; the newest gives way to the overflow mark, and further pushes just
    // write that mark again.
    if (q->count == SCPI_QUEUE_LENGTH) {
        q->code[SCPI_QUEUE_LENGTH - 1] = SCPI_QUEUE_OVERFLOW;
        q->info[SCPI_QUEUE_LENGTH - 1][0] = 0;
        return;
    }
    const int at = q->count++;
    q->code[at] = static_cast<int16_t>(code);
    size_t n = 0;
    for (char c : info) {
        // Keeps one byte for the terminating zero, so at most 47 characters are stored.
        if (n + 1 >= size_t{SCPI_ERROR_INFO_SIZE}) break;
        // The info stands inside a quoted string: no quotes, nothing unprintable.
        q->info[at][n++] = (IsInvalid(c) || c == '"' || c == '\t') ? '?' : c;
    }
    q->info[at][n] = 0;
}

std::string ScpiPopError(ScpiErrorQueue* q) {
    if (q->count <= 0 || q->count > SCPI_QUEUE_LENGTH) {
        q->count = 0;
        return "0,\"No error\"";
    }
    std::string text = std::to_string(q->code[0]) + ",\"" + ScpiErrorText(q->code[0]);
    if (q->info[0][0]) text += std::string(";") + q->info[0];
    text += "\"";
    // Entry 0 is the oldest, so the rest move down one place to keep the order.
    for (int i = 1; i < q->count; i++) {
        q->code[i - 1] = q->code[i];
        std::memcpy(q->info[i - 1], q->info[i], SCPI_ERROR_INFO_SIZE);
    }
    q->count--;
    return text;
}

void ScpiClearErrors(ScpiErrorQueue* q) {
    q->count = 0;
}

// Skips blanks and empty units, reads the header, checks its shape, then splits the parameters at
// commas. *pos is set to the end before the first check that can fail, and goes back to just
// behind the ';' when the unit is good, so a caller looping on *pos ends after an error.
int ScpiNextUnit(std::string_view text, size_t* pos, ScpiUnit* unit) {
    *unit = ScpiUnit{};
    size_t i = *pos;
    for (;;) {
        while (i < text.size() && IsSpace(text[i]))
            i++;
        if (i < text.size() && text[i] == ';') {
            i++;
            continue;
        }
        break;
    }
    if (i >= text.size()) {
        *pos = text.size();
        return 0;
    }
    const size_t start = i;
    while (i < text.size() && IsHeaderChar(text[i]))
        i++;
    unit->header = text.substr(start, i - start);
    // The '?' must follow the header directly; it is noted in query and kept out of the header, so
    // patterns need none.
    if (i < text.size() && text[i] == '?') {
        unit->query = true;
        i++;
    }
    *pos = text.size(); // on an error the rest of the message goes
    if (unit->header.empty())
        return IsInvalid(text[start]) ? SCPI_INVALID_CHARACTER : SCPI_SYNTAX_ERROR;
    // The header's shape: an optional ':' (not before a common command), then nodes.
    std::string_view h = unit->header;
    // A common command is one node: "*" alone, "*A:B" and "*A*B" are syntax errors.
    if (h[0] == '*') {
        if (h.size() < 2 || h.find_first_of(":*", 1) != std::string_view::npos)
            return SCPI_SYNTAX_ERROR;
    } else {
        std::string_view nodes = h[0] == ':' ? h.substr(1) : h;
        if (nodes.empty() || nodes.find('*') != std::string_view::npos) return SCPI_SYNTAX_ERROR;
        size_t from = 0;
        for (;;) {
            size_t to = nodes.find(':', from);
            std::string_view node =
                nodes.substr(from, to == std::string_view::npos ? to : to - from);
            if (node.empty()) return SCPI_SYNTAX_ERROR;
            if (!std::isalpha(static_cast<unsigned char>(node[0]))) return SCPI_SYNTAX_ERROR;
            // Four more than the longest mnemonic leaves room for a numeric suffix of up to four
            // digits, the most SplitSuffix accepts.
            if (node.size() > MNEMONIC_MAX + 4) return SCPI_PROGRAM_MNEMONIC_TOO_LONG;
            if (to == std::string_view::npos) break;
            from = to + 1;
        }
    }
    // After the header: the end, a separator, or white space and the parameters.
    if (i < text.size() && !IsSpace(text[i]) && text[i] != ';')
        return IsInvalid(text[i]) ? SCPI_INVALID_CHARACTER : SCPI_HEADER_SEPARATOR_ERROR;
    size_t p = i;
    while (p < text.size() && IsSpace(text[p]))
        p++;
    if (p < text.size() && text[p] != ';') {
        size_t param_start = p;
        char quote = 0;
        for (;; p++) {
            // Within quotes ';' and ',' are ordinary characters: `"a;b",2` is two parameters, the
            // first still with its quotes. The end of the text ends the loop even inside quotes.
            const bool end = p >= text.size() || (!quote && text[p] == ';');
            if (!end && IsInvalid(text[p])) return SCPI_INVALID_CHARACTER;
            if (!end && quote) {
                if (text[p] == quote) quote = 0; // a doubled quote reopens at once
                continue;
            }
            if (!end && (text[p] == '"' || text[p] == '\'')) {
                quote = text[p];
                continue;
            }
            if (end || text[p] == ',') {
                std::string_view param = Trim(text.substr(param_start, p - param_start));
                // "1,,2" and "1," both arrive here with an empty parameter.
                if (param.empty()) return SCPI_SYNTAX_ERROR;
                if (unit->param_count == SCPI_MAX_PARAMS) return SCPI_PARAMETER_NOT_ALLOWED;
                unit->params[unit->param_count++] = param;
                param_start = p + 1;
                if (end) break;
            }
        }
        // The text ran out before the closing quote.
        if (quote) return SCPI_SYNTAX_ERROR;
    }
    *pos = p < text.size() ? p + 1 : text.size();
    return 0;
}

// The short form is the part before the first lower-case letter. "FREQuency" therefore accepts
// "freq" and "FREQUENCY" but not "FREQU", since nothing between the two forms counts.
bool ScpiMnemonicMatches(std::string_view mnemonic, std::string_view word) {
    if (word.empty() || word.size() > MNEMONIC_MAX) return false;
    size_t short_len = 0;
    while (short_len < mnemonic.size() &&
           !std::islower(static_cast<unsigned char>(mnemonic[short_len])))
        short_len++;
    return EqualNoCase(word, mnemonic) || EqualNoCase(word, mnemonic.substr(0, short_len));
}

bool ScpiHeaderMatches(std::string_view pattern, std::string_view header, int* suffix) {
    *suffix = 1;
    // Common commands have no nodes or short forms, so the whole text is compared.
    if (!pattern.empty() && pattern[0] == '*') return EqualNoCase(pattern, header);
    if (header.empty() || header[0] == '*') return false;
    PatternNode p[MAX_NODES];
    std::string_view h[MAX_NODES];
    const int pn = PatternNodes(pattern, p);
    const int hn = HeaderNodes(header, h);
    if (pn < 0 || hn < 0) return false;
    return MatchNodes(p, pn, h, hn, suffix);
}

int ScpiParseBool(std::string_view text, bool* value) {
    if (EqualNoCase(text, "ON")) {
        *value = true;
        return 0;
    }
    if (EqualNoCase(text, "OFF")) {
        *value = false;
        return 0;
    }
    // A number is rounded before the test: 0.4 gives false, 0.5 gives true.
    double v;
    std::string suffix;
    if (ScpiParseNumber(text, &v, &suffix) != 0 || !suffix.empty())
        return SCPI_ILLEGAL_PARAMETER_VALUE;
    *value = std::lround(v) != 0;
    return 0;
}

// Scans the number by hand to find where the suffix starts and to keep out forms strtod would
// take, such as hexadecimal or "inf". *value is written only on success.
int ScpiParseNumber(std::string_view text, double* value, std::string* suffix) {
    suffix->clear();
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        i++, digits++;
    if (i < text.size() && text[i] == '.') {
        i++;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            i++, digits++;
    }
    if (digits == 0) {
        // Character data where a number belongs.
        return std::isalpha(text.empty() ? 0 : static_cast<unsigned char>(text[0]))
                   ? SCPI_DATA_TYPE_ERROR
                   : SCPI_NUMERIC_DATA_ERROR;
    }
    size_t mantissa_end = i;
    // The 'E' is an exponent only when digits follow; otherwise it is left to start the suffix.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        while (j < text.size() && IsSpace(text[j]))
            j++;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) j++;
        size_t exp_digits = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            j++, exp_digits++;
        if (exp_digits > 0) {
            if (exp_digits > 3) return SCPI_NUMERIC_DATA_ERROR;
            mantissa_end = j;
        }
    }
    // Spaces are allowed after the 'E' ("1E 3"), but strtod would stop at them, so they are taken
    // out first.
    std::string number;
    for (char c : text.substr(0, mantissa_end))
        if (!IsSpace(c)) number += c;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    // A value too large for a double, such as 1E999, comes back infinite and is refused here.
    if (end != number.c_str() + number.size() || !std::isfinite(v)) return SCPI_NUMERIC_DATA_ERROR;
    // "20 kHz" leaves "kHz", which is handed back as "KHZ".
    std::string_view rest = Trim(text.substr(mantissa_end));
    for (char c : rest) {
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '/' && c != '%')
            return SCPI_INVALID_SUFFIX;
        *suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (suffix->size() > MNEMONIC_MAX) return SCPI_INVALID_SUFFIX;
    *value = v;
    return 0;
}

int ScpiFindChoice(std::string_view text, const char* const* names, int count) {
    for (int i = 0; i < count; i++)
        if (ScpiMnemonicMatches(names[i], text)) return i;
    return -1;
}

std::string ScpiQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Narrows to float first, then raises the precision until the text reads back as that float. Nine
// significant digits are enough for any float, so the loop cannot end without a match.
std::string ScpiNumber(double value) {
    char text[32];
    const float f = static_cast<float>(value);
    if (f == 0.0f) return "0"; // -0 too
    // Plain digits between 1E-4 and 1E7, an exponent outside.
    const double a = std::fabs(static_cast<double>(f));
    const bool plain = a == 0.0 || (a >= 1e-4 && a < 1e7);
    // 1250000 already reads back at three digits as "1.25E+06", but a plain number must not show
    // an exponent, so the loop goes on to seven digits and "1250000".
    for (int precision = 1; precision <= 9; precision++) {
        std::snprintf(text, sizeof text, "%.*G", precision, static_cast<double>(f));
        if (std::strtof(text, nullptr) == f && (!plain || !std::strchr(text, 'E'))) break;
    }
    return text;
}

std::string ScpiAsciiList(const float* values, int count) {
    std::string out;
    out.reserve(size_t(count) * 8);
    for (int i = 0; i < count; i++) {
        if (i) out += ',';
        out += ScpiNumber(values[i]);
    }
    return out;
}

// 100 values are 400 bytes, so the block starts "#3400": three digits of length, then the length.
std::string ScpiFloatBlock(const float* values, int count) {
    char header[24];
    const int length_digits = std::snprintf(nullptr, 0, "%zu", size_t(count) * 4);
    std::snprintf(header, sizeof header, "#%d%zu", length_digits, size_t(count) * 4);
    std::string out = header;
    out.reserve(out.size() + size_t(count) * 4);
    for (int i = 0; i < count; i++) {
        // Taking the bits out by shifts gives little-endian bytes whatever the host's own order.
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; b++)
            out += static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    return out;
}
