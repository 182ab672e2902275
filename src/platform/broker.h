// The MQTT client of the measurement stream (libmosquitto). It takes lines to publish and never
// blocks its caller: a thread of the client's own connects, sends and reconnects with a growing
// pause, and at most BROKER_QUEUE_LINES lines wait while the broker is away (the oldest go
// first). TOPIC/status holds "online" (retained) while the client runs and "offline" after it,
// published at the end and left with the broker as the last will for a run that dies.
#pragma once

#include <cstdint>
#include <string>

constexpr int BROKER_QUEUE_LINES = 100;
// Lines handed to the library and not yet acknowledged by the broker (quality of service 1:
// a line lost with a connection is sent again on the next).
constexpr int BROKER_IN_FLIGHT = 10;

enum BrokerStatus : int {
    BROKER_OK = 0,
    BROKER_NO_CLIENT, // the library could not make a client (memory)
    BROKER_NO_TLS,    // mqtts:// with a library built without TLS, or no system certificates
    BROKER_REFUSED,   // the library refused the settings (the reason is given)
};

struct BrokerSettings {
    std::string host;
    int port;
    bool tls;
    std::string topic;
    std::string status_topic;
    std::string user;     // empty for none
    std::string password; // empty for none
};

// Starts the client and returns at once; connecting is the client thread's work, and a broker
// that is not there is only said on the console (once) and tried again and again. A failure
// gives its reason in *reason.
int BrokerStart(const BrokerSettings& settings, std::string* reason);
bool BrokerRunning();

// Hands a line over for publishing; never blocks and never fails (a line that cannot wait is
// counted as dropped).
void BrokerPublish(const std::string& line);

struct BrokerCounts {
    uint64_t published; // lines the broker has acknowledged
    uint64_t dropped;   // lines dropped, oldest first, while the broker was away or slow
    uint64_t left;      // lines still waiting or unacknowledged at the end
};

// Publishes what waits and "offline" while the broker is there, waiting at most wait_ms for it,
// disconnects and ends the client's thread (one inside a connection attempt to a host that does
// not answer is left to the exit).
BrokerCounts BrokerStop(int wait_ms);
