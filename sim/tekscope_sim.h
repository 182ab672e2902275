// The simulated TekScope: a TDS 210, 220 or 224 oscilloscope on a serial line. It runs on its own
// thread on the master side of a fresh pseudo-terminal (or on a given device), answers the
// command dialect of the driver files and sends real measurements of a configurable signal.
#pragma once
#include <cstddef>
#include <cstdio>

enum SimFault : int {
    SIM_FAULT_NONE = 0,
    SIM_FAULT_SILENT,       // never answers anything
    SIM_FAULT_BAD_ID,       // identifies as an instrument no driver line names
    SIM_FAULT_BAD_HEADER,   // record fault_after+1 is a 2500-point block ("#42500"), as after a
                            // lost DATa:STOP
    SIM_FAULT_SHORT_BLOCK,  // record fault_after+1 stops after half its samples
    SIM_FAULT_STALL,        // record fault_after+1 is held back stall_ms, then all goes on
    SIM_FAULT_DIE,          // after fault_after records the instrument answers nothing more
    SIM_FAULT_LONG_ID,      // the identification reply is longer than 100 bytes
    SIM_FAULT_BUSY,         // busy for busy_ms after the start (an autoset, a set-up recall):
                            // what comes meanwhile is carried out when it is over
    SIM_FAULT_TALKING,      // a previous client's reply (a 2500-point block) is still being sent
                            // when the line opens
    SIM_FAULT_POWER_CYCLE,  // record fault_after+1 stops halfway: the instrument is switched off
                            // for off_ms, hears nothing, and comes back in its power-on state
    SIM_FAULT_KEEP_HEADERS, // HEADer and VERBose commands are lost (as to framing errors): the
                            // replies keep their headers
};

constexpr int SIM_MAX_HARMONICS = 16;
constexpr int SIM_RECORD_POINTS = 2500; // 10 divisions of 250 points
constexpr int SIM_BLOCK_BYTES = 1031;   // "#41024", 1024 samples, LF

// The end of line the instrument puts after each reply (its RS-232 menu's EOL).
enum SimEol : int { SIM_EOL_LF = 0, SIM_EOL_CR, SIM_EOL_CRLF, SIM_EOL_LFCR };

// How the received bytes reach the program reading the line: the reads a real port gives it.
enum SimDelivery : int {
    SIM_DELIVERY_BURSTS = 0, // a burst every 40 ms (a pseudo-terminal written in bursts)
    SIM_DELIVERY_16550,      // a 16550 UART: a read per 14 bytes (its FIFO trigger level), the
                             // rest of a reply 4 character times after its last byte
    SIM_DELIVERY_USB,        // a USB adapter: a read per latency timer (usb_latency_ms), up to
                             // 62 bytes
    SIM_DELIVERY_WHOLE,      // each reply at once when its last byte is due: the program's own
                             // simulated line, which need wake neither side per burst
};

// What a bench may have left changed on the instrument (SimOptions::as_found, a set of these).
enum SimAsFound : unsigned {
    SIM_AS_FOUND_HEADERS_OFF = 1u << 0, // HEADer OFF, VERBose OFF
    SIM_AS_FOUND_CRLF = 1u << 1,        // replies end with CR LF
    SIM_AS_FOUND_TRIGGER = 1u << 2,     // trigger mode NORMal on CH2 (which carries nothing)
    SIM_AS_FOUND_CH1_OFF = 1u << 3,     // CH1 not displayed
    SIM_AS_FOUND_POSITION = 1u << 4,    // CH1 moved up 2 divisions
    SIM_AS_FOUND_SINGLE = 1u << 5,      // single-sequence acquisition, stopped
    SIM_AS_FOUND_WINDOW = 1u << 6,      // the window (zoomed) time base shown, at 50 us/div
    SIM_AS_FOUND_BANDWIDTH = 1u << 7,   // CH1's 20 MHz bandwidth limit on
    SIM_AS_FOUND_ALL = (1u << 8) - 1,
};

struct SimOptions {
    // The default signal suits the analyser's first-run settings (5 mV/div, 5 kHz span): a
    // 1 kHz tone 6 dB below the 0 dB reference with its harmonics over a low noise floor.
    double tone_hz = 1000.0;
    // Records sent with the tone before it and its harmonics go silent (as a signal switched off
    // at the source); 0: never.
    int tone_off_after = 0;
    double amplitude_v = 0.01; // peak
    // dB below the fundamental of the 2nd, 3rd, ... harmonic; INFINITY leaves one out.
    int harmonic_count = 4;
    double harmonics_db[SIM_MAX_HARMONICS] = {40.0, 48.0, 54.0, 60.0};
    double noise_v = 0.00005; // rms
    // A second tone, no harmonic of the first, with no harmonics of its own; 0 V: none.
    double second_tone_hz = 0.0;
    double second_amplitude_v = 0.0; // peak
    double offset_v = 0.0;
    bool unpaced = false;
    double baud = 19200.0; // paced input and output: 10 bits a byte
    int delivery = SIM_DELIVERY_BURSTS;
    int usb_latency_ms = 16; // SIM_DELIVERY_USB's latency timer
    int eol = SIM_EOL_LF;    // the RS-232 menu's EOL at power-on
    int model = 210;         // 210, 220 (2 channels) or 224 (4 channels)
    // Start as an instrument may be found on a bench instead of in its power-on state (headers
    // on, 2500 points, trigger AUTO on CH1): a set of SimAsFound changes.
    unsigned as_found = 0;
    int probe = 1; // CH1's probe setting at start: 1, 10, 100 or 1000
    int fault = SIM_FAULT_NONE;
    int fault_after = 0; // records answered normally before the fault
    int stall_ms = 6000; // longer than the analyser's 90-tick reply time-out
    int busy_ms = 1500;  // SIM_FAULT_BUSY
    int off_ms = 2000;   // SIM_FAULT_POWER_CYCLE
    unsigned seed = 1;   // noise generator
    char log_path[256] = "";
    // Every waveform record sent, a line of its samples (counts, as sent) each.
    char records_path[256] = "";
    char device[256] = ""; // tekscope-sim --device
};

// The settings the instrument keeps, as last commanded.
struct SimSettings {
    double horizontal_scale; // s/div
    double vertical_scale;   // V/div of CH1
    double trigger_level;    // V
    int trigger_coupling;    // 0 DC, 1 HFRej, 2 LFRej, 3 NOISErej, 4 AC
    bool trigger_normal;     // TRIGger:MAIn:MODe NORMal (else AUTO)
    int trigger_type;        // 0 EDGe, 1 VIDeo, 2 PULse
    int trigger_source;      // 1..4 CH<x>, 5 EXT, 6 EXT5, 7 LINE
    int ch1_coupling;        // 0 DC, 1 AC, 2 GND
    double ch1_position;     // divisions
    int eol;                 // SimEol
    bool header_on;
    bool verbose_on;
    int data_source; // channel number
    int data_encoding;
    int data_width;
    int data_start;
    int data_stop;
    bool locked;
    int records_sent;
    bool ch1_displayed;
    bool single_sequence; // ACQuire:STOPAfter SEQuence
    bool acquiring;       // ACQuire:STATE
    int probe;            // CH1's probe setting
    bool bandwidth_limit; // CH1:BANdwidth ON
    int horizontal_view;  // HORizontal:VIEW: 0 MAIn, 1 WINDOW, 2 ZONE
    bool powered_off;     // between the switch-off and the power-on of SIM_FAULT_POWER_CYCLE
};

enum SimStartStatus : int {
    SIM_OK = 0,
    SIM_ERR_RUNNING = -1, // an instrument is already running
    SIM_ERR_PTY = -2,     // no pseudo-terminal could be opened
    SIM_ERR_DEVICE = -3,  // the device could not be opened (errno is kept)
    SIM_ERR_THREAD = -4,
    SIM_ERR_ARGS = -5,
    SIM_ERR_LOG = -6,     // the command log file could not be created
    SIM_ERR_RECORDS = -7, // the records file could not be created
};

// Opens a pseudo-terminal in raw mode, runs the instrument on its master side and returns the
// slave's path. The instrument holds the slave open too, so the line survives the analyser
// closing and reopening it.
int SimStartPty(const SimOptions* options, char* slave_path, size_t n);
// Runs the instrument on a serial device (19200 8N1, raw) or any terminal path.
int SimStartOnDevice(const SimOptions* options, const char* path);
// Stops the thread and closes the line; the command log stays readable until the next start.
void SimStop();
bool SimRunning();

// The command log: every non-empty line received, in order, without its line end. The count is
// of every command since the start; only the last SIM_LOG_KEPT of them are kept in memory (the
// --log file has them all), and SimCommandAt is false for the older ones.
constexpr int SIM_LOG_KEPT = 4096;
int SimCommandCount();
bool SimCommandAt(int i, char* out, size_t n);
void SimClearLog();
// Commands the instrument did not understand (unknown header or bad argument), settings it does
// not take (a scale out of its range or between two of its steps, which it rounds as the real one
// does) and queries it could not answer (CURVe? of a channel not displayed); the last one's text
// for diagnostics. Each is also written to the command log file, as a line starting "! ".
int SimErrorCount();
bool SimLastError(char* out, size_t n);
int SimRecordCount();
bool SimGetSettings(SimSettings* out);

// Options of tekscope-sim: --tone HZ, --amplitude V, --harmonics DB,DB,..., --noise V,
// --second-tone HZ,V,
// --offset V, --unpaced, --delivery bursts|16550|usb|whole, --usb-latency MS,
// --eol lf|cr|crlf|lfcr, --model 210|220|224, --as-found[=CHANGE,...], --probe 1|10|100|1000,
// --fault KIND, --log FILE, --records FILE, --seed N, --stall-ms MS, --device PATH; each also as
// --sim-NAME, and as NAME=VALUE. Result 0, or -1 with SimArgError() telling why. Anything else in
// argv is an error.
int SimParseArgs(int argc, char** argv, SimOptions* options);
// The analyser's form: only the --sim-NAME options count, everything else is left alone.
int SimParseProgramArgs(int argc, char** argv, SimOptions* options);
const char* SimArgError();
// Prints one line per option (more for the long ones) with what it does: the tekscope-sim form
// (--NAME), or the analyser's (--sim-NAME, without --device).
void SimPrintOptions(std::FILE* out, bool program_form);
// How many argv entries the simulator option at argv[i] takes in the analyser's command line
// (--sim itself and --sim-NAME forms): 0 when it is none, 1 or 2 otherwise.
int SimOptionWidth(int argc, char** argv, int i);

// For `orvante --sim`: when argv holds --sim, parses the --sim-NAME options, starts the
// instrument on a fresh pseudo-terminal and returns 0 with its path (the caller points the
// selected COM port at it). Returns 1 when --sim is absent (nothing started), a negative
// SimStartStatus on failure (a reason is printed on stderr). SimStop() ends it.
int SimStartForProgram(int argc, char** argv, char* slave_path, size_t n);
