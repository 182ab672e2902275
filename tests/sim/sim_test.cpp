// The simulated oscilloscope, seen from the analyser's end of a pseudo-terminal.
#include "sim/sim_instrument.h"
#include "sim/tekscope_sim.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int OpenRaw(const char* path) {
    int fd = open(path, O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

long MsSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// The commands that take the instrument from its power-on state (headers on, 2500 points) to
// the answers the tests read: bare values, 1024-point blocks of 1031 bytes.
const char* const kSetUp = "HEADER OFF;:DATA:STOP 1024\n";

class SimTest : public testing::Test {
  protected:
    // Starts the instrument, set up as above unless power_on is asked for; the set-up's
    // commands are not in the log kept in memory.
    void Start(const SimOptions& options, bool power_on = false) {
        ASSERT_EQ(SimStartPty(&options, pty_path, sizeof pty_path), SIM_OK);
        pty_fd = OpenRaw(pty_path);
        ASSERT_GE(pty_fd, 0) << pty_path;
        if (power_on) return;
        Send(std::string(kSetUp) + "*OPC?\n");
        ASSERT_EQ(ReadLine(), "1\n");
        SimClearLog();
    }
    SimOptions Unpaced() {
        SimOptions o;
        o.unpaced = true;
        return o;
    }
    void TearDown() override {
        if (pty_fd >= 0) close(pty_fd);
        SimStop();
    }
    void Send(const std::string& s) {
        ASSERT_EQ(write(pty_fd, s.data(), s.size()), (ssize_t)s.size());
    }
    // Reads until `want` bytes have come or `timeout_ms` has passed.
    std::string Read(size_t want, int timeout_ms) {
        std::string out;
        auto t0 = Clock::now();
        while (out.size() < want) {
            int left = timeout_ms - static_cast<int>(MsSince(t0));
            if (left <= 0) break;
            pollfd p = {pty_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) break;
            char buf[4096];
            ssize_t n = read(pty_fd, buf, std::min(sizeof buf, want - out.size()));
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Reads one reply line (up to and with its LF).
    std::string ReadLine(int timeout_ms = 2000) {
        std::string out;
        while (out.empty() || out.back() != '\n') {
            std::string c = Read(1, timeout_ms);
            if (c.empty()) break;
            out += c;
        }
        return out;
    }
    std::string Query(const std::string& line) {
        Send(line + "\n");
        return ReadLine();
    }
    std::vector<int> Record() {
        Send("CURVE?\n");
        std::string b = Read(SIM_BLOCK_BYTES, 3000);
        std::vector<int> s;
        if (b.size() != SIM_BLOCK_BYTES) return s;
        for (int k = 0; k < 1024; k++)
            s.push_back(static_cast<signed char>(b[6 + k]));
        return s;
    }
    std::vector<std::string> Log() {
        std::vector<std::string> v;
        char buf[512];
        for (int i = 0; i < SimCommandCount(); i++) {
            EXPECT_TRUE(SimCommandAt(i, buf, sizeof buf));
            v.push_back(buf);
        }
        return v;
    }
    char pty_path[256] = "";
    int pty_fd = -1;
};

// Amplitude (in counts, peak) of DFT bin k of a record.
double BinAmplitude(const std::vector<int>& s, int k) {
    double re = 0, im = 0;
    for (size_t n = 0; n < s.size(); n++) {
        double a = 2.0 * M_PI * k * static_cast<double>(n) / s.size();
        re += s[n] * std::cos(a);
        im -= s[n] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / s.size();
}

TEST_F(SimTest, IdentifiesAsTheSelectedModel) {
    struct Case {
        int model;
        const char* query;
        const char* reply;
    } cases[] = {
        // The programmer manual's formats: ID TEK/<model>,CF:91.1CT,FV:v<firmware> <module>
        // and TEKTRONIX,<model>,0,CF:91.1CT FV:v<firmware> <module>.
        {210, "ID?", "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n"},
        {220, "ID?", "ID TEK/TDS 220,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n"},
        {224, "ID?", "ID TEK/TDS 224,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n"},
        {210, "\n\nid?", "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n"},
        {210, "*IDN?", "TEKTRONIX,TDS 210,0,CF:91.1CT FV:v1.16 TDS2CM:CMV:v1.04\n"},
        {220, "*IDN?", "TEKTRONIX,TDS 220,0,CF:91.1CT FV:v1.16 TDS2CM:CMV:v1.04\n"},
    };
    for (const Case& c : cases) {
        SimOptions o = Unpaced();
        o.model = c.model;
        Start(o, true);
        EXPECT_EQ(Query(c.query), c.reply) << c.model << " " << c.query;
        TearDown();
        pty_fd = -1;
    }
}

TEST_F(SimTest, KeepsCommandedSettingsAndLogsEveryLineInOrder) {
    Start(Unpaced());
    const char* lines[] = {
        "HORizontal:MAIn:SCAle 2.5E-4",
        "ch1:scale 5E-2",
        "TRIG:MAI:LEV 1.250E-02;EDGE:COUP NOISEREJ", // relative to TRIGger:MAIn
        "DATA:ENCDG RPB;WID 2;:DAT:STAR 3;STOP 700",
        "HEAD ON",
        "verbose off",
        "LOCk ALL",
        "UNLOCK ALL",
    };
    for (const char* l : lines)
        Send(std::string(l) + "\n\n"); // empty lines are not commands
    Send("*OPC?\n");
    EXPECT_EQ(ReadLine(), "1\n"); // a common query has no header, whatever HEADer says
    std::vector<std::string> want(std::begin(lines), std::end(lines));
    want.push_back("*OPC?");
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(SimErrorCount(), 0);
    SimSettings s;
    ASSERT_TRUE(SimGetSettings(&s));
    EXPECT_DOUBLE_EQ(s.horizontal_scale, 2.5e-4);
    EXPECT_DOUBLE_EQ(s.vertical_scale, 5e-2);
    EXPECT_DOUBLE_EQ(s.trigger_level, 1.25e-2);
    EXPECT_EQ(s.trigger_coupling, 3);
    EXPECT_TRUE(s.header_on);
    EXPECT_FALSE(s.verbose_on);
    EXPECT_EQ(s.data_width, 2);
    EXPECT_EQ(s.data_start, 3);
    EXPECT_EQ(s.data_stop, 700);
    EXPECT_FALSE(s.locked);
}

TEST_F(SimTest, KeepsOnlyTheLastCommandsInMemoryButCountsThemAll) {
    Start(Unpaced());
    const int total = SIM_LOG_KEPT + 300;
    std::string batch;
    for (int i = 0; i < total; i++) {
        batch += "HORIZONTAL:MAIN:SCALE " + std::to_string(i + 1) + "E-6\n";
        if (batch.size() > 2000) {
            Send(batch);
            batch.clear();
        }
    }
    Send(batch + "*OPC?\n");
    EXPECT_EQ(ReadLine(), "1\n"); // a round trip: every line has been taken
    EXPECT_EQ(SimCommandCount(), total + 1);
    char text[64];
    const int first_kept = total + 1 - SIM_LOG_KEPT;
    EXPECT_FALSE(SimCommandAt(0, text, sizeof text));
    EXPECT_FALSE(SimCommandAt(first_kept - 1, text, sizeof text));
    ASSERT_TRUE(SimCommandAt(first_kept, text, sizeof text));
    EXPECT_EQ(std::string(text), "HORIZONTAL:MAIN:SCALE " + std::to_string(first_kept + 1) + "E-6");
    ASSERT_TRUE(SimCommandAt(total, text, sizeof text));
    EXPECT_STREQ(text, "*OPC?");
    SimClearLog();
    EXPECT_EQ(SimCommandCount(), 0);
}

TEST_F(SimTest, IgnoresWhatTheInstrumentWouldNotUnderstand) {
    Start(Unpaced());
    struct Case {
        const char* line;
        const char* culprit;
    } cases[] = {
        {"FOO:BAR 1", "FOO:BAR 1"},
        {"HORIZONTAL:MAIN:SCALE fast", "HORIZONTAL:MAIN:SCALE fast"},
        {"HORIZONTAL:MAIN:SCALE -1", "HORIZONTAL:MAIN:SCALE -1"},
        {"DATA:SOURCE CH3", "DATA:SOURCE CH3"}, // a TDS 210 has two channels
        {"HO:MAIN:SCALE 1", "HO:MAIN:SCALE 1"}, // shorter than the short form
        {"HORIZONTALS:MAIN:SCALE 1", "HORIZONTALS:MAIN:SCALE 1"},
        {"DATA:SOURCE CH2;DATA:WIDTH 2", "DATA:WIDTH 2"}, // would be DATA:DATA:WIDTH
        {"TRIGGER:MAIN:EDGE:COUPLING HFREJECT", "TRIGGER:MAIN:EDGE:COUPLING HFREJECT"},
    };
    int errors = 0;
    for (const Case& c : cases) {
        Send(std::string(c.line) + "\n");
        Send("*OPC?\n"); // a round trip: the line has been executed
        ASSERT_EQ(ReadLine(), "1\n");
        errors++;
        EXPECT_EQ(SimErrorCount(), errors) << c.line;
        char last[128];
        ASSERT_TRUE(SimLastError(last, sizeof last));
        EXPECT_STREQ(last, c.culprit);
    }
    SimSettings s;
    ASSERT_TRUE(SimGetSettings(&s));
    EXPECT_DOUBLE_EQ(s.horizontal_scale, 500e-6); // unchanged power-on value
    EXPECT_EQ(s.data_source, 2);
    EXPECT_EQ(s.data_width, 1);
    EXPECT_EQ(s.trigger_coupling, 0);
}

TEST_F(SimTest, AnswersQueriesWithAndWithoutHeaders) {
    Start(Unpaced());
    struct Case {
        const char* query;
        const char* reply;
    } cases[] = {
        {"HOR:MAI:SCA 1E-3;SCA?", "1.0E-3\n"},
        {"CH1:SCALE 0.2;:CH1:SCALE?;:TRIG:MAIN:LEVEL -0.02;LEVEL?", "2.0E-1;-2.0E-2\n"},
        {"TRIGGER:MAIN:EDGE:COUPLING LFREJ;COUPLING?", "LFREJ\n"},
        {"DATA:ENCDG?;SOURCE?;START?;STOP?;WIDTH?", "RIBINARY;CH1;1;1024;1\n"},
        {"HEADER ON;:HORIZONTAL:MAIN:SCALE?", ":HORIZONTAL:MAIN:SCALE 1.0E-3\n"},
        {"VERBOSE OFF;:HOR:MAI:SCA?;:DATA:ENCDG?", ":HOR:MAI:SCA 1.0E-3;:DAT:ENC RIB\n"},
        {"ID?", "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.query), c.reply) << c.query;
}

TEST_F(SimTest, SendsTheWaveformBlockInTheCommandedForm) {
    Start(Unpaced());
    struct Case {
        const char* setup;
        const char* head;
        size_t size;
    } cases[] = {
        {"", "#41024", 1031},
        {"HEADER ON", ":CURVE #41024", 1038},
        {"HEADER ON;VERBOSE OFF", ":CURV #41024", 1037},
        {"DATA:STOP 2500", "#42500", 2507},
        {"DATA:START 1000;STOP 1", "#41000", 1007}, // start and stop are taken in order
        {"DATA:WIDTH 2", "#42048", 2055},
    };
    for (const Case& c : cases) {
        Send(std::string("*RST\n") + kSetUp); // *RST leaves HEADer as it is, DATa as at power-on
        Send(std::string(c.setup) + "\nCURVE?\n");
        std::string b = Read(c.size + 1, 150);
        ASSERT_EQ(b.size(), c.size) << c.setup;
        EXPECT_EQ(b.substr(0, std::strlen(c.head)), c.head) << c.setup;
        EXPECT_EQ(b.back(), '\n') << c.setup;
    }
}

// With no noise and the trigger inside the signal, records are phase-locked and identical, so
// every encoding must carry the same numbers.
TEST_F(SimTest, EncodingsCarryTheSameSamples) {
    SimOptions o = Unpaced();
    o.noise_v = 0.0;
    Start(o);
    Send("CH1:SCALE 0.2\n");
    std::vector<int> ref = Record();
    ASSERT_EQ(ref.size(), 1024u);
    EXPECT_EQ(Record(), ref);

    Send("DATA:ENCDG RPBINARY\nCURVE?\n");
    std::string rp = Read(1031, 1000);
    ASSERT_EQ(rp.size(), 1031u);
    Send("DATA:ENCDG RIBINARY;WIDTH 2\nCURVE?\n");
    std::string wide = Read(2055, 1000);
    ASSERT_EQ(wide.size(), 2055u);
    Send("DATA:ENCDG SRIBINARY\nCURVE?\n");
    std::string swapped = Read(2055, 1000);
    ASSERT_EQ(swapped.size(), 2055u);
    Send("DATA:ENCDG ASCII;WIDTH 1\nCURVE?\n");
    std::string text = ReadLine();
    std::vector<int> ascii;
    std::stringstream ss(text);
    for (std::string item; std::getline(ss, item, ',');)
        ascii.push_back(std::stoi(item));
    EXPECT_EQ(ascii, ref);
    for (int k = 0; k < 1024; k++) {
        EXPECT_EQ(static_cast<unsigned char>(rp[6 + k]), ref[k] + 128) << k;
        EXPECT_EQ(static_cast<signed char>(wide[6 + 2 * k]), ref[k]) << k;
        EXPECT_EQ(wide[7 + 2 * k], 0) << k;
        EXPECT_EQ(static_cast<signed char>(swapped[7 + 2 * k]), ref[k]) << k;
    }
}

// The record is a measurement: a tone shows at bin tone / (full scale / 512), full scale being
// 125 / (s/div), with amplitude / (V/div) x 25 counts.
TEST_F(SimTest, RecordMeasuresTheSignalAtTheCommandedSettings) {
    struct Case {
        const char* horiz; // s/div as the driver sends it
        const char* vert;  // V/div
        int bin;
        double amplitude;
        double second_db; // 2nd harmonic below the tone, INFINITY for none
    } cases[] = {
        {"1E-3", "2E-1", 10, 0.5, INFINITY},
        {"2.5E-4", "1E0", 37, 2.0, 20.0},
        {"5E-6", "5E-3", 100, 0.015, 6.0},
        {"1", "1E-1", 3, 0.3, 40.0},
    };
    for (const Case& c : cases) {
        SimOptions o = Unpaced();
        double full_scale = 125.0 / std::atof(c.horiz);
        o.tone_hz = c.bin * full_scale / 512.0;
        o.amplitude_v = c.amplitude;
        o.noise_v = 0.0;
        o.harmonic_count = 1;
        o.harmonics_db[0] = c.second_db;
        Start(o);
        Send(std::string("HORIZONTAL:MAIN:SCALE ") + c.horiz + "\nCH1:SCALE " + c.vert + "\n");
        std::vector<int> s = Record();
        ASSERT_EQ(s.size(), 1024u) << c.horiz;
        int peak = 1;
        for (int k = 1; k < 512; k++)
            if (BinAmplitude(s, k) > BinAmplitude(s, peak)) peak = k;
        double counts = c.amplitude / std::atof(c.vert) * 25.0;
        EXPECT_EQ(peak, c.bin) << c.horiz;
        EXPECT_NEAR(BinAmplitude(s, c.bin), counts, 0.5) << c.horiz;
        double second = counts * std::pow(10.0, -c.second_db / 20.0);
        EXPECT_NEAR(BinAmplitude(s, 2 * c.bin), second, 0.5) << c.horiz;
        TearDown();
        pty_fd = -1;
    }
}

TEST_F(SimTest, NoiseOffsetAndClipping) {
    struct Case {
        double amplitude, noise, offset;
        double mean, rms; // expected, in counts (rms about the mean)
        int lo, hi;       // expected extremes
    } cases[] = {
        {0.0, 0.04, 0.0, 0.0, 5.0, -40, 40},   // 5 counts rms of noise
        {0.0, 0.0, 0.31, 38.75, 0.0, 39, 39},  // offset 1.55 divisions
        {10.0, 0.0, 0.0, 0.0, 0.0, -128, 127}, // far beyond the screen: clipped
        {0.0, 0.0, -20.0, -128, 0.0, -128, -128},
    };
    for (const Case& c : cases) {
        SimOptions o = Unpaced();
        o.tone_hz = 1000.0;
        o.amplitude_v = c.amplitude;
        o.noise_v = c.noise;
        o.offset_v = c.offset;
        o.harmonic_count = 0;
        Start(o);
        Send("CH1:SCALE 0.2\n");
        std::vector<int> s = Record();
        ASSERT_EQ(s.size(), 1024u);
        double sum = 0, sq = 0;
        int lo = 127, hi = -128;
        for (int v : s) {
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        double mean = sum / 1024;
        for (int v : s)
            sq += (v - mean) * (v - mean);
        if (c.amplitude == 0.0) {
            EXPECT_NEAR(mean, c.mean, 0.6) << c.offset;
        }
        if (c.noise > 0.0) {
            EXPECT_NEAR(std::sqrt(sq / 1024), c.rms, 0.5);
            EXPECT_GT(lo, c.lo);
            EXPECT_LT(hi, c.hi);
        } else {
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
        }
        TearDown();
        pty_fd = -1;
    }
}

// A tone switched off after two records: the third record is the noise-free offset alone.
TEST_F(SimTest, ToneGoesSilentAfterTheRecordsAsked) {
    SimOptions o = Unpaced();
    o.noise_v = 0.0;
    o.tone_off_after = 2;
    Start(o);
    Send("CH1:SCALE 0.005\n");
    for (int r = 0; r < 3; r++) {
        std::vector<int> s = Record();
        ASSERT_EQ(s.size(), 1024u);
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        if (r < 2)
            EXPECT_GT(*hi - *lo, 40) << "record " << r << " carries the tone";
        else
            EXPECT_EQ(*hi - *lo, 0) << "record " << r << " is silent";
    }
}

// A trigger level inside the signal locks the records to it; one outside lets the scope run
// free, and the phase wanders from record to record.
// The instrument itself at chosen moments: with the trigger level inside the signal every
// record starts at the same phase; above the signal it runs free and the phase follows time.
TEST(SimInstrumentTest, TriggerLevelLocksThePhase) {
    SimOptions o;
    o.noise_v = 0.0;
    o.amplitude_v = 1.0;
    static SimInstrument inst;
    InstrumentReset(&inst, &o);
    SimReply reply;
    auto line = [&](const char* text, double now) {
        reply = SimReply{};
        InstrumentLine(&inst, text, std::strlen(text), now, &reply);
    };
    auto record = [&](double now) {
        line("CURVE?", now);
        std::vector<int> s;
        if (reply.bytes.size() != SIM_BLOCK_BYTES) return s;
        for (int k = 0; k < 1024; k++)
            s.push_back(static_cast<signed char>(reply.bytes[6 + k]));
        return s;
    };
    line("HEADER OFF;:DATA:STOP 1024", 0.0);
    line("CH1:SCALE 0.5", 0.0);
    line("HORIZONTAL:MAIN:SCALE 1E-3", 0.0);
    line("TRIGGER:MAIN:LEVEL 0.5", 0.0);
    std::vector<int> a = record(1.0);
    std::vector<int> b = record(1.00037); // a third of a period later
    ASSERT_EQ(a.size(), 1024u);
    EXPECT_EQ(a, b);
    // The trigger point is the record's centre, 1250 points = 5 periods of 1 kHz after the
    // first sample: the first sample sits on the level, rising.
    EXPECT_NEAR(a[0], 0.5 / 0.5 * 25, 3);
    EXPECT_GT(a[1], a[0]);

    line("TRIGGER:MAIN:LEVEL 5", 2.0);
    std::vector<int> c = record(2.0);
    std::vector<int> d = record(2.00025); // a quarter of a period later
    ASSERT_EQ(c.size(), 1024u);
    EXPECT_NE(c, d);
}

// Every command the shipped DRIVERS.LST and driver files send is understood, and a whole
// start-up dialogue leaves the instrument with the commanded settings.
std::string DriverValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t k = line.find_first_not_of(" \t");
        if (k == std::string::npos || line.compare(k, key.size(), key) != 0) continue;
        size_t eq = line.find_first_not_of(" \t", k + key.size());
        if (eq == std::string::npos || line[eq] != '=') continue;
        size_t open = line.find('{', eq), close = line.rfind('}');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::string v = line.substr(open + 1, close - open - 1), out;
        for (size_t i = 0; i < v.size(); i++) {
            if (v[i] == '\\' && i + 1 < v.size() && std::strchr("nrt{", v[i + 1])) {
                char e = v[++i];
                out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : '}';
            } else {
                out += v[i];
            }
        }
        return out;
    }
    return "";
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(SimTest, UnderstandsEveryCommandOfTheShippedDriverFiles) {
    std::string assets = std::string(ORVANTE_SOURCE_DIR) + "/assets/";
    std::string list = ReadText(assets + "DRIVERS.LST");
    if (list.empty()) GTEST_SKIP() << "no DRIVERS.LST shipped yet";
    std::string id_req = DriverValue(list, "Scope_Id_Req");
    std::string eom = DriverValue(list, "EOM");
    ASSERT_FALSE(id_req.empty());
    ASSERT_FALSE(eom.empty());
    struct Model {
        int number;
        const char* file;
    } models[] = {{210, "TDS210.DRV"}, {220, "TDS220.DRV"}, {224, "TDS224.DRV"}};
    for (const Model& m : models) {
        std::string drv = ReadText(assets + m.file);
        if (drv.empty()) continue;
        SCOPED_TRACE(m.file);
        SimOptions o = Unpaced();
        o.model = m.number;
        Start(o, true);
        Send(eom);
        Send(eom);
        Send(id_req);
        std::string id = ReadLine();
        // The model's Driver_Line identification begins the reply.
        std::string want = "{ID TEK/TDS " + std::to_string(m.number) + ",}";
        EXPECT_NE(list.find(want), std::string::npos);
        EXPECT_EQ(id.rfind(want.substr(1, want.size() - 2), 0), 0u) << id;

        Send(DriverValue(drv, "Entry_Setup"));
        std::istringstream in(drv);
        for (std::string line; std::getline(in, line);) {
            size_t a = line.find("menu_x[");
            if (a == std::string::npos) continue;
            size_t c2 = line.rfind(','), close = line.rfind('}');
            std::string arg = line.substr(c2 + 1, close - c2 - 1);
            Send(DriverValue(drv, "Horiz_Scale") + arg + eom);
            Send("*OPC?\n");
            ASSERT_EQ(ReadLine(), "1\n");
            SimSettings s;
            SimGetSettings(&s);
            EXPECT_DOUBLE_EQ(s.horizontal_scale, std::atof(arg.c_str())) << line;
        }
        const char* couplings[] = {"DC", "HFREJ", "LFREJ", "NOISEREJ"};
        char trig[128];
        for (int k = 0; k < 4; k++) {
            Send(DriverValue(drv, "Vert_Scale") + "5E-1" + eom);
            std::snprintf(trig, sizeof trig, DriverValue(drv, "Trigger_Setup").c_str(),
                          -0.02 * (k + 1), couplings[k]);
            Send(trig + eom);
            Send("*OPC?\n");
            ASSERT_EQ(ReadLine(), "1\n");
            SimSettings s;
            SimGetSettings(&s);
            EXPECT_DOUBLE_EQ(s.vertical_scale, 0.5);
            EXPECT_NEAR(s.trigger_level, -0.02 * (k + 1), 1e-9);
            EXPECT_EQ(s.trigger_coupling, k);
        }
        Send(DriverValue(drv, "Data_Req"));
        std::string block = Read(SIM_BLOCK_BYTES + 1, 200);
        EXPECT_EQ(block.size(), static_cast<size_t>(SIM_BLOCK_BYTES));
        EXPECT_EQ(block.substr(0, 6), "#41024");
        Send(DriverValue(drv, "Reset_On_Exit"));
        Send("*OPC?\n");
        ReadLine();
        char last[200] = "";
        SimLastError(last, sizeof last);
        EXPECT_EQ(SimErrorCount(), 0) << last;
        TearDown();
        pty_fd = -1;
    }
}

struct FaultCase {
    const char* name;
    int fault;
    int after;
};

// The reference levels' volts per division, and what the model makes of each at 1X and 10X: it
// takes 2 mV to 5 V per division at its input, times the probe setting, and rounds the rest.
TEST_F(SimTest, TakesTheScalesOfTheModelAndLogsTheOthers) {
    test_dir::TempDir dir("simscale");
    std::string file = dir.File("commands.txt");
    SimOptions o = Unpaced();
    std::snprintf(o.log_path, sizeof o.log_path, "%s", file.c_str());
    Start(o);
    struct Case {
        const char* command;
        double set;  // what the instrument then holds
        bool logged; // noted as a setting the model does not take
    } cases[] = {
        {"CH1:SCALE 5E-3", 5e-3, false},
        {"CH1:SCALE 5E0", 5.0, false},
        {"CH1:SCALE 1E1", 5.0, true}, // above 5 V/div at 1X
        {"CH1:SCALE 5E1", 5.0, true},
        {"CH1:SCALE 1E-3", 2e-3, true}, // below the range
        {"CH1:SCALE 3E-1", 2e-1, true}, // between two steps: the nearer
        {"CH1:PROBE 10", 2e-1, false},  // the probe setting keeps the scale
        {"CH1:SCALE 5E1", 50.0, false}, // at 10X the top rows are fine
        {"CH1:SCALE 1E-2", 2e-2, true}, // and the lowest ones are not
        {"HORIZONTAL:MAIN:SCALE 2.5E-6", 2.5e-6, false},
        {"HORIZONTAL:MAIN:SCALE 3E-6", 2.5e-6, true},
        {"HORIZONTAL:MAIN:SCALE 1E1", 5.0, true},
        {"HORIZONTAL:MAIN:SCALE 1E-9", 5e-9, true},
    };
    int errors = 0;
    for (const Case& c : cases) {
        Send(std::string(c.command) + "\n");
        ASSERT_EQ(Query("*OPC?"), "1\n");
        SimSettings st;
        SimGetSettings(&st);
        bool horizontal = std::strncmp(c.command, "HOR", 3) == 0;
        EXPECT_DOUBLE_EQ(horizontal ? st.horizontal_scale : st.vertical_scale, c.set) << c.command;
        if (c.logged) errors++;
        EXPECT_EQ(SimErrorCount(), errors) << c.command;
    }
    char last[200] = "";
    SimLastError(last, sizeof last);
    EXPECT_STREQ(last, "HORIZONTAL:MAIN:SCALE 1E-9: TDS 210 takes 5.0E-9 to 5.0E0 s/div in steps "
                       "of 1-2.5-5; set to 5.0E-9");
    TearDown();
    pty_fd = -1;
    std::string log = ReadText(file);
    EXPECT_NE(log.find("CH1:SCALE 1E1\n! CH1:SCALE 1E1: TDS 210 takes 2.0E-3 to 5.0E0 V/div at "
                       "probe 1X in steps of 1-2-5; set to 5.0E0\n"),
              std::string::npos)
        << log;
}

// Found on a bench: CH1 off (its CURVe? answers nothing), single sequence (one frozen record);
// the commands that put it right.
TEST_F(SimTest, StartsAsFoundOnABenchWhenAsked) {
    SimOptions o = Unpaced();
    o.as_found = SIM_AS_FOUND_CH1_OFF | SIM_AS_FOUND_SINGLE;
    o.noise_v = 0.001; // records of a running acquisition differ
    Start(o, true);
    EXPECT_EQ(Query("SELECT:CH1?"), ":SELECT:CH1 0\n");
    EXPECT_EQ(Query("ACQUIRE:STOPAFTER?"), ":ACQUIRE:STOPAFTER SEQUENCE\n");
    EXPECT_EQ(Query("ACQUIRE:STATE?"), ":ACQUIRE:STATE 0\n");
    Send(std::string(kSetUp) + "DATA:SOURCE CH1\nCURVE?\n");
    EXPECT_EQ(Read(1, 300), "");
    char last[200] = "";
    SimLastError(last, sizeof last);
    EXPECT_STREQ(last, "CURVE?: CH1 is not displayed (2244, waveform requested is not activated)");

    Send("CH1:SCALE 2E-3\nSELECT:CH1 ON\nACQUIRE:STATE RUN\n");
    std::vector<int> a = Record(), b = Record();
    ASSERT_EQ(a.size(), 1024u);
    EXPECT_EQ(a, b); // the sequence ended after one record
    EXPECT_EQ(Query("ACQUIRE:STATE?"), "0\n");

    Send("ACQUIRE:STOPAFTER RUNSTOP\nACQUIRE:STATE RUN\n");
    a = Record();
    b = Record();
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_NE(a, b);
    EXPECT_EQ(Query("ACQUIRE:STATE?"), "1\n");
    SimSettings st;
    SimGetSettings(&st);
    EXPECT_TRUE(st.ch1_displayed);
    EXPECT_FALSE(st.single_sequence);
}

// Each change a bench may leave, alone and all together, as the instrument's own queries show
// it: with headers on but for that change, and with every change bare (headers and verbose off)
// and ending CR LF.
TEST_F(SimTest, EachAsFoundChangeShowsInItsQuery) {
    struct Case {
        unsigned change;
        const char* query;
        const char* power_on;
        const char* alone;
        const char* together;
    } cases[] = {
        {SIM_AS_FOUND_HEADERS_OFF, "VERBOSE?", ":VERBOSE 1\n", "0\n", "0\r\n"},
        {SIM_AS_FOUND_CRLF, "RS232:TRANSMIT:TERMINATOR?", ":RS232:TRANSMIT:TERMINATOR LF\n",
         ":RS232:TRANSMIT:TERMINATOR CRLF\r\n", "CRLF\r\n"},
        {SIM_AS_FOUND_TRIGGER, "TRIGGER:MAIN:MODE?;EDGE:SOURCE?",
         ":TRIGGER:MAIN:MODE AUTO;:TRIGGER:MAIN:EDGE:SOURCE CH1\n",
         ":TRIGGER:MAIN:MODE NORMAL;:TRIGGER:MAIN:EDGE:SOURCE CH2\n", "NORM;CH2\r\n"},
        {SIM_AS_FOUND_CH1_OFF, "SELECT:CH1?", ":SELECT:CH1 1\n", ":SELECT:CH1 0\n", "0\r\n"},
        {SIM_AS_FOUND_POSITION, "CH1:POSITION?", ":CH1:POSITION 0.0E0\n", ":CH1:POSITION 2.0E0\n",
         "2.0E0\r\n"},
        {SIM_AS_FOUND_SINGLE, "ACQUIRE:STOPAFTER?", ":ACQUIRE:STOPAFTER RUNSTOP\n",
         ":ACQUIRE:STOPAFTER SEQUENCE\n", "SEQ\r\n"},
        {SIM_AS_FOUND_WINDOW, "HORIZONTAL:VIEW?;DELAY:SCALE?",
         ":HORIZONTAL:VIEW MAIN;:HORIZONTAL:DELAY:SCALE 5.0E-4\n",
         ":HORIZONTAL:VIEW WINDOW;:HORIZONTAL:DELAY:SCALE 5.0E-5\n", "WINDOW;5.0E-5\r\n"},
        {SIM_AS_FOUND_BANDWIDTH, "CH1:BANDWIDTH?", ":CH1:BANDWIDTH OFF\n", ":CH1:BANDWIDTH ON\n",
         "ON\r\n"},
    };
    for (const Case& c : cases) {
        struct Found {
            unsigned as_found;
            const char* reply;
        } starts[] = {{0, c.power_on}, {c.change, c.alone}, {SIM_AS_FOUND_ALL, c.together}};
        for (const auto& [as_found, reply] : starts) {
            SimOptions o = Unpaced();
            o.as_found = as_found;
            Start(o, true);
            EXPECT_EQ(Query(c.query), reply) << c.query << " as found " << as_found;
            TearDown();
            pty_fd = -1;
        }
    }
}

// The queries a controller asks to see what the instrument took and what went wrong, in both
// header states: the common ones (*) never carry a header, the others follow HEADer.
TEST_F(SimTest, AnswersTheStatusAndPreambleQueriesOfTheManual) {
    Start(Unpaced(), true);
    struct Case {
        const char* query;
        const char* reply;
    } cases[] = {
        {"*ESR?", "0\n"},
        {"*OPC?", "1\n"},
        {"ALLEV?", ":ALLEV 0,\"No events to report - queue empty\"\n"},
        {"CH1:PROBE?;SCALE?;BANDWIDTH?", ":CH1:PROBE 1;:CH1:SCALE 1.0E0;:CH1:BANDWIDTH OFF\n"},
        {"NO:SUCH:COMMAND", ""},
        {"*ESR?", "32\n"},
        {"*ESR?", "0\n"}, // read and cleared
        {"ALLEV?", ":ALLEV 113,\"Undefined header; Command not found\"\n"},
        {"HEADER OFF;VERBOSE OFF;:DATA:STOP 1024;:CH1:SCALE 2E-2;:HOR:MAI:SCA 1E-4;:WFMPRE?",
         "1;8;BIN;RI;MSB;1024;\"Ch1, DC coupling, 2.0E-2 V/div, 1.0E-4 s/div, 2500 points, "
         "Sample mode\";Y;4.0E-7;0;-5.0E-4;\"s\";8.0E-4;0.0E0;0.0E0;\"Volts\"\n"},
        {"HEADER ON;:WFMPRE?",
         ":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR MSB;NR_PT 1024;WFID \"Ch1, DC "
         "coupling, 2.0E-2 V/div, 1.0E-4 s/div, 2500 points, Sample mode\";PT_FMT Y;XINCR "
         "4.0E-7;PT_OFF 0;XZERO -5.0E-4;XUNIT \"s\";YMULT 8.0E-4;YZERO 0.0E0;YOFF 0.0E0;YUNIT "
         "\"Volts\"\n"},
        {"*ESR?", "0\n"},
    };
    for (const Case& c : cases) {
        if (!c.reply[0]) {
            Send(std::string(c.query) + "\n");
            continue;
        }
        EXPECT_EQ(Query(c.query), c.reply) << c.query;
    }
}

// CH1's 20 MHz bandwidth limit takes a 29.3 MHz tone down as one pole does, |H| =
// 1 / sqrt(1 + (f / 20 MHz)^2), and leaves it alone when off; the window time base, when shown,
// is the one the record follows.
TEST_F(SimTest, BandwidthLimitAndWindowViewShapeTheRecord) {
    SimOptions o = Unpaced();
    o.tone_hz = 300 * 100e6 / 1024; // bin 300 at 2.5 us/div (100 MS/s)
    o.amplitude_v = 0.4;
    o.harmonic_count = 0;
    o.noise_v = 0.0;
    Start(o);
    Send("CH1:SCALE 0.2;:HOR:MAI:SCA 2.5E-6\n");
    double open = BinAmplitude(Record(), 300);
    Send("CH1:BANDWIDTH ON\n");
    double limited = BinAmplitude(Record(), 300);
    EXPECT_NEAR(open, 0.4 / 0.2 * 25, 0.5); // counts: 25 a division
    EXPECT_NEAR(limited / open, 1.0 / std::hypot(1.0, o.tone_hz / 20e6), 0.01);
    // At 2.5 us/div in the window while the main time base is ten times slower: the tone is
    // still at bin 300 only when the record follows the window.
    Send("CH1:BANDWIDTH OFF;:HOR:MAI:SCA 2.5E-5;:HOR:DEL:SCA 2.5E-6;:HOR:VIEW WINDOW\n");
    EXPECT_NEAR(BinAmplitude(Record(), 300), open, 0.5);
    Send("HOR:VIEW ZONE\n"); // the zone is marked on the main time base
    EXPECT_LT(BinAmplitude(Record(), 300), open / 10);
}

// The power-on state of the manual: headers on and 2500-point records. ID? is no common (*)
// command, so its header follows HEADer; *IDN? has none either way.
TEST_F(SimTest, PowersOnWithHeadersAndTheWholeRecord) {
    Start(Unpaced(), true);
    EXPECT_EQ(Query("DATA:STOP?"), ":DATA:STOP 2500\n");
    EXPECT_EQ(Query("ID?"), "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n");
    Send("CURVE?\n");
    EXPECT_EQ(Read(2515, 1000).size(), 2514u); // ":CURVE #42500", the points, LF
    Send("HEADER OFF\n");
    EXPECT_EQ(Query("ID?"), "TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n");
    EXPECT_EQ(Query("*IDN?"), "TEKTRONIX,TDS 210,0,CF:91.1CT FV:v1.16 TDS2CM:CMV:v1.04\n");
    Send("*RST\n"); // the factory settings; HEADer is the interface's and stays
    EXPECT_EQ(Query("DATA:STOP?"), "2500\n");
}

// Commands end at LF, CR, CR LF or LF CR (the second byte of a pair an empty command); replies
// end as RS232:TRANsmit:TERMinator says, from the next reply on.
TEST_F(SimTest, TakesEveryTerminatorAndEndsRepliesWithTheChosenOne) {
    struct Case {
        const char* terminator; // of the commands sent
        const char* eol;        // the instrument's
        const char* ending;     // of its replies
    } cases[] = {
        {"\n", "LF", "\n"},       {"\r", "CR", "\r"},   {"\r\n", "CRLF", "\r\n"},
        {"\n\r", "LFCR", "\n\r"}, {"\r\n", "LF", "\n"},
    };
    Start(Unpaced());
    for (const Case& c : cases) {
        SimClearLog();
        std::string t = c.terminator;
        Send(std::string("RS232:TRANSMIT:TERMINATOR ") + c.eol + t + "CH1:SCALE 0.5" + t +
             "CH1:SCALE?" + t);
        std::string want = std::string("5.0E-1") + c.ending;
        EXPECT_EQ(Read(want.size() + 1, 300), want) << c.eol;
        EXPECT_EQ(SimCommandCount(), 3) << c.eol; // no empty command counted
        Send(std::string("CURVE?") + t);
        std::string block = Read(1031 + 2, 500);
        ASSERT_EQ(block.size(), 1030 + std::strlen(c.ending)) << c.eol;
        EXPECT_EQ(block.substr(1030), c.ending) << c.eol;
    }
    EXPECT_EQ(SimErrorCount(), 0);
}

// Trigger mode NORMal acquires only on a trigger event: on a source without a signal, or with a
// trigger type the tone never satisfies, the record stays the one it had (or there is none).
TEST(SimInstrumentTest, NormalTriggerModeWithoutAnEventAcquiresNothing) {
    SimOptions o;
    o.noise_v = 0.001; // records acquired one after the other differ
    o.amplitude_v = 1.0;
    static SimInstrument inst;
    SimReply reply;
    auto line = [&](const char* text, double now) {
        reply = SimReply{};
        InstrumentLine(&inst, text, std::strlen(text), now, &reply);
        return reply.bytes;
    };
    struct Case {
        const char* trigger;
        bool acquires;
    } cases[] = {
        {"TRIGGER:MAIN:MODE NORMAL;EDGE:SOURCE CH2", false},
        {"TRIGGER:MAIN:MODE NORMAL;EDGE:SOURCE EXT", false},
        {"TRIGGER:MAIN:MODE NORMAL;TYPE VIDEO", false},
        {"TRIGGER:MAIN:MODE NORMAL;LEVEL 5", false}, // above the signal
        {"TRIGGER:MAIN:MODE NORMAL", true},
        {"TRIGGER:MAIN:MODE NORMAL;EDGE:SOURCE LINE", true},
        {"TRIGGER:MAIN:MODE AUTO;EDGE:SOURCE CH2", true}, // runs free
    };
    for (const Case& c : cases) {
        InstrumentReset(&inst, &o);
        line("HEADER OFF;:DATA:STOP 1024;:CH1:SCALE 0.5", 0.0);
        line(c.trigger, 0.0);
        EXPECT_EQ(line("CURVE?", 1.0).size(), c.acquires ? 1031u : 0u) << c.trigger;
        EXPECT_EQ(inst.error_count, c.acquires ? 0 : 1) << c.trigger;
        // With a record taken in AUTO mode, NORMal without an event hands it out again.
        line("TRIGGER:MAIN:MODE AUTO", 1.0);
        std::string first = line("CURVE?", 2.0);
        line(c.trigger, 2.0);
        std::string second = line("CURVE?", 3.0);
        ASSERT_EQ(second.size(), 1031u) << c.trigger;
        EXPECT_EQ(first == second, !c.acquires) << c.trigger;
    }
    InstrumentReset(&inst, &o);
    line("TRIGGER:MAIN:EDGE:SOURCE CH3", 0.0); // a TDS 210 has two channels
    EXPECT_EQ(inst.error_count, 1);
}

// The input path of CH1: GND gives the position's flat line, AC takes the offset away, the
// position moves the record by 25 counts a division.
TEST(SimInstrumentTest, CouplingAndPositionShapeTheRecord) {
    SimOptions o;
    o.noise_v = 0.0;
    o.amplitude_v = 0.0;
    o.offset_v = 0.2;
    static SimInstrument inst;
    struct Case {
        const char* setting;
        int counts; // every sample
    } cases[] = {
        {"CH1:COUPLING DC", 25},
        {"CH1:COUPLING AC", 0},
        {"CH1:COUPLING GND", 0},
        {"CH1:COUPLING DC;POSITION 2", 75},
        {"CH1:COUPLING GND;POSITION -1.5", -38}, // -37.5 rounds away from zero
        {"CH1:COUPLING DC;POSITION 5", 127},     // off the screen: clipped
    };
    for (const Case& c : cases) {
        InstrumentReset(&inst, &o);
        SimReply reply;
        std::string set = std::string("HEADER OFF;:DATA:STOP 1024;:CH1:SCALE 0.2;:") + c.setting;
        InstrumentLine(&inst, set.data(), set.size(), 0.0, &reply);
        InstrumentLine(&inst, "CURVE?", 6, 1.0, &reply);
        ASSERT_EQ(reply.bytes.size(), 1031u) << c.setting;
        for (int k = 0; k < 1024; k++)
            ASSERT_EQ(static_cast<signed char>(reply.bytes[6 + k]), c.counts) << c.setting;
    }
}

// What each delivery pattern hands the reader: a 16550 reads 14 bytes at its FIFO trigger and
// the rest of a reply after a quiet spell, a USB adapter up to 62 bytes a packet. However the
// reads come together, each holds whole pieces: a multiple of the piece but for a reply's end.
TEST_F(SimTest, DeliversInThePiecesOfThePort) {
    struct Case {
        int delivery;
        bool unpaced;
        size_t piece;
    } cases[] = {
        {SIM_DELIVERY_16550, false, 14},
        {SIM_DELIVERY_16550, true, 14},
        {SIM_DELIVERY_USB, true, 62},
    };
    for (const Case& c : cases) {
        SimOptions o;
        o.unpaced = c.unpaced;
        o.delivery = c.delivery;
        Start(o);
        Send("CURVE?\n");
        size_t total = 0;
        std::vector<size_t> reads;
        while (total < SIM_BLOCK_BYTES) {
            pollfd p = {pty_fd, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0) break;
            char buf[4096];
            ssize_t n = read(pty_fd, buf, sizeof buf);
            if (n <= 0) break;
            reads.push_back(static_cast<size_t>(n));
            total += static_cast<size_t>(n);
        }
        ASSERT_EQ(total, static_cast<size_t>(SIM_BLOCK_BYTES)) << c.delivery;
        for (size_t i = 0; i + 1 < reads.size(); i++)
            EXPECT_EQ(reads[i] % c.piece, 0u) << c.delivery << " read " << i;
        EXPECT_EQ(reads.back() % c.piece, SIM_BLOCK_BYTES % c.piece) << c.delivery;
        TearDown();
        pty_fd = -1;
    }
}

class SimFaultTest : public SimTest {};

TEST_F(SimFaultTest, IdentificationFaults) {
    struct Case {
        int fault;
        const char* starts;
        size_t min_len, max_len;
    } cases[] = {
        {SIM_FAULT_SILENT, "", 0, 0},
        {SIM_FAULT_BAD_ID, "ID NONAME", 10, 100},
        {SIM_FAULT_LONG_ID, "ID TEK/TDS 210,CF:91.1CT", 101, 400},
    };
    for (const Case& c : cases) {
        SimOptions o = Unpaced();
        o.fault = c.fault;
        Start(o, true);
        Send("\n\nID?\n");
        std::string r = c.max_len ? ReadLine() : Read(1, 300);
        EXPECT_EQ(r.rfind(c.starts, 0), 0u) << c.fault << " " << r;
        EXPECT_GE(r.size(), c.min_len) << c.fault;
        EXPECT_LE(r.size(), c.max_len) << c.fault;
        if (c.max_len) {
            EXPECT_EQ(r.back(), '\n');
        }
        if (c.fault == SIM_FAULT_SILENT) {
            Send("CURVE?\n");
            EXPECT_EQ(Read(1, 300), "");
            EXPECT_EQ(SimCommandCount(), 2); // it listens all the same
        }
        TearDown();
        pty_fd = -1;
    }
}

TEST_F(SimFaultTest, BlockFaultsStrikeTheRecordAfterN) {
    // bad header, block cut short: record N+1 is wrong, the others are sound
    for (int fault : {SIM_FAULT_BAD_HEADER, SIM_FAULT_SHORT_BLOCK}) {
        SimOptions o = Unpaced();
        o.fault = fault;
        o.fault_after = 2;
        Start(o);
        for (int r = 0; r < 4; r++) {
            Send("CURVE?\n");
            std::string b = Read(SIM_BLOCK_BYTES, 400);
            if (r != 2) {
                ASSERT_EQ(b.size(), static_cast<size_t>(SIM_BLOCK_BYTES)) << fault << " " << r;
                EXPECT_EQ(b.substr(0, 6), "#41024");
                continue;
            }
            if (fault == SIM_FAULT_BAD_HEADER) {
                ASSERT_GE(b.size(), 6u);
                EXPECT_EQ(b.substr(0, 6), "#42500"); // the whole record, as without DATa:STOP
                b += Read(2507 - b.size(), 200);     // the rest of the faulty reply
                EXPECT_EQ(b.size(), 2507u);
            } else {
                EXPECT_EQ(b.substr(0, 6), "#41024");
                EXPECT_LT(b.size(), static_cast<size_t>(SIM_BLOCK_BYTES));
                EXPECT_NE(b.back(), '\n');
            }
        }
        EXPECT_EQ(SimRecordCount(), 4);
        TearDown();
        pty_fd = -1;
    }
}

TEST_F(SimFaultTest, StallHoldsOneRecordBack) {
    SimOptions defaults;
    EXPECT_GT(defaults.stall_ms, 90 * 55); // longer than the analyser's reply time-out
    SimOptions o = Unpaced();
    o.fault = SIM_FAULT_STALL;
    o.fault_after = 1;
    o.stall_ms = 700;
    Start(o);
    EXPECT_EQ(Record().size(), 1024u);
    Send("CURVE?\n");
    EXPECT_EQ(Read(1, 300), ""); // nothing yet
    std::string rest = Read(SIM_BLOCK_BYTES - 1, 2000);
    EXPECT_EQ(rest.size(), static_cast<size_t>(SIM_BLOCK_BYTES - 1));
    EXPECT_EQ(Record().size(), 1024u); // and it goes on
}

TEST_F(SimFaultTest, DeadLinkAnswersNothingAfterNRecords) {
    SimOptions o = Unpaced();
    o.fault = SIM_FAULT_DIE;
    o.fault_after = 2;
    Start(o);
    EXPECT_EQ(Record().size(), 1024u);
    EXPECT_EQ(Record().size(), 1024u);
    Send("CURVE?\nID?\n");
    EXPECT_EQ(Read(1, 400), "");
    EXPECT_EQ(SimRecordCount(), 2);
}

// A busy instrument hears what comes and carries it out when it is free; one still sending a
// previous client's reply sends it first; a break (a NUL byte on the line) flushes both ways and
// is answered DCL.
TEST_F(SimFaultTest, BusyTalkingAndBreak) {
    SimOptions o = Unpaced();
    o.fault = SIM_FAULT_BUSY;
    o.busy_ms = 800;
    auto t0 = Clock::now();
    Start(o, true);
    Send("ID?\nID?\n");
    EXPECT_EQ(ReadLine(3000), "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n");
    EXPECT_GE(MsSince(t0), 800);
    EXPECT_EQ(ReadLine(3000), "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n");
    TearDown();

    o = Unpaced();
    o.fault = SIM_FAULT_TALKING;
    Start(o, true);
    Send("ID?\n");
    std::string r = Read(2514, 3000);
    EXPECT_EQ(r.substr(0, 13), ":CURVE #42500");
    EXPECT_EQ(r.size(), 2514u);
    EXPECT_EQ(ReadLine(), "ID TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n");
    TearDown();

    o = Unpaced();
    Start(o);
    Send(std::string("CURVE?\n") + '\0');
    r = Read(SIM_BLOCK_BYTES + 4, 1000);
    EXPECT_EQ(r.substr(r.size() - 4), "DCL\n") << r.size();
    EXPECT_EQ(Query("ID?"), "TEK/TDS 210,CF:91.1CT,FV:v1.16 TDS2CM:CMV:v1.04\n");
}

// Switched off halfway through record N+1: the rest never comes, nothing is heard while it is
// off, and it comes back in its power-on state (headers on, the whole record).
TEST_F(SimFaultTest, PowerCycleCutsABlockAndComesBackAsAtPowerOn) {
    SimOptions o = Unpaced();
    o.fault = SIM_FAULT_POWER_CYCLE;
    o.fault_after = 1;
    o.off_ms = 600;
    Start(o);
    EXPECT_EQ(Record().size(), 1024u);
    Send("CURVE?\n");
    std::string cut = Read(SIM_BLOCK_BYTES, 500);
    EXPECT_LT(cut.size(), static_cast<size_t>(SIM_BLOCK_BYTES));
    EXPECT_EQ(cut.substr(0, 6), "#41024");
    SimSettings s;
    ASSERT_TRUE(SimGetSettings(&s));
    EXPECT_TRUE(s.powered_off);
    Send("ID?\n");
    EXPECT_EQ(Read(1, 300), "");
    usleep(700 * 1000); // past the power-on
    EXPECT_EQ(Query("DATA:STOP?"), ":DATA:STOP 2500\n");
    ASSERT_TRUE(SimGetSettings(&s));
    EXPECT_FALSE(s.powered_off);
    EXPECT_TRUE(s.header_on);
}

// The keep-headers fault loses every HEADer and VERBose command: the block keeps its header.
TEST_F(SimFaultTest, KeepHeadersLosesTheHeaderCommands) {
    SimOptions o = Unpaced();
    o.fault = SIM_FAULT_KEEP_HEADERS;
    Start(o, true);
    Send("HEAD OFF\nVERB OFF\nDAT:STOP 1024\nCURVE?\n");
    std::string r = Read(SIM_BLOCK_BYTES + 7, 1000);
    EXPECT_EQ(r.substr(0, 13), ":CURVE #41024");
    EXPECT_EQ(r.size(), static_cast<size_t>(SIM_BLOCK_BYTES + 7));
}

// Paced like a 19200-baud line both ways: the 7 bytes of the request and the 1031 of the block
// need (7 + 1031) / 1920 s, in every delivery pattern; whole, not one byte comes sooner.
TEST_F(SimTest, PacedBlockTakesTheLineTime) {
    for (int delivery :
         {SIM_DELIVERY_BURSTS, SIM_DELIVERY_16550, SIM_DELIVERY_USB, SIM_DELIVERY_WHOLE}) {
        SimOptions o;
        o.delivery = delivery;
        Start(o);
        auto t0 = Clock::now();
        Send("CURVE?\n");
        if (delivery == SIM_DELIVERY_WHOLE) {
            pollfd p = {pty_fd, POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 3000), 1);
            EXPECT_GE(MsSince(t0), (7 + 1031) * 1000 / 1920 - 1);
        }
        std::string b = Read(SIM_BLOCK_BYTES, 3000);
        EXPECT_EQ(b.size(), static_cast<size_t>(SIM_BLOCK_BYTES)) << delivery;
        EXPECT_GE(MsSince(t0), (7 + 1031) * 1000 / 1920 - 1) << delivery;
        TearDown();
        pty_fd = -1;
    }
}

// The analyser closes and reopens its port; the line must still be there.
TEST_F(SimTest, SurvivesTheAnalyserReopeningThePort) {
    Start(Unpaced(), true);
    EXPECT_EQ(Query("ID?").substr(0, 14), "ID TEK/TDS 210");
    close(pty_fd);
    pty_fd = OpenRaw(pty_path);
    ASSERT_GE(pty_fd, 0);
    EXPECT_EQ(Query("ID?").substr(0, 14), "ID TEK/TDS 210");
}

TEST_F(SimTest, OneInstrumentAtATimeAndTheLogOutlivesIt) {
    Start(Unpaced());
    char other[256];
    SimOptions o;
    EXPECT_EQ(SimStartPty(&o, other, sizeof other), SIM_ERR_RUNNING);
    Query("*IDN?");
    SimStop();
    EXPECT_FALSE(SimRunning());
    char buf[8];
    EXPECT_EQ(SimCommandCount(), 1);
    EXPECT_TRUE(SimCommandAt(0, buf, sizeof buf));
    EXPECT_STREQ(buf, "*IDN?");
    EXPECT_FALSE(SimCommandAt(1, buf, sizeof buf));
    EXPECT_FALSE(SimCommandAt(-1, buf, sizeof buf));
    EXPECT_TRUE(SimCommandAt(0, buf, 3)); // cut to fit
    EXPECT_STREQ(buf, "*I");
    EXPECT_EQ(SimStartOnDevice(&o, "/nonexistent/tty"), SIM_ERR_DEVICE);
}

TEST_F(SimTest, WritesTheCommandLogFile) {
    test_dir::TempDir dir("simlog");
    std::string file = dir.File("commands.txt");
    SimOptions o = Unpaced();
    std::snprintf(o.log_path, sizeof o.log_path, "%s", file.c_str());
    Start(o, true);
    Send("HEADER OFF\r\n\nCH1:SCALE 1\n");
    Query("ID?");
    TearDown();
    pty_fd = -1;
    EXPECT_EQ(ReadText(file), "HEADER OFF\nCH1:SCALE 1\nID?\n");
    std::snprintf(o.log_path, sizeof o.log_path, "%s/no/such/dir/x", dir.string().c_str());
    EXPECT_EQ(SimStartPty(&o, pty_path, sizeof pty_path), SIM_ERR_LOG);
    EXPECT_FALSE(SimRunning());
}

TEST(SimArgs, ParsesTheProgramOptions) {
    std::vector<std::string> args = {
        "tekscope-sim",  "--tone",     "2000",         "--amplitude=0.5", "--harmonics",
        "-30,,50",       "--noise",    "0.01",         "--offset",        "-0.25",
        "--unpaced",     "--model",    "224",          "--fault",         "stall:7",
        "--log",         "/tmp/x.log", "--sim-seed=9", "--device",        "/dev/ttyUSB0",
        "--second-tone", "1370,0.008", "--records",    "/tmp/r.txt"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    SimOptions o;
    ASSERT_EQ(SimParseArgs(static_cast<int>(argv.size()), argv.data(), &o), 0) << SimArgError();
    EXPECT_DOUBLE_EQ(o.tone_hz, 2000);
    EXPECT_DOUBLE_EQ(o.amplitude_v, 0.5);
    EXPECT_EQ(o.harmonic_count, 3);
    EXPECT_DOUBLE_EQ(o.harmonics_db[0], 30);
    EXPECT_TRUE(std::isinf(o.harmonics_db[1]));
    EXPECT_DOUBLE_EQ(o.harmonics_db[2], 50);
    EXPECT_DOUBLE_EQ(o.noise_v, 0.01);
    EXPECT_DOUBLE_EQ(o.offset_v, -0.25);
    EXPECT_TRUE(o.unpaced);
    EXPECT_EQ(o.model, 224);
    EXPECT_EQ(o.fault, SIM_FAULT_STALL);
    EXPECT_EQ(o.fault_after, 7);
    EXPECT_STREQ(o.log_path, "/tmp/x.log");
    EXPECT_EQ(o.seed, 9u);
    EXPECT_STREQ(o.device, "/dev/ttyUSB0");
    EXPECT_DOUBLE_EQ(o.second_tone_hz, 1370);
    EXPECT_DOUBLE_EQ(o.second_amplitude_v, 0.008);
    EXPECT_STREQ(o.records_path, "/tmp/r.txt");
}

TEST(SimArgs, RejectsBadOptions) {
    const char* bad[][3] = {
        {"--tone", "fast", nullptr},
        {"--tone", "-5", nullptr},
        {"--model", "230", nullptr},
        {"--fault", "melt", nullptr},
        {"--probe", "3", nullptr},
        {"--as-found=1", nullptr, nullptr},
        {"--as-found=crlf,", nullptr, nullptr},
        {"--delivery", "serial", nullptr},
        {"--usb-latency", "0", nullptr},
        {"--usb-latency", "256", nullptr},
        {"--eol", "CRLF", nullptr},
        {"--fault", "silent:3", nullptr},
        {"--fault", "die:x", nullptr},
        {"--harmonics", "1,2,x", nullptr},
        {"--second-tone", "1370", nullptr},
        {"--second-tone", "0,0.01", nullptr},
        {"--second-tone", "1370,-1", nullptr},
        {"--noise", nullptr, nullptr},
        {"--unpaced=1", nullptr, nullptr},
        {"--volume", "3", nullptr},
        {"stray", nullptr, nullptr},
    };
    for (auto& b : bad) {
        std::vector<char*> argv = {const_cast<char*>("tekscope-sim")};
        for (const char* a : b)
            if (a) argv.push_back(const_cast<char*>(a));
        SimOptions o;
        EXPECT_EQ(SimParseArgs(static_cast<int>(argv.size()), argv.data(), &o), -1) << b[0];
        EXPECT_NE(SimArgError()[0], 0);
    }
}

TEST(SimArgs, AnalyserCommandLineTakesOnlyItsSimOptions) {
    const char* args[] = {
        "orvante", "/2",         "--headless", "--script",      "--tone",
        "--sim",   "--sim-tone", "2000",       "--sim-unpaced", "--sim-fault=die:3"};
    int argc = static_cast<int>(std::size(args));
    char** argv = const_cast<char**>(args);
    SimOptions o;
    ASSERT_EQ(SimParseProgramArgs(argc, argv, &o), 0) << SimArgError();
    EXPECT_DOUBLE_EQ(o.tone_hz, 2000); // "--tone" as a script name is not a sim option
    EXPECT_TRUE(o.unpaced);
    EXPECT_EQ(o.fault, SIM_FAULT_DIE);
    EXPECT_EQ(o.fault_after, 3);
    int widths[] = {0, 0, 0, 0, 0, 1, 2, 0, 1, 1};
    for (int i = 0; i < argc; i++)
        EXPECT_EQ(SimOptionWidth(argc, argv, i), widths[i]) << i;

    const char* typo[] = {"orvante", "--sim", "--sim-tones", "5"};
    EXPECT_EQ(SimParseProgramArgs(4, const_cast<char**>(typo), &o), -1);
}

TEST(SimProgramStart, StartsOnlyWhenAsked) {
    const char* without[] = {"orvante", "/1"};
    char path[128] = "";
    EXPECT_EQ(SimStartForProgram(2, const_cast<char**>(without), path, sizeof path), 1);
    EXPECT_FALSE(SimRunning());
    const char* with[] = {"orvante", "--sim", "--sim-model", "224", "--sim-unpaced"};
    ASSERT_EQ(SimStartForProgram(5, const_cast<char**>(with), path, sizeof path), 0);
    EXPECT_TRUE(SimRunning());
    int fd = OpenRaw(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "ID?\n", 4), 4);
    char buf[64] = "";
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    // The reply up to its LF, however it comes in pieces.
    std::string reply;
    while (reply.find('\n') == std::string::npos && poll(&p, 1, 1000) == 1) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ASSERT_GT(reply.size(), 14u);
    EXPECT_EQ(reply.substr(0, 14), "ID TEK/TDS 224");
    close(fd);
    SimStop();
    const char* bad[] = {"orvante", "--sim", "--sim-model", "999"};
    EXPECT_EQ(SimStartForProgram(4, const_cast<char**>(bad), path, sizeof path), SIM_ERR_ARGS);
    EXPECT_FALSE(SimRunning());
}

} // namespace

namespace {

// The analyser ends through exit() on a start-up failure, with the instrument still running.
TEST(SimExit, ProgramMayExitWithTheInstrumentRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SimOptions o;
            char path[256];
            if (SimStartPty(&o, path, sizeof path) != SIM_OK) _Exit(3);
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}

} // namespace
