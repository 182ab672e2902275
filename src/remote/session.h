// A client's session of the SCPI server: its input cut into lines, its error queue, its data
// format, a wait for records, and the command table that turns each unit into a call on the
// program's actions and a reply. Text in, text out: the sockets are the host layer's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "remote/scpi.h"

// The longest line a client may send; a longer one is dropped to its end with -363.
constexpr size_t REMOTE_LINE_LIMIT = 65536;
// Bytes of complete lines a session holds before it takes no more input (the client then waits
// in its socket, not the program).
constexpr size_t REMOTE_QUEUE_LIMIT = 65536;
// The longest wait for records one command may ask for.
constexpr long REMOTE_MAX_RECORDS = 100000;
constexpr int REMOTE_TRACE_POINTS = 512;

// The traces a client can read.
enum : int { REMOTE_TRACE_LIVE = 0, REMOTE_TRACE_MAX, REMOTE_TRACE_MIN, REMOTE_TRACE_REFERENCE };

// What the commands reach of the program. The program fills it in; tests give their own. Each
// call that can fail returns 0 or an SCPI error code (scpi.h).
struct RemoteActions {
    std::string (*identity)();                    // the *IDN? reply
    void (*reset)();                              // *RST: the settings' defaults, as a port switch
    uint32_t (*records)();                        // records processed since the start
    bool (*running)();                            // the acquisition runs
    void (*set_running)(bool on);                 // the stop/start button
    void (*clear_average)();                      // the average-reset button
    bool (*link_lost)();                          // the instrument no longer answers
    std::string (*report)();                      // the report's JSON line
    int (*trace)(int which, float* db);           // REMOTE_TRACE_POINTS levels in dB
    void (*frequencies)(float* hz);               // the frequency of each point, in Hz
    int (*marker)(int n, double* hz, double* db); // cursor n (1 or 2)
    int (*marker_max)(int n);                     // the peak search for cursor n
    int (*store)(int type, std::string* name);    // a document of the type, numbered in DOC
    int (*setting)(int which);                    // a SETTING_ of screen/setting_change.h
    int (*change)(int which, int value);          // changed as the menu changes it
    int (*span_count)();                          // the model's spans, as span_index counts them
    double (*span_hz)(int index);                 // a span's full scale in Hz
};

struct RemoteSession {
    uint32_t client;               // the connection it belongs to
    std::string partial;           // the line being received
    bool skipping;                 // an over-long line is dropped up to its end
    std::deque<std::string> lines; // complete lines not yet run
    size_t queued;                 // their bytes
    std::string message;           // the line being run
    size_t position;               // where its next unit starts
    bool in_message;
    std::string response; // the replies of its queries so far
    std::string path;     // the header path the next relative header starts from
    ScpiErrorQueue errors;
    bool binary;             // FORMat REAL,32
    bool awaiting;           // INITiate:RECords set a target
    uint32_t record_target;  // records() at which the wait is over
    std::string last_stored; // MMEMory:STORe:LAST?
};

// A fresh session for the connection.
void RemoteSessionReset(RemoteSession* s, uint32_t client);
// True while the session takes more input.
bool RemoteWantsInput(const RemoteSession* s);
// Takes bytes the client sent, cut into lines at LF (a CR before it is dropped).
void RemoteFeed(RemoteSession* s, const char* bytes, size_t count);
// The client has closed its side: a last line without its LF still counts.
void RemoteEndInput(RemoteSession* s);
// Runs the lines that can run now and appends their replies (each message's ending in LF) to
// out. A *OPC? or *WAI after INITiate:RECords waits for the records: the session stops there
// until a later call finds them processed.
void RemoteRun(RemoteSession* s, const RemoteActions* a, std::string* out);
// True when every line received has been run (none waits for records).
bool RemoteIdle(const RemoteSession* s);
