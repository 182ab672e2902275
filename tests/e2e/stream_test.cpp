// The measurement stream end to end: the real program publishes to a real broker (mosquitto,
// started here on a free loopback port with a configuration of the test's own) and
// mosquitto_sub takes what arrives; the log goes to a file and to a pipe whose reader takes
// nothing until the end. What arrives is parsed by Python's json module.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Join;

bool Have(const char* command) {
    return std::system(Join({"command -v ", command, " >/dev/null 2>&1"}).c_str()) == 0;
}

bool HaveTools() {
    return Have("mosquitto") && Have("mosquitto_sub") && Have("mosquitto_pub") &&
           Have("mosquitto_passwd") && Have("python3");
}

int Sh(const std::string& command) {
    return std::system(command.c_str());
}

// Waits until the condition holds; false when it has not within the hang limit.
template <class Condition> bool WaitUntil(Condition condition) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(program_run::kHangLimitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The record count of a report line, -1 when it has none.
int RecordsOf(const std::string& line) {
    const size_t at = line.find("\"records\":");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 10);
}

// A loopback port no one listens on now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return up;
}

// True while the process runs (a zombie has ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close_paren = all.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < all.size() &&
           all[close_paren + 2] != 'Z';
}

pid_t ReadPid(const fs::path& path) {
    pid_t pid = -1;
    std::ifstream(path) >> pid;
    return pid;
}

// Each line of a subscriber's output ("topic payload") or of a log (the payload alone) read by
// Python's json: "line RECORDS STATUS MODEL FUNDAMENTAL_HZ" for a measurement, "status TEXT"
// for the status topic, "other" for the rest.
const char* const STREAM_READER = R"(import json, sys
topic = sys.argv[2]
for text in open(sys.argv[1], encoding='utf-8').read().splitlines():
    if topic == '-':
        t, payload = '-', text
    else:
        t, _, payload = text.partition(' ')
    if t == topic:
        d = json.loads(payload)
        print('line %d %s %s %s' % (d['records'], d['status'], d['model'], d['fundamental_hz']))
    elif t == topic + '/status':
        print('status ' + payload)
    else:
        print('other')
)";

struct Parsed {
    std::vector<int> records; // of the measurement lines, in their order
    std::vector<std::string> statuses;
    std::vector<std::string> bad; // a measurement line without the simulator's tone in it
};

// Started as root, mosquitto would drop to its own user, which cannot reach the test's
// directory: it stays the user the test runs as.
std::string RunAs() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? Join({"user ", pw->pw_name, "\n"}) : "";
}

struct StreamTest : program_run::ProgramTest {
    int port = -1;
    std::string topic = "lab/bench1";
    std::string broker_config; // lines added to the broker's configuration

    void TearDown() override {
        for (const char* name : {"sub.pid", "mq.pid"}) {
            const pid_t pid = ReadPid(dir / name);
            if (pid > 0 && Alive(pid)) kill(pid, SIGKILL);
        }
        ProgramTest::TearDown();
    }

    // Starts the broker (again: on the same port, with its saved state) and waits until it
    // takes connections.
    void StartBroker() {
        if (port < 0) port = FreePort();
        ASSERT_GT(port, 0);
        test_dir::WriteText(
            dir / "mosquitto.conf",
            Join({"listener ", std::to_string(port),
                  " 127.0.0.1\npersistence true\npersistence_location ", dir.string(), "/\n",
                  RunAs(), broker_config.empty() ? "allow_anonymous true\n" : "", broker_config}));
        ASSERT_EQ(Sh(Join({"cd '", dir.string(),
                           "' && (mosquitto -c mosquitto.conf >>mq.log 2>&1 & echo $! >mq.pid)"})),
                  0);
        ASSERT_TRUE(WaitUntil([&] { return Listening(port); }))
            << test_dir::ReadText(dir / "mq.log");
    }
    // Ends the broker as a service stop does (it saves its sessions) and waits for its end.
    void StopBroker() {
        const pid_t pid = ReadPid(dir / "mq.pid");
        ASSERT_GT(pid, 0);
        kill(pid, SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return !Alive(pid); }));
    }
    // Starts mosquitto_sub with a session the broker keeps (a client id of its own, quality of
    // service 1), so that it misses nothing across a restart, and waits until it is subscribed.
    void StartSubscriber(const std::string& login = "") {
        ASSERT_EQ(Sh(Join({"cd '", dir.string(), "' && (mosquitto_sub -h 127.0.0.1 -p ",
                           std::to_string(port), login, " -c -i orvante-test -q 1 -v -t '", topic,
                           "/#' -t probe >sub.txt 2>sub.err & echo $! >sub.pid)"})),
                  0);
        ASSERT_TRUE(WaitUntil([&] {
            Sh(Join({"mosquitto_pub -h 127.0.0.1 -p ", std::to_string(port), login,
                     " -q 1 -t probe -m ready >/dev/null 2>&1"}));
            return test_dir::ReadText(dir / "sub.txt").find("probe ready") != std::string::npos;
        })) << test_dir::ReadText(dir / "sub.err");
    }
    void StopSubscriber() { kill(ReadPid(dir / "sub.pid"), SIGTERM); }

    size_t Received() { return Count(test_dir::ReadText(dir / "sub.txt"), topic + " {"); }
    bool LastStatusIs(const std::string& status) {
        std::string last;
        for (const std::string& l : Lines(dir / "sub.txt"))
            if (l.rfind(topic + "/status ", 0) == 0) last = l.substr(topic.size() + 8);
        return last == status;
    }

    // The file read by Python (topic "-": a log of payloads alone).
    Parsed Parse(const std::string& name, const std::string& which) {
        test_dir::WriteText(dir / "stream_reader.py", STREAM_READER);
        EXPECT_EQ(Sh(Join({"cd '", dir.string(), "' && python3 stream_reader.py '", name, "' '",
                           which, "' >parsed.txt 2>parsed.err"})),
                  0)
            << test_dir::ReadText(dir / "parsed.err");
        Parsed p;
        for (const std::string& l : Lines(dir / "parsed.txt")) {
            std::istringstream in(l);
            std::string kind, status, model;
            double hz = 0;
            int records = -1;
            in >> kind;
            if (kind == "status") {
                in >> status;
                p.statuses.push_back(status);
            } else if (kind == "line") {
                in >> records >> status >> model >> hz;
                p.records.push_back(records);
                // The simulator's default signal: a 1 kHz tone.
                if (status != "ok" || model != "TDS210" || std::abs(hz - 1000.0) > 1.0)
                    p.bad.push_back(l);
            }
        }
        return p;
    }

    std::string Publish() {
        return Join({"--publish mqtt://127.0.0.1:", std::to_string(port), "/", topic});
    }
};

// Record numbers as a set, and whether they run without a gap.
std::set<int> Set(const std::vector<int>& v) {
    return std::set<int>(v.begin(), v.end());
}
bool WithoutGap(const std::set<int>& s) {
    return !s.empty() && *s.rbegin() - *s.begin() + 1 == static_cast<int>(s.size());
}

// Lines arrive and carry the measurement, byte for byte the log's; the status is online, then
// offline at the end; the broker stopped and started again mid-run costs no record.
TEST_F(StreamTest, EveryRecordReachesTheBrokerAcrossARestart) {
    if (!HaveTools()) GTEST_SKIP() << "no mosquitto, mosquitto-clients or python3";
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartSubscriber());
    Start(Join({"--log stream.log ", Publish()}), "");
    ASSERT_TRUE(WaitUntil([&] { return Received() >= 3; })) << Output();
    ASSERT_NO_FATAL_FAILURE(StopBroker());
    const size_t at_stop = Lines(dir / "stream.log").size();
    // The analysis goes on while the broker is away.
    ASSERT_TRUE(WaitUntil([&] { return Lines(dir / "stream.log").size() >= at_stop + 5; }))
        << Output();
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    const size_t at_start = Lines(dir / "stream.log").size();
    ASSERT_TRUE(WaitUntil([&] { return Received() >= at_start + 2; })) << Output();
    Signal(SIGTERM);
    ASSERT_EQ(ExitCode(), 0) << Output();
    ASSERT_TRUE(WaitUntil([&] { return LastStatusIs("offline"); }))
        << test_dir::ReadText(dir / "sub.txt");
    StopSubscriber();
    ASSERT_NO_FATAL_FAILURE(StopBroker());

    const Parsed sub = Parse("sub.txt", topic);
    const Parsed log = Parse("stream.log", "-");
    EXPECT_TRUE(sub.bad.empty()) << sub.bad.front();
    EXPECT_TRUE(log.bad.empty()) << log.bad.front();
    // Every record the log had reached the broker (a line sent again after the restart may
    // come twice), and the log itself has no gap.
    EXPECT_EQ(Set(sub.records), Set(log.records));
    EXPECT_TRUE(WithoutGap(Set(log.records)));
    EXPECT_EQ(log.records.size(), Set(log.records).size());
    EXPECT_GT(log.records.size(), at_start);
    // The same line both ways.
    std::map<int, std::string> logged;
    for (const std::string& l : Lines(dir / "stream.log"))
        logged[RecordsOf(l)] = l;
    for (const std::string& l : Lines(dir / "sub.txt"))
        if (l.rfind(topic + " ", 0) == 0) {
            EXPECT_EQ(l.substr(topic.size() + 1), logged[RecordsOf(l)]);
        }
    // online, (offline: the broker ending with the analyser still on it gives the last will),
    // online again after the restart, offline at the end.
    ASSERT_FALSE(sub.statuses.empty());
    EXPECT_EQ(sub.statuses.front(), "online");
    EXPECT_EQ(sub.statuses.back(), "offline");
    EXPECT_GE(std::count(sub.statuses.begin(), sub.statuses.end(), "online"), 2);
    // Said once, and said when it is over.
    const std::string out = Output();
    EXPECT_EQ(Count(out, "went away"), 1u) << out;
    EXPECT_EQ(Count(out, "is there again"), 1u) << out;
}

// A broker that is not there at the start: the lines wait for it, the last 100 of them, and
// the ones before are dropped and counted. The acquisition stops after 300 records (F1), so
// the lines to come are known.
TEST_F(StreamTest, ABrokerThatComesLateGetsTheLastHundredLines) {
    if (!HaveTools()) GTEST_SKIP() << "no mosquitto, mosquitto-clients or python3";
    // The subscriber's session is made now and kept by the broker while it is down.
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartSubscriber());
    ASSERT_NO_FATAL_FAILURE(StopBroker());
    Start(Join({"--sim-unpaced --log stream.log ", Publish()}), "records 300\nkey F1\n");
    ASSERT_TRUE(WaitFor("sim.log"));
    ASSERT_TRUE(WaitUntil([&] {
        return Output().find("no broker at") != std::string::npos &&
               Lines(dir / "stream.log").size() >= 300;
    })) << Output();
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_TRUE(WaitUntil([&] { return Received() >= 100; })) << Output();
    Signal(SIGTERM);
    ASSERT_EQ(ExitCode(), 0) << Output();
    ASSERT_TRUE(WaitUntil([&] { return LastStatusIs("offline"); }));
    StopSubscriber();
    ASSERT_NO_FATAL_FAILURE(StopBroker());

    const Parsed sub = Parse("sub.txt", topic);
    const Parsed log = Parse("stream.log", "-");
    // The broker got the log's last 100 lines, and only those.
    ASSERT_GE(log.records.size(), 300u);
    EXPECT_EQ(Set(sub.records), Set(std::vector<int>(log.records.end() - 100, log.records.end())));
    const size_t dropped = log.records.size() - 100;
    const std::string out = Output();
    EXPECT_EQ(Count(out, "no broker at 127.0.0.1:" + std::to_string(port) + " yet"), 1u) << out;
    EXPECT_NE(out.find(Join({std::to_string(dropped), " were dropped while it was away"})),
              std::string::npos)
        << out;
}

// The broker asks for a user name and password: from a file only its owner reads, or from the
// environment; a file others may read is refused before anything starts, a wrong password is
// said and the analysis goes on.
TEST_F(StreamTest, CredentialsFromAPrivateFileOrTheEnvironment) {
    if (!HaveTools()) GTEST_SKIP() << "no mosquitto, mosquitto-clients or python3";
    ASSERT_EQ(
        Sh(Join({"mosquitto_passwd -c -b '", dir.string(), "/passwd' bench S3cret-pw >/dev/null"})),
        0);
    chmod((dir / "passwd").c_str(), 0600);
    broker_config = Join({"allow_anonymous false\npassword_file ", dir.string(), "/passwd\n"});
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartSubscriber(" -u bench -P S3cret-pw"));
    const struct {
        const char* name;
        const char* credentials; // the file's text, nullptr for none
        mode_t mode;
        const char* environment;
        int rc;
        const char* said;
        bool lines; // lines reach the broker
    } cases[] = {
        {"file", "bench\nS3cret-pw\n", 0600, "", 0, nullptr, true},
        {"environment", nullptr, 0, "ORVANTE_MQTT_USER=bench ORVANTE_MQTT_PASSWORD=S3cret-pw", 0,
         nullptr, true},
        {"file others may read", "bench\nS3cret-pw\n", 0644, "", 1, "(mode 0644): chmod 600",
         false},
        {"wrong password", nullptr, 0, "ORVANTE_MQTT_USER=bench ORVANTE_MQTT_PASSWORD=wrong", 0,
         "refuses the connection", false},
        {"password alone", nullptr, 0, "ORVANTE_MQTT_PASSWORD=S3cret-pw", 1,
         "a password needs ORVANTE_MQTT_USER", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Below the subscriber's lab/bench1/#.
        topic = Join({"lab/bench1/case", std::to_string(&c - cases)});
        std::string args = Join({"--headless --sim --measure 3 ", Publish()});
        if (c.credentials) {
            test_dir::WriteText(dir / "bench.cred", c.credentials);
            chmod((dir / "bench.cred").c_str(), c.mode);
            args += " --publish-credentials bench.cred";
        }
        environment = Join({"-u ORVANTE_MQTT_USER -u ORVANTE_MQTT_PASSWORD ", c.environment});
        const size_t before = Count(test_dir::ReadText(dir / "sub.txt"), topic + " {");
        EXPECT_EQ(RunProgram(args, std::nullopt), c.rc) << Output();
        if (c.said) {
            EXPECT_EQ(Count(Output(), c.said), 1u) << Output();
        }
        if (c.lines) {
            EXPECT_TRUE(WaitUntil([&] { return LastStatusIs("offline"); }));
            EXPECT_GT(Received(), before);
        } else {
            EXPECT_EQ(Received(), before);
        }
        // A password is never shown.
        EXPECT_EQ(Output().find("S3cret"), std::string::npos) << Output();
    }
    StopSubscriber();
    ASSERT_NO_FATAL_FAILURE(StopBroker());
}

// What the stream cannot start with ends the start with its reason.
TEST_F(StreamTest, AStreamThatCannotStartIsSaid) {
    const struct {
        const char* args;
        int rc;
        const char* said;
    } cases[] = {
        {"--log missing/stream.log", 1,
         "--log missing/stream.log cannot be written: No such file or directory"},
        {"--log DOC", 1, "--log DOC cannot be written: Is a directory"},
        {"--publish http://127.0.0.1/t", 2, "--publish: the address begins with mqtt://"},
        {"--publish mqtt://bench:pw@127.0.0.1/t", 2, "never goes on the command line"},
        {"--publish mqtt://127.0.0.1:99999/t", 2, "the port is a number from 1 to 65535"},
        {"--publish mqtt://127.0.0.1/lab/#", 2, "wildcard"},
        {"--publish-credentials c.txt", 2, "--publish-credentials goes with --publish"},
        {"--publish mqtt://127.0.0.1:1/t --publish-credentials none.txt", 1,
         "--publish-credentials none.txt: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(RunProgram(Join({"--headless --sim ", c.args}), std::nullopt), c.rc);
        EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
        EXPECT_EQ(Output().find("DETECT SCOPE"), std::string::npos) << "started: " << Output();
    }
}

// `--log -` into a pipe whose reader takes nothing until the analyser has ended: the analyser
// processes its records all the same (the script waits for 300 of them, far more than the pipe
// holds), the reader finds whole lines, and the end says how many it lost.
TEST_F(StreamTest, ALogReaderThatDoesNotReadCostsNoRecord) {
    if (!Have("python3")) GTEST_SKIP() << "no python3";
    // The smallest pipe (one page), then nothing read until the writer has closed it.
    test_dir::WriteText(dir / "slow_reader.py", R"(import fcntl, os, select, sys, time
fcntl.fcntl(0, 1031, 4096)  # F_SETPIPE_SZ
p = select.poll()
p.register(0, select.POLLHUP)
while not any(ev & select.POLLHUP for _, ev in p.poll(0)):
    time.sleep(0.05)
sys.stdout.buffer.write(sys.stdin.buffer.read())
)");
    test_dir::WriteText(dir / "s.txt", "records 300\nreport r.json\nquit\n");
    const std::string d = dir.string();
    ASSERT_EQ(Sh(Join({"cd '", d, "' && (timeout ", std::to_string(program_run::kHangLimitSeconds),
                       " ./orvante --headless --sim --sim-unpaced --script s.txt --log - "
                       "2>err.txt; echo $? >rc_orvante.txt) | python3 slow_reader.py >got.txt"})),
              0);
    const std::string err = test_dir::ReadText(dir / "err.txt");
    EXPECT_EQ(test_dir::ReadText(dir / "rc_orvante.txt"), "0\n") << err;
    const int processed = RecordsOf(test_dir::ReadText(dir / "r.json"));
    EXPECT_GE(processed, 300) << err;
    const Parsed got = Parse("got.txt", "-"); // each line whole: json takes every one
    ASSERT_FALSE(got.records.empty());
    EXPECT_TRUE(got.bad.empty()) << got.bad.front();
    EXPECT_TRUE(std::is_sorted(got.records.begin(), got.records.end()));
    // The end's count: what was lost and what was sent add up to the lines of the run.
    const size_t at = err.find("the log - dropped ");
    ASSERT_NE(at, std::string::npos) << err;
    long dropped = 0, total = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + at, "the log - dropped %ld of %ld lines", &dropped, &total),
              2);
    EXPECT_EQ(dropped + static_cast<long>(got.records.size()), total);
    EXPECT_GE(total, processed - 2); // a line a record (the first record counted is the start's)
    EXPECT_GT(dropped, 0);
}

} // namespace
