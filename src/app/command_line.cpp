// The command line, read once: the options, the port switches, --help, --version and the
// unknown option.
#include "app/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/sim_hooks.h"
#include "platform/com_ports.h"
#include "platform/network.h"
#include "remote/stream_target.h"

#ifndef ORVANTE_VERSION
// Turns argv into one ProgramOptions record in a single left-to-right pass. ReadCommandLine sorts
// the words: those that don't look like options go to ReadPlainWord, the others are looked up in
// PROGRAM_OPTIONS and stored by StoreOption. A word the table lacks is offered to the simulator's
// hooks and, if claimed, copied into sim_args. Rules that span several options are tested only
// after the loop, so the order of words doesn't affect them. Errors go through UsageError, which
// prints the reason and gives back the code to return.
#define ORVANTE_VERSION "unknown"
#endif

namespace {

// OPT_HELP and OPT_VERSION end the reading at once; OPT_RUN options go on to StoreOption.
enum OptionAction { OPT_RUN, OPT_HELP, OPT_VERSION };

// One row of the option table. StoreOption finds the field by comparing the name again, so a new
// OPT_RUN row has no effect until StoreOption has a branch for the same spelling.
struct ProgramOption {
    const char* name;
    bool takes_value;
    OptionAction action;
};

// The analyser's own options; the simulator's --sim-NAME options come from its hooks.
const ProgramOption PROGRAM_OPTIONS[] = {
    {"--headless", false, OPT_RUN},
    {"--sim", false, OPT_RUN},
    {"--script", true, OPT_RUN},
    {"--dir", true, OPT_RUN},
    {"--help", false, OPT_HELP},
    {"-h", false, OPT_HELP},
    {"--version", false, OPT_VERSION},
    {"--measure", true, OPT_RUN},
    {"--check", false, OPT_RUN},
    {"--server", true, OPT_RUN},
    {"--mask", true, OPT_RUN},
    {"--reconnect", false, OPT_RUN},
    {"--port", true, OPT_RUN},
    {"--scan", false, OPT_RUN},
    {"--log", true, OPT_RUN},
    {"--publish", true, OPT_RUN},
    {"--publish-credentials", true, OPT_RUN},
};

// A lone "-", a negative number such as "-5" and an empty word are no options and go to
// ReadPlainWord. The cast is needed because isalpha is undefined for a negative char, which a byte
// above 0x7F can be.
bool IsOptionWord(const char* a) {
    return a[0] == '-' && (a[1] == '-' || std::isalpha(static_cast<unsigned char>(a[1])));
}

// The program option the word names, with *inline_value set for "--NAME=VALUE".
const ProgramOption* FindProgramOption(const char* a, const char** inline_value) {
    *inline_value = nullptr;
    // The table's order doesn't matter even where one name begins another. "--publish-credentials"
    // passes the strncmp for "--publish", but the character after the match is '-', neither the
    // end nor '=', so the search goes on to the longer row. "--sim-NAME" gets past "--sim" in the
    // same way and ends as not found.
    for (const ProgramOption& o : PROGRAM_OPTIONS) {
        size_t len = std::strlen(o.name);
        if (std::strncmp(a, o.name, len) != 0) continue;
        if (a[len] == 0) return &o;
        // A switch without a value doesn't match with "=" behind it: "--headless=1" falls through
        // to nullptr.
        if (a[len] == '=' && o.takes_value) {
            *inline_value = a + len + 1;
            return &o;
        }
    }
    return nullptr;
}

// The hook's lines belong in the middle of the help, so the text is printed in separate parts
// around them. The long texts are themselves printf formats without arguments: a percent sign
// added to them must be written twice.
void PrintUsage() {
    std::printf("usage: orvante [/1|/2|/3|/4] [--port DEVICE] [--sim [--sim-NAME VALUE]...]\n"
                "               [--headless] [--script FILE] [--dir DIR] [--measure SECONDS]\n"
                "               [--reconnect] [--server [ADDRESS:]PORT] [--mask FILE]\n"
                "               [--log FILE] [--publish mqtt://HOST[:PORT]/TOPIC]\n"
                "       orvante --check [/1|/2|/3|/4] [--sim [--sim-NAME VALUE]...]\n"
                "       orvante --scan [/1|/2|/3|/4]\n"
                "\n"
                "Spectrum analyser for TekScope-family oscilloscopes on a serial line.\n"
                "\n"
                "Port switches (a switch also resets every saved setting to its default):\n"
                "  /1 /2 /3 /4               COM1..COM4: /dev/ttyS0..3, or the device named in\n"
                "                            ORVANTE_COM1..ORVANTE_COM4; without a switch the\n"
                "                            port saved in ORVANTE.CFG is used\n"
                "  --port DEVICE             use DEVICE (e.g. /dev/ttyUSB0) for the COM port and,\n"
                "                            once the instrument answered there, remember it in\n"
                "                            PORTS.TXT; the settings are kept\n"
                "  --scan                    ask every serial device for the instrument, list\n"
                "                            which answered, and offer to remember one\n"
                "Options:\n"
                "  --check                   check the link: identify the instrument, take one\n"
                "                            record, report what came, and end (0 when sound)\n"
                "  --sim                     talk to the built-in simulated instrument\n"
                "  --headless                run without a window\n"
                "  --script FILE             take keys and pointer events from FILE, one a line\n"
                "  --dir DIR                 work in DIR (made and set up when needed)\n"
                "  --reconnect               after a lost link identify the instrument again,\n"
                "                            set it up and go on (five failed tries in a row\n"
                "                            end the run as without it)\n"
                "  --measure SECONDS         run that long, print the measurement as one JSON\n"
                "                            line on stdout (the console texts go to stderr)\n"
                "                            and end\n"
                "  --server [ADDRESS:]PORT   take SCPI commands over TCP on PORT (4 clients),\n"
                "                            on 127.0.0.1 only unless an ADDRESS is named\n"
                "  --mask FILE               judge every record against the limit mask in FILE\n"
                "                            (CSV: frequency_hz,upper_db[,lower_db]); with\n"
                "                            --measure a FAIL ends with exit code 6\n"
                "  --log FILE                append one JSON line per record to FILE (- for\n"
                "                            stdout; the console texts then go to stderr)\n"
                "  --publish mqtt://HOST[:PORT]/TOPIC\n"
                "                            publish the same lines to TOPIC on an MQTT broker\n"
                "                            (mqtts:// for TLS), with TOPIC/status online and\n"
                "                            offline, retained\n"
                "  --publish-credentials FILE\n"
                "                            the broker's user name (first line) and password\n"
                "                            (second line), in a file only its owner may read\n"
                "  -h, --help                print this help and end\n"
                "  --version                 print the version and end\n");
    // The hooks are function pointers that may be null, and every use in this file tests for that
    // first. Without this one the help has no simulator section.
    if (sim_hooks.print_options) {
        std::printf("Simulated instrument (with --sim):\n");
        sim_hooks.print_options(stdout);
    }
    std::printf("\n"
                "Working directory: the current directory when it holds DRIVERS.LST; otherwise\n"
                "$XDG_DATA_HOME/orvante (by default ~/.local/share/orvante), set up on first use\n"
                "from the installed files. ORVANTE.CFG and the DOC folder are kept there.\n"
                "\n"
                "Environment:\n"
                "  ORVANTE_COM1..ORVANTE_COM4  the device of COM1..COM4 (e.g. /dev/ttyUSB0)\n"
                "  XDG_DATA_HOME               where the per-user working directory is made\n"
                "  ORVANTE_RENDERER            'accelerated' draws the window through SDL's\n"
                "                              renderer instead of the window's own surface\n"
                "  ORVANTE_MQTT_USER           the broker's user name for --publish\n"
                "  ORVANTE_MQTT_PASSWORD       its password (or use --publish-credentials)\n"
                "\n"
                "Keys: F10 or ? on the main screen shows every key and button.\n"
                "\n"
                "Exit codes: 0 normal end, 1 start-up failure, 2 bad command line,\n"
                "3 normal end after the link to the instrument was lost,\n"
                "4 normal end after the window's display went away,\n"
                "5 the end could not save ORVANTE.CFG (the run's settings are lost),\n"
                "6 a --measure run's last judgement against its --mask failed,\n"
                "7 an output the run was asked for could not be written (the --measure\n"
                "line, a script's screenshot or report).\n"
                "See orvante(1) and tekscope-sim(1).\n");
}

// A --measure value: seconds, a number above 0 and at most a day, written in decimal digits
// with an optional fraction ("3", "2.5", ".5"); strtod would also take "0x3", "1e2" or "inf".
bool MeasureSeconds(const char* text, double* seconds) {
    // The scan admits only digits and one point, so a sign, a space or an exponent is refused
    // before strtod sees it. "2.5" gives two digits and one point; "1.2.3" fails at its second
    // point.
    int digits = 0, points = 0;
    for (const char* p = text; *p; p++) {
        if (*p >= '0' && *p <= '9')
            digits++;
        else if (*p == '.' && points == 0)
            points++;
        else
            return false;
    }
    // Refuses "" and ".", which pass the loop without a single digit.
    if (digits == 0) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Zero is refused and 86400 is still accepted. A fraction so small that strtod returns 0 is
    // refused as well. On every failure *seconds keeps its former value.
    if (end == text || *end != 0 || !(v > 0.0) || v > 86400.0) return false;
    *seconds = v;
    return true;
}

// The fmt must hold exactly one %s, which word fills. Returning COMMAND_LINE_BAD lets a caller
// print and leave in one return statement.
int UsageError(const char* fmt, const char* word) {
    std::fprintf(stderr, "orvante: ");
    std::fprintf(stderr, fmt, word);
    std::fprintf(stderr, "\nTry 'orvante --help' for the options.\n");
    return COMMAND_LINE_BAD;
}

// A word that is no option: a port switch sets the port, anything else is ignored.
void ReadPlainWord(char* word, ProgramOptions* options) {
    // The first character is tested before word[1] is read, so an empty word never reads past its
    // terminator. "/2" asks ComPortBase for port 2; a base of 0 means no such port, and the word
    // lands in the ignored list.
    const uint16_t base = word[0] == '/' ? ComPortBase(word[1] - '0') : uint16_t{0};
    if (base != 0)
        options->port = base;
    else
        options->ignored.push_back(word);
}

// Stores the value of one of the analyser's options; COMMAND_LINE_BAD for a --measure that is
// no number of seconds.
// A device path for --port: absolute, printable, short enough for the device's name.
bool DevicePathWellFormed(const char* path) {
    // The longest path accepted has 255 characters. An empty one fails the test for the leading
    // '/'.
    const size_t n = std::strlen(path);
    if (path[0] != '/' || n >= 256) return false;
    // Values below 0x21 are the control characters and the space. The cast keeps bytes from 0x80
    // up, as in UTF-8 names, from looking negative and being refused.
    for (size_t i = 0; i < n; i++)
        if (static_cast<unsigned char>(path[i]) < 0x21 || path[i] == 0x7F) return false;
    return true;
}

// Each test compares the full name, so one call acts on one option only. For a switch, value is
// nullptr and must not be used. The record keeps the pointers themselves, not copies: they point
// into argv, which has to outlive the record.
int StoreOption(const ProgramOption& o, const char* value, ProgramOptions* options) {
    const char* name = o.name;
    if (std::strcmp(name, "--headless") == 0) options->host.headless = true;
    if (std::strcmp(name, "--sim") == 0) options->host.sim = true;
    if (std::strcmp(name, "--check") == 0) options->check = true;
    if (std::strcmp(name, "--reconnect") == 0) options->reconnect = true;
    if (std::strcmp(name, "--script") == 0) options->host.script_path = value;
    if (std::strcmp(name, "--dir") == 0) options->work_dir = value;
    if (std::strcmp(name, "--mask") == 0) options->mask_path = value;
    // MeasureSeconds writes the field itself while the condition is evaluated; the && keeps it
    // from being called for other options, whose value may be nullptr.
    if (std::strcmp(name, "--measure") == 0 && !MeasureSeconds(value, &options->measure_seconds))
        return UsageError("--measure takes seconds, a number above 0 (at most 86400), not %s",
                          value);
    if (std::strcmp(name, "--scan") == 0) options->scan = true;
    if (std::strcmp(name, "--port") == 0) {
        if (!DevicePathWellFormed(value))
            return UsageError("--port takes the device's absolute path (for example "
                              "/dev/ttyUSB0), not %s",
                              value);
        options->port_device = value;
    }
    if (std::strcmp(name, "--server") == 0) {
        if (!NetworkAddressWellFormed(value))
            return UsageError("--server takes [ADDRESS:]PORT (a port 0 to 65535), not %s", value);
        options->server = value;
    }
    if (std::strcmp(name, "--log") == 0) options->log_path = value;
    if (std::strcmp(name, "--publish-credentials") == 0) options->publish_credentials = value;
    if (std::strcmp(name, "--publish") == 0) {
        // The parsed address serves only as a test and is dropped; the record keeps the URL's
        // text.
        BrokerAddress address;
        const int status = ParsePublishUrl(value, &address);
        if (status != STREAM_TARGET_OK)
            return UsageError("--publish: %s", StreamTargetError(status));
        options->publish_url = value;
    }
    return COMMAND_LINE_RUN;
}

} // namespace

int ReadCommandLine(int argc, char** argv, ProgramOptions* options) {
    *options = ProgramOptions{}; // every option off, every value none
    // sim_args is laid out like an argv of its own, with the program's name at index 0, so the
    // simulator's options start at index 1.
    options->sim_args.push_back(argc > 0 ? argv[0] : nullptr);
    const char* sim_option = nullptr; // the first --sim-NAME option
    for (int i = 1; i < argc; i++) {
        char* a = argv[i];
        if (!IsOptionWord(a)) {
            ReadPlainWord(a, options);
            continue;
        }
        const char* inline_value = nullptr;
        const ProgramOption* o = FindProgramOption(a, &inline_value);
        if (!o) {
            // A width of 0 means that the simulator doesn't know the word either, or that there is
            // no hook to ask. Otherwise it is the number of words the option takes up, its own
            // included.
            const int width = sim_hooks.option_width ? sim_hooks.option_width(argc, argv, i) : 0;
            if (width == 0) return UsageError("unknown option %s", a);
            if (!sim_option) sim_option = a;
            for (int k = 0; k < width; k++)
                options->sim_args.push_back(argv[i + k]);
            // The loop's own i++ supplies the last step. With a width of 2 at i = 3, argv[3] and
            // argv[4] are copied, i becomes 4 and the loop goes on at 5.
            i += width - 1;
            continue;
        }
        if (o->action == OPT_HELP) {
            PrintUsage();
            return COMMAND_LINE_ANSWERED;
        }
        if (o->action == OPT_VERSION) {
            std::printf("orvante %s\n", ORVANTE_VERSION);
            return COMMAND_LINE_ANSWERED;
        }
        const char* value = inline_value;
        if (o->takes_value && !inline_value) {
            if (i + 1 >= argc) return UsageError("option %s needs a value", a);
            // The next word is taken whatever it looks like, so "--log -" works, and "--log --sim"
            // names a file "--sim" instead of turning the simulator on.
            value = argv[++i];
        } else if (o->takes_value && !*inline_value) {
            // This is the "--log=" case. The table's name is printed because the word itself still
            // carries the "=".
            return UsageError("option %s needs a value", o->name);
        }
        // "--sim" is recorded twice: here for the simulator's own reader, and in StoreOption as
        // the host.sim flag that the checks below use.
        if (std::strcmp(o->name, "--sim") == 0) options->sim_args.push_back(a);
        if (StoreOption(*o, value, options) != COMMAND_LINE_RUN) return COMMAND_LINE_BAD;
    }
    // Tested after the loop so that --publish may stand on either side of its credentials.
    if (options->publish_credentials && !options->publish_url)
        return UsageError("%s goes with --publish mqtt://HOST/TOPIC", "--publish-credentials");
    // The simulator's options alone would leave the program looking for a real instrument.
    if (sim_option && !options->host.sim)
        return UsageError("%s is an option of the simulated instrument: add --sim to use it, or "
                          "leave it out to talk to a real instrument",
                          sim_option);
    // A wrong value is found before anything is written, not when the instrument starts.
    if (options->host.sim && sim_hooks.check_options) {
        // The hook gets the complete list, so this has to wait until every word is read. It
        // returns nullptr when it has no objection, else the reason as text.
        if (const char* reason = sim_hooks.check_options(static_cast<int>(options->sim_args.size()),
                                                         options->sim_args.data()))
            return UsageError("--sim: %s", reason);
    }
    return COMMAND_LINE_RUN;
}
