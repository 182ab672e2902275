// The measurement stream: the log and the broker, fed the same line a record.
#include "app/measure_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doc/measure_report.h"
#include "platform/broker.h"
#include "platform/line_log.h"
#include "platform/private_file.h"
#include "platform/result_output.h"
#include "remote/stream_target.h"
#include "screen/measure_readout.h"

namespace {

// How long the end waits for a reader or a broker that is there but slow.
constexpr int STREAM_END_WAIT_MS = 2000;

// Shared by the start, the per-record call and the stop. The log flag is true only between a
// successful open and StopMeasureStream, and decides whether lines are written and whether there
// is a log to close.
struct StreamState {
    bool log;
    bool log_end_said; // a failed write is said once
    // Points into the program options without a copy, so that text must stay valid until
    // StopMeasureStream has printed its messages.
    const char* log_path;
};

StreamState stream = {false, false, nullptr};

// Gives back 1, the failure result of its callers, so that they can print the reason and leave in
// one statement.
int Refuse(const char* what, const std::string& why) {
    std::fprintf(stderr, "orvante: %s: %s\n", what, why.c_str());
    return 1;
}

// The broker's user name and password: from the file of --publish-credentials, else from the
// environment. 0, or 1 after saying why they cannot be used.
int ReadCredentials(const ProgramOptions& options, BrokerSettings* settings) {
    // A given file decides alone: the environment is not consulted, even when the file is refused.
    if (const char* path = options.publish_credentials) {
        std::string text;
        unsigned mode = 0;
        int error = 0;
        const int status = HostReadPrivateFile(path, &text, &mode, &error);
        const std::string what = std::string("--publish-credentials ") + path;
        char octal[8];
        // The mode as chmod takes it, so 0644 prints as "0644"; only the message about a file
        // others may read uses it.
        std::snprintf(octal, sizeof octal, "%04o", mode);
        switch (status) {
        case PRIVATE_FILE_OK:
            break;
        case PRIVATE_FILE_MISSING:
            return Refuse(what.c_str(), std::strerror(error));
        case PRIVATE_FILE_NOT_REGULAR:
            return Refuse(what.c_str(), "not a regular file");
        case PRIVATE_FILE_NOT_OWNED:
            return Refuse(what.c_str(), "the file belongs to another user");
        case PRIVATE_FILE_LOOSE:
            return Refuse(what.c_str(), std::string("others than its owner may read it (mode ") +
                                            octal +
                                            "): chmod 600 it, and change the password "
                                            "if others may have read it");
        default:
            return Refuse(what.c_str(), "far longer than a user name and a password");
        }
        if (ParseCredentials(text, &settings->user, &settings->password) != CREDENTIALS_OK)
            return Refuse(what.c_str(), "the user name goes on the first line, the password on "
                                        "the second, and nothing after them");
        return 0;
    }
    const char* user = std::getenv("ORVANTE_MQTT_USER");
    const char* password = std::getenv("ORVANTE_MQTT_PASSWORD");
    // An empty variable counts as unset here: password "x" with an empty user name is refused,
    // while an empty password alone passes.
    if (password && *password && !(user && *user))
        return Refuse("ORVANTE_MQTT_PASSWORD", "a password needs ORVANTE_MQTT_USER beside it");
    // A variable that is not set leaves the empty string StartMeasureStream put there; having
    // neither is no error.
    if (user) settings->user = user;
    if (password) settings->password = password;
    return 0;
}

void SayLogEnd() {
    const LineLogCounts c = LineLogCountsNow();
    // This runs after each logged line, so the flag keeps a lasting error from being reported with
    // every record.
    if (c.error == 0 || stream.log_end_said) return;
    stream.log_end_said = true;
    std::fprintf(stderr, "orvante: the log %s ends after %llu lines: %s%s\n", stream.log_path,
                 static_cast<unsigned long long>(c.written), std::strerror(c.error),
                 c.error == EPIPE ? " (its reader has gone); the analysis goes on" : "");
}

} // namespace

int StartMeasureStream(const ProgramOptions& options) {
    stream = StreamState{false, false, options.log_path};
    const char* url = options.publish_url;
    if (stream.log_path) {
        // With "-" the log lines themselves go to the standard output, so the console messages are
        // moved away before the first line can mix with them.
        if (std::strcmp(stream.log_path, "-") == 0) HostConsoleToStderr();
        std::string reason;
        if (LineLogOpen(stream.log_path, &reason) != LINE_LOG_OK)
            return Refuse((std::string("--log ") + stream.log_path + " cannot be written").c_str(),
                          reason);
        // Set only once the log is open. If the broker part below fails, the flag stays set, so
        // StopMeasureStream can still close the log.
        stream.log = true;
    }
    if (url) {
        BrokerAddress address;
        if (ParsePublishUrl(url, &address) != STREAM_TARGET_OK) return 1; // checked before
        // The two empty strings are the user name and password, which ReadCredentials fills in
        // before the broker is started.
        BrokerSettings settings{address.host,         address.port, address.tls, address.topic,
                                address.status_topic, "",           ""};
        if (ReadCredentials(options, &settings) != 0) return 1;
        std::string reason;
        if (BrokerStart(settings, &reason) != BROKER_OK)
            return Refuse((std::string("--publish ") + url).c_str(), reason);
    }
    // The lines carry the sine fit's figures, as a report's do.
    if (stream.log || url) SetFitWanted(FIT_WANTED_STREAM, true);
    return 0;
}

void StreamRecord(const Spectrum& spectrum) {
    // With neither output in use, the report line is not even built.
    if (!stream.log && !BrokerRunning()) return;
    // Built once, so the log and the broker get the same text for a record.
    const std::string line = MeasureReportLine(spectrum);
    if (stream.log) {
        LineLogWrite(line);
        SayLogEnd();
    }
    BrokerPublish(line);
}

void StopMeasureStream() {
    if (stream.log) {
        // The log and the broker are ended one after the other, each with its own wait of 2000 ms,
        // so two slow receivers can hold the end for about four seconds.
        const LineLogCounts c = LineLogClose(STREAM_END_WAIT_MS);
        // Drops are reported only for a log that met no error. The total is the sum of both
        // counts: 10 dropped and 990 written reads as 10 of 1000.
        if (c.dropped > 0 && c.error == 0)
            std::fprintf(stderr,
                         "orvante: the log %s dropped %llu of %llu lines: its reader did not keep "
                         "up\n",
                         stream.log_path, static_cast<unsigned long long>(c.dropped),
                         static_cast<unsigned long long>(c.dropped + c.written));
        // From here StreamRecord writes no more to the log, and a second stop does not close it
        // again.
        stream.log = false;
    }
    if (BrokerRunning()) {
        const BrokerCounts c = BrokerStop(STREAM_END_WAIT_MS);
        // Nothing is said when every line was delivered; lines dropped during the run and lines
        // still waiting at the end are counted apart.
        if (c.dropped > 0 || c.left > 0)
            std::fprintf(stderr,
                         "orvante: the broker took %llu lines; %llu were dropped while it was "
                         "away or slow, %llu were not delivered at the end\n",
                         static_cast<unsigned long long>(c.published),
                         static_cast<unsigned long long>(c.dropped),
                         static_cast<unsigned long long>(c.left));
    }
}
