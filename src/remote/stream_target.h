// Where the measurement stream goes: the broker address of `--publish mqtt://HOST[:PORT]/TOPIC`
// and the user name and password of a credentials text. Text in, a record out; nothing here
// touches the network.
#pragma once

#include <string>

enum StreamTargetStatus : int {
    STREAM_TARGET_OK = 0,
    STREAM_TARGET_SCHEME,      // neither mqtt:// nor mqtts://
    STREAM_TARGET_CREDENTIALS, // a user name or password in the address
    STREAM_TARGET_HOST,        // no host, a bracket left open, or a character no host has
    STREAM_TARGET_PORT,        // not a number from 1 to 65535
    STREAM_TARGET_TOPIC,       // none, a wildcard, a control character or a broker's own ($...)
};

constexpr int MQTT_PORT = 1883;
constexpr int MQTTS_PORT = 8883;

struct BrokerAddress {
    std::string host; // without the brackets of an IPv6 address
    int port;
    bool tls;
    std::string topic;        // the measurement lines
    std::string status_topic; // TOPIC/status: "online" while the analyser runs, then "offline"
};

// Reads the address; on a failure *out is left as it was.
int ParsePublishUrl(const char* url, BrokerAddress* out);
// What is wrong with an address, in words, for the status ParsePublishUrl returned.
const char* StreamTargetError(int status);

enum CredentialsStatus : int {
    CREDENTIALS_OK = 0,
    CREDENTIALS_NO_USER,  // the first line is empty
    CREDENTIALS_TOO_LONG, // more than two lines, or a line longer than an MQTT string takes
};

// A credentials text: the user name on the first line, the password (which may be missing) on
// the second; each line ends with LF or CRLF, the last may end without one.
int ParseCredentials(const std::string& text, std::string* user, std::string* password);
