// The broker address and the credentials text of the measurement stream.
#include "remote/stream_target.h"

#include <cstring>

namespace {

// The longest string an MQTT packet carries.
constexpr size_t MQTT_STRING_MAX = 65535;

// Looks at one character at a time, so it does not check the form of the whole address. The colon
// and the percent sign (an IPv6 zone) pass only for a host that stood in brackets.
bool HostCharacter(char c, bool bracketed) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == '.' || c == '-' || c == '_') return true;
    return bracketed && (c == ':' || c == '%');
}

// A topic the analyser may publish to: no wildcards, no control characters, not the broker's
// own tree (topics that begin with '$').
bool PublishableTopic(const std::string& topic) {
    // The suffix counts here because the status topic is built from this one: 65535 - 7 leaves at
    // most 65528 bytes.
    if (topic.empty() || topic.size() + std::strlen("/status") > MQTT_STRING_MAX) return false;
    if (topic[0] == '$') return false;
    for (char c : topic) {
        // Where char is signed, a UTF-8 byte from 0x80 up would be negative and be refused as a
        // control character.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '+' || c == '#' || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

} // namespace

int ParsePublishUrl(const char* url, BrokerAddress* out) {
    BrokerAddress a{};
    const char* p = url;
    if (std::strncmp(p, "mqtt://", 7) == 0) {
        p += 7;
        a.tls = false;
        a.port = MQTT_PORT;
    } else if (std::strncmp(p, "mqtts://", 8) == 0) {
        p += 8;
        a.tls = true;
        a.port = MQTTS_PORT;
    } else {
        return STREAM_TARGET_SCHEME;
    }
    const char* slash = std::strchr(p, '/');
    const char* authority_end = slash ? slash : p + std::strlen(p);
    for (const char* c = p; c < authority_end; c++)
        if (*c == '@') return STREAM_TARGET_CREDENTIALS;

    const char* host_end;
    if (*p == '[') {
        // The search is bounded, so a ] in the topic cannot close the bracket.
        const char* close = static_cast<const char*>(std::memchr(p, ']', authority_end - p));
        if (!close) return STREAM_TARGET_HOST;
        a.host.assign(p + 1, close);
        host_end = close + 1;
        if (host_end != authority_end && *host_end != ':') return STREAM_TARGET_HOST;
    } else {
        host_end = p;
        while (host_end < authority_end && *host_end != ':')
            host_end++;
        a.host.assign(p, host_end);
    }
    if (a.host.empty()) return STREAM_TARGET_HOST;
    // p still points at the start of the authority, so *p tells whether the host was bracketed.
    for (char c : a.host)
        if (!HostCharacter(c, *p == '[')) return STREAM_TARGET_HOST;

    if (host_end < authority_end) { // ":PORT"
        const char* digits = host_end + 1;
        // Refuses "host:" without digits. Five digits at most keep the sum below at 99999 or less,
        // so it cannot overflow; leading zeros count as digits.
        if (digits == authority_end || authority_end - digits > 5) return STREAM_TARGET_PORT;
        int port = 0;
        for (const char* c = digits; c < authority_end; c++) {
            if (*c < '0' || *c > '9') return STREAM_TARGET_PORT;
            port = port * 10 + (*c - '0');
        }
        if (port < 1 || port > 65535) return STREAM_TARGET_PORT;
        a.port = port;
    }

    if (!slash) return STREAM_TARGET_TOPIC;
    a.topic = slash + 1;
    if (!PublishableTopic(a.topic)) return STREAM_TARGET_TOPIC;
    a.status_topic = a.topic + "/status";
    *out = a;
    return STREAM_TARGET_OK;
}

const char* StreamTargetError(int status) {
    switch (status) {
    case STREAM_TARGET_OK:
        return "no error";
    case STREAM_TARGET_SCHEME:
        return "the address begins with mqtt:// or mqtts://";
    case STREAM_TARGET_CREDENTIALS:
        return "a user name or password never goes on the command line: set ORVANTE_MQTT_USER "
               "and ORVANTE_MQTT_PASSWORD, or name a file with --publish-credentials";
    case STREAM_TARGET_HOST:
        return "the address has no host name or address ([...] around an IPv6 address)";
    case STREAM_TARGET_PORT:
        return "the port is a number from 1 to 65535";
    case STREAM_TARGET_TOPIC:
        return "the topic after the host is missing, or has a wildcard (+ #), a control "
               "character or a leading $";
    default:
        return "unknown error";
    }
}

// Both outputs are written only on success; a missing password comes out as an empty string.
int ParseCredentials(const std::string& text, std::string* user, std::string* password) {
    std::string lines[2];
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t len = end - start;
        if (len > 0 && text[start + len - 1] == '\r') len--;
        if (count == 2) {
            // Only empty lines may follow the password.
            if (len != 0) return CREDENTIALS_TOO_LONG;
        } else {
            if (len > MQTT_STRING_MAX) return CREDENTIALS_TOO_LONG;
            lines[count++] = text.substr(start, len);
        }
        // Steps over the LF. Without one, end is the text's size and the loop ends; "u\np\n" gives
        // two lines, not a third empty one.
        start = end + 1;
    }
    if (lines[0].empty()) return CREDENTIALS_NO_USER;
    *user = lines[0];
    *password = lines[1];
    return CREDENTIALS_OK;
}
