// The SCPI language as the server speaks it: error codes and the error queue, the program
// message's units, header matching with short and long forms, parameter values and the
// response formats (ASCII lists, IEEE 488.2 definite-length blocks). Text in, text out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The standard's error codes the server reports (0: no error).
enum : int {
    SCPI_COMMAND_ERROR = -100,
    SCPI_INVALID_CHARACTER = -101,
    SCPI_SYNTAX_ERROR = -102,
    SCPI_DATA_TYPE_ERROR = -104,
    SCPI_PARAMETER_NOT_ALLOWED = -108,
    SCPI_MISSING_PARAMETER = -109,
    SCPI_HEADER_SEPARATOR_ERROR = -111,
    SCPI_PROGRAM_MNEMONIC_TOO_LONG = -112,
    SCPI_UNDEFINED_HEADER = -113,
    SCPI_HEADER_SUFFIX_OUT_OF_RANGE = -114,
    SCPI_NUMERIC_DATA_ERROR = -120,
    SCPI_INVALID_SUFFIX = -131,
    SCPI_INVALID_CHARACTER_DATA = -141,
    SCPI_EXECUTION_ERROR = -200,
    SCPI_SETTINGS_CONFLICT = -221,
    SCPI_DATA_OUT_OF_RANGE = -222,
    SCPI_ILLEGAL_PARAMETER_VALUE = -224,
    SCPI_DATA_STALE = -230,
    SCPI_HARDWARE_ERROR = -240,
    SCPI_MASS_STORAGE_ERROR = -250,
    SCPI_QUEUE_OVERFLOW = -350,
    SCPI_INPUT_BUFFER_OVERRUN = -363,
};

// The standard's text for a code ("Undefined header"); "Error" for one it does not name.
const char* ScpiErrorText(int code);

// The error queue of one client: oldest first; when full, the newest entry becomes
// -350 "Queue overflow" and later errors are lost until one is read.
constexpr int SCPI_QUEUE_LENGTH = 16;
constexpr int SCPI_ERROR_INFO_SIZE = 48;
struct ScpiErrorQueue {
    int16_t code[SCPI_QUEUE_LENGTH];
    char info[SCPI_QUEUE_LENGTH][SCPI_ERROR_INFO_SIZE];
    int count;
};
// Adds an error; info (may be empty) is shown after the text, printable ASCII only, shortened.
void ScpiPushError(ScpiErrorQueue* q, int code, std::string_view info);
// The oldest error as `-113,"Undefined header;FOO"`, removed; `0,"No error"` when empty.
std::string ScpiPopError(ScpiErrorQueue* q);
void ScpiClearErrors(ScpiErrorQueue* q);

// One program message unit: the header as written (":FREQ:SPAN", "*IDN"), whether it is a query,
// and its parameters, each without the spaces around it.
constexpr int SCPI_MAX_PARAMS = 4;
struct ScpiUnit {
    std::string_view header;
    bool query;
    int param_count;
    std::string_view params[SCPI_MAX_PARAMS];
};

// Takes the unit of text at *pos (units are separated by ';') and moves *pos past it and its
// separator. 0, or an error code: the rest of the message is then to be dropped. *pos at
// text.size() means the message is done; an empty unit (";;", a blank message) is skipped.
int ScpiNextUnit(std::string_view text, size_t* pos, ScpiUnit* unit);

// The header patterns: nodes separated by ':', each a mnemonic whose upper-case letters are the
// short form ("FREQuency" matches FREQ and FREQUENCY in any case), '#' after it for a numeric
// suffix ("MARKer#"), an optional node in brackets ("[SENSe:]FREQuency:SPAN",
// "SYSTem:ERRor[:NEXT]"). A common command is written as it is ("*IDN").
// True when header (without ':' at its start and without '?') matches; *suffix is the numeric
// suffix given (1 when none was).
bool ScpiHeaderMatches(std::string_view pattern, std::string_view header, int* suffix);
// True when word is the mnemonic's short or long form, in any case.
bool ScpiMnemonicMatches(std::string_view mnemonic, std::string_view word);

// Parameter values. Each returns 0 or an error code.
// A boolean: ON, OFF, or a number (0 is false, any other true).
int ScpiParseBool(std::string_view text, bool* value);
// A decimal number with an optional suffix: the suffix, upper-cased, into *suffix ("" for none).
int ScpiParseNumber(std::string_view text, double* value, std::string* suffix);
// The position of the mnemonic in names that text matches, or -1.
int ScpiFindChoice(std::string_view text, const char* const* names, int count);

// Responses.
// A string response: in double quotes, a quote inside doubled.
std::string ScpiQuoted(std::string_view text);
// A number as the shortest text that reads back as the same float: plain digits from 1E-4 up
// to 1E7 ("1000", "-42.5", "1250000"), an exponent beyond ("1E-07").
std::string ScpiNumber(double value);
// Comma-separated numbers.
std::string ScpiAsciiList(const float* values, int count);
// An IEEE 488.2 definite-length block of little-endian 32-bit floats: '#', the digit count of
// the length, the length in bytes, then the bytes.
std::string ScpiFloatBlock(const float* values, int count);
