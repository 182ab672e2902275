// The instrument itself, without any I/O: command parsing, settings, acquisition and replies.
// The port thread feeds it one line at a time and sends what it answers.
#pragma once
#include "tekscope_sim.h"

#include <random>
#include <string>
#include <vector>

enum SimEncoding : int { ENC_ASCII = 0, ENC_RIBINARY, ENC_RPBINARY, ENC_SRIBINARY, ENC_SRPBINARY };
enum SimCoupling : int { COUP_DC = 0, COUP_HFREJ, COUP_LFREJ, COUP_NOISEREJ, COUP_AC };
enum SimChannelCoupling : int { CHCOUP_DC = 0, CHCOUP_AC, CHCOUP_GND };
enum SimTriggerType : int { TRIGTYPE_EDGE = 0, TRIGTYPE_VIDEO, TRIGTYPE_PULSE };
// Trigger sources beyond the channels 1..4.
enum SimTriggerSource : int { TRIGSRC_EXT = 5, TRIGSRC_EXT5, TRIGSRC_LINE };

constexpr int SIM_MAX_CHANNELS = 4;
constexpr int SIM_MAX_EVENTS = 20; // the event queue ALLEV? empties
enum SimView : int { VIEW_MAIN = 0, VIEW_WINDOW, VIEW_ZONE };

struct SimInstrument {
    SimOptions options;
    int tone_count;                               // fundamental and harmonics
    double tone_amplitude[SIM_MAX_HARMONICS + 1]; // peak volts of each
    int channels;
    bool header_on;
    bool verbose_on;
    int data_source;
    int encoding;
    int width;
    int data_start;
    int data_stop;
    int acquire_mode;
    bool acquire_running;
    double horizontal_scale;
    double horizontal_position;
    int horizontal_view;   // SimView
    double delay_scale;    // the window time base, s/div
    double delay_position; // s
    double channel_scale[SIM_MAX_CHANNELS];
    int channel_probe[SIM_MAX_CHANNELS];
    bool channel_displayed[SIM_MAX_CHANNELS];
    bool single_sequence; // ACQuire:STOPAfter SEQuence: the acquisition stops after one record
    double channel_position[SIM_MAX_CHANNELS];
    int channel_coupling[SIM_MAX_CHANNELS];
    bool channel_bandwidth[SIM_MAX_CHANNELS]; // the 20 MHz limit on
    double trigger_level;
    int trigger_coupling;
    bool trigger_falling;
    bool trigger_normal_mode;
    int trigger_type;
    int trigger_source;
    int eol; // SimEol of the replies
    bool locked;
    int records_sent;
    bool dead;
    int error_count;
    std::string last_error;
    int esr;                         // the Standard Event Status Register
    std::vector<std::string> events; // "code,\"message\"", oldest first, for ALLEV?
    bool power_cycled;               // SIM_FAULT_POWER_CYCLE has struck
    double power_on_at;              // when the instrument comes back on; 0: it is on
    std::mt19937 noise_rng;
    bool have_record;
    int record_source;
    short record[SIM_RECORD_POINTS];
};

// One reply: bytes to send, after a hold of delay_ms (a stall) counted from its arrival.
struct SimReply {
    std::string bytes;
    int delay_ms;
};

void InstrumentReset(SimInstrument* inst, const SimOptions* options);
// Executes one received line (without its terminator) at time now (seconds on a monotonic clock).
// Fills reply with what the instrument sends back, empty when nothing.
void InstrumentLine(SimInstrument* inst, const char* line, size_t len, double now, SimReply* reply);
// The end of line of the replies, as the RS-232 menu (or RS232:TRANsmit:TERMinator) sets it.
const char* InstrumentEolText(const SimInstrument* inst);
// The identification replies, in the programmer manual's ID? and *IDN? formats.
std::string InstrumentIdText(const SimInstrument* inst);
std::string InstrumentIdnText(const SimInstrument* inst);
// The channel count of a model number, 0 for a model this instrument does not play.
int InstrumentChannels(int model);
// The signal at CH1's tip at time t, in volts; with trigger_path only what the trigger
// coupling lets through.
double InstrumentSignal(const SimInstrument* inst, double t, bool trigger_path);
