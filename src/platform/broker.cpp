// The MQTT client of the measurement stream on libmosquitto. A thread of its own connects
// (name look-up and TLS included), runs the library's network loop and the callbacks, and after
// a failure or a lost connection tries again with a growing pause. The library's own
// mosquitto_loop_start thread is not used: it never tries again when the first attempt fails at
// once (a broker not yet started on this machine), and it ends for good on a failed name
// look-up. The caller only queues a line and, while the broker is there and has room, hands it
// to mosquitto_publish, which in threaded mode queues the packet and wakes the network loop.
// What the threads share is under one mutex, never held across a call into the library.
#include "platform/broker.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <set>
#include <thread>

#include "platform/line_queue.h"

namespace {

// A message handed to the library: a measurement line or a status.
enum MessageKind : int { MESSAGE_LINE, MESSAGE_STATUS };

struct Broker {
    mosquitto* mosq = nullptr;
    BrokerSettings settings;
    std::string where; // host:port, for the console
    std::mutex drain;  // taken, never waited for, by the one thread handing lines over
    std::mutex mutex;  // guards the fields below
    std::condition_variable changed;
    LineQueue queue{{}, BROKER_QUEUE_LINES, 0};
    std::map<int, MessageKind> in_flight; // by message id: sent, not yet acknowledged
    std::set<int> acknowledged_early;     // acknowledged before mosquitto_publish returned
    bool connected = false;
    bool away_said = false;    // the broker's absence is said until it is back
    bool refusal_said = false; // a refused connection is said once
    bool ever_connected = false;
    bool stopping = false;
    bool disconnected = false; // the end's disconnection has happened
    bool thread_done = false;
    int offline_mid = -1;
    bool offline_acknowledged = false;
    uint64_t published = 0;
};

// Never destroyed: a connection attempt still blocked at the exit may outlive the static
// destructors.
Broker& broker = *new Broker;

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "orvante: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
}

int LinesInFlight() {
    int n = 0;
    for (const auto& [mid, kind] : broker.in_flight)
        n += kind == MESSAGE_LINE;
    return n;
}

// Notes a message the library took (under the mutex).
void Sent(int mid, MessageKind kind) {
    if (broker.acknowledged_early.erase(mid) != 0) {
        if (kind == MESSAGE_LINE) broker.published++;
        return;
    }
    broker.in_flight[mid] = kind;
}

// Hands waiting lines to the library while the broker is there and has room for them, in their
// order: one thread at a time, and a thread that finds another at it leaves the lines to it.
void Drain() {
    std::unique_lock<std::mutex> turn(broker.drain, std::try_to_lock);
    if (!turn.owns_lock()) return;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(broker.mutex);
            if (!broker.connected || LinesInFlight() >= BROKER_IN_FLIGHT ||
                !LineQueuePop(&broker.queue, &line))
                return;
        }
        int mid = 0;
        const int rc = mosquitto_publish(broker.mosq, &mid, broker.settings.topic.c_str(),
                                         static_cast<int>(line.size()), line.data(), 1, false);
        std::lock_guard<std::mutex> lock(broker.mutex);
        if (rc != MOSQ_ERR_SUCCESS) {
            LineQueueReturn(&broker.queue, std::move(line));
            return;
        }
        Sent(mid, MESSAGE_LINE);
    }
}

// Publishes the retained status; the message id, -1 when the library did not take it.
int PublishStatus(const char* status) {
    int mid = 0;
    const int rc = mosquitto_publish(broker.mosq, &mid, broker.settings.status_topic.c_str(),
                                     static_cast<int>(std::char_traits<char>::length(status)),
                                     status, 1, true);
    if (rc != MOSQ_ERR_SUCCESS) return -1;
    std::lock_guard<std::mutex> lock(broker.mutex);
    Sent(mid, MESSAGE_STATUS);
    return mid;
}

void OnConnect(mosquitto*, void*, int rc) {
    bool back = false, first = false, say_refusal = false;
    {
        std::lock_guard<std::mutex> lock(broker.mutex);
        if (rc == 0) {
            first = !broker.ever_connected;
            broker.connected = true;
            broker.ever_connected = true;
            back = broker.away_said;
            broker.away_said = false;
            broker.refusal_said = false;
        } else if (!broker.refusal_said) {
            broker.refusal_said = true;
            say_refusal = true;
        }
        broker.changed.notify_all();
    }
    if (say_refusal)
        Say("the broker at %s refuses the connection: %s; trying again with a growing pause",
            broker.where.c_str(), mosquitto_connack_string(rc));
    if (rc != 0) return;
    if (back)
        Say(first ? "the broker at %s is there now: the stream begins"
                  : "the broker at %s is there again: the stream goes on",
            broker.where.c_str());
    PublishStatus("online");
    Drain();
}

void OnDisconnect(mosquitto*, void*, int rc) {
    bool say = false;
    {
        std::lock_guard<std::mutex> lock(broker.mutex);
        broker.connected = false;
        if (broker.stopping) {
            broker.disconnected = true;
        } else if (rc != 0 && !broker.away_said) {
            broker.away_said = true;
            say = true;
        }
        broker.changed.notify_all();
    }
    if (say)
        Say("the broker at %s went away (%s): reconnecting with a growing pause; the last %d "
            "lines wait for it",
            broker.where.c_str(), mosquitto_strerror(rc), BROKER_QUEUE_LINES);
}

void OnPublish(mosquitto*, void*, int mid) {
    {
        std::lock_guard<std::mutex> lock(broker.mutex);
        auto it = broker.in_flight.find(mid);
        if (it == broker.in_flight.end()) {
            broker.acknowledged_early.insert(mid);
        } else {
            if (it->second == MESSAGE_LINE) broker.published++;
            broker.in_flight.erase(it);
        }
        if (mid == broker.offline_mid) broker.offline_acknowledged = true;
        broker.changed.notify_all();
    }
    Drain();
}

// The pause before the next connection attempt: 1, 2, 4 ... 30 seconds.
constexpr int FIRST_PAUSE_S = 1;
constexpr int LONGEST_PAUSE_S = 30;
// How long the network loop waits for traffic: the keep-alive's own period (a line to send
// wakes it at once).
constexpr int KEEPALIVE_S = 30;

// The connection thread: connect, run the network loop while connected, pause, again.
void ConnectionThread() {
    int pause = FIRST_PAUSE_S;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(broker.mutex);
            if (broker.stopping) break;
        }
        int rc = mosquitto_connect(broker.mosq, broker.settings.host.c_str(), broker.settings.port,
                                   KEEPALIVE_S);
        if (rc == MOSQ_ERR_SUCCESS) {
            // The network loop returns on a lost connection, a refused one (after the connect
            // callback) and after the end's disconnection.
            while ((rc = mosquitto_loop(broker.mosq, KEEPALIVE_S * 1000, 1)) == MOSQ_ERR_SUCCESS) {
            }
            std::lock_guard<std::mutex> lock(broker.mutex);
            if (broker.ever_connected) pause = FIRST_PAUSE_S;
        } else {
            const char* why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
            bool say = false, before = false;
            {
                std::lock_guard<std::mutex> lock(broker.mutex);
                say = !broker.away_said && !broker.stopping;
                broker.away_said = true;
                before = broker.ever_connected;
            }
            if (say)
                Say(before ? "the broker at %s cannot be reached (%s): reconnecting with a "
                             "growing pause"
                           : "no broker at %s yet (%s): connecting with a growing pause",
                    broker.where.c_str(), why);
        }
        std::unique_lock<std::mutex> lock(broker.mutex);
        if (broker.stopping) break;
        broker.changed.wait_for(lock, std::chrono::seconds(pause), [] { return broker.stopping; });
        pause = pause * 2 > LONGEST_PAUSE_S ? LONGEST_PAUSE_S : pause * 2;
    }
    std::lock_guard<std::mutex> lock(broker.mutex);
    broker.thread_done = true;
    broker.connected = false;
    broker.changed.notify_all();
}

void Release() {
    mosquitto_destroy(broker.mosq);
    broker.mosq = nullptr;
    mosquitto_lib_cleanup();
}

} // namespace

int BrokerStart(const BrokerSettings& settings, std::string* reason) {
    mosquitto_lib_init();
    {
        std::lock_guard<std::mutex> lock(broker.mutex);
        broker.settings = settings;
        broker.where = (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]"
                                                                     : settings.host) +
                       ":" + std::to_string(settings.port);
        broker.queue = LineQueue{{}, BROKER_QUEUE_LINES, 0};
        broker.in_flight.clear();
        broker.acknowledged_early.clear();
        broker.connected = broker.away_said = broker.refusal_said = broker.ever_connected = false;
        broker.stopping = broker.disconnected = broker.offline_acknowledged = false;
        broker.thread_done = false;
        broker.offline_mid = -1;
        broker.published = 0;
    }
    broker.mosq = mosquitto_new(nullptr, true, nullptr);
    if (!broker.mosq) {
        *reason = "the MQTT library could not make a client";
        mosquitto_lib_cleanup();
        return BROKER_NO_CLIENT;
    }
    mosquitto* m = broker.mosq;
    mosquitto_threaded_set(m, true); // published from the caller's thread, looped in ours
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m, BROKER_IN_FLIGHT + 2); // the lines and two statuses
    int rc = mosquitto_will_set(m, settings.status_topic.c_str(), 7, "offline", 1, true);
    if (rc == MOSQ_ERR_SUCCESS && !settings.user.empty())
        rc = mosquitto_username_pw_set(m, settings.user.c_str(),
                                       settings.password.empty() ? nullptr
                                                                 : settings.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && settings.tls) {
        // The system's certificate store: the directory of hashed CA certificates, and the
        // library's own use of the system's default paths where it has it.
        rc = mosquitto_tls_set(m, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_NOT_SUPPORTED) {
            *reason = "this MQTT library has no TLS (mqtts://)";
            Release();
            return BROKER_NO_TLS;
        }
        mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *reason = mosquitto_strerror(rc);
        Release();
        return BROKER_REFUSED;
    }
    mosquitto_connect_callback_set(m, OnConnect);
    mosquitto_disconnect_callback_set(m, OnDisconnect);
    mosquitto_publish_callback_set(m, OnPublish);
    std::thread(ConnectionThread).detach();
    return BROKER_OK;
}

bool BrokerRunning() {
    return broker.mosq != nullptr && !broker.stopping; // the caller's thread alone sets it
}

void BrokerPublish(const std::string& line) {
    if (!BrokerRunning()) return;
    {
        std::lock_guard<std::mutex> lock(broker.mutex);
        LineQueuePush(&broker.queue, line);
    }
    Drain();
}

BrokerCounts BrokerStop(int wait_ms) {
    if (!BrokerRunning()) return BrokerCounts{0, 0, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool connected;
    {
        std::unique_lock<std::mutex> lock(broker.mutex);
        broker.stopping = true;
        broker.changed.notify_all();
        broker.changed.wait_until(lock, until, [] {
            return !broker.connected || (broker.queue.lines.empty() && LinesInFlight() == 0);
        });
        connected = broker.connected;
    }
    if (connected) {
        const int mid = PublishStatus("offline");
        std::unique_lock<std::mutex> lock(broker.mutex);
        broker.offline_mid = mid;
        broker.offline_acknowledged = mid < 0 || broker.in_flight.count(mid) == 0;
        broker.changed.wait_until(lock, until,
                                  [] { return !broker.connected || broker.offline_acknowledged; });
    }
    mosquitto_disconnect(broker.mosq); // also wakes the network loop
    BrokerCounts counts;
    bool done;
    {
        std::unique_lock<std::mutex> lock(broker.mutex);
        // The thread ends at once unless it is inside a connection attempt (a host that does not
        // answer); the end does not wait for that.
        broker.changed.wait_until(lock, until + std::chrono::milliseconds(500),
                                  [] { return broker.thread_done; });
        done = broker.thread_done;
        counts = BrokerCounts{broker.published, broker.queue.dropped,
                              broker.queue.lines.size() + static_cast<uint64_t>(LinesInFlight())};
    }
    if (done) Release(); // else the thread still uses the client, until the exit ends it
    return counts;
}
