// Sessions against a fake program: what each command calls, answers and queues as errors.
#include "remote/session.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "screen/setting_change.h"

namespace {

// The fake program: settings in an array, three spans, a record counter the test moves.
struct Fake {
    // Indexed by the SETTING_ constants, whose numbers also appear in the expected calls, as in
    // "set0=1". Renumbering them changes those strings.
    int values[SETTING_COUNT];
    std::vector<std::string> calls;
    uint32_t records;
    bool running;
    bool lost;
    int stored;
};
// The lambdas below capture nothing, so they and the tests share this one object.
Fake fake;

// The span setting holds an index into this table: 5 kHz is stored as 1, and 4000 matches no entry
// and is refused. The count of 3 returned in actions must agree with its length.
const double SPANS_HZ[] = {500.0, 5000.0, 50000.0};

// The entries are matched to the members of RemoteActions by position, so their order must follow
// that struct.
const RemoteActions actions = {
    [] { return std::string("ORVANTE,TDS 210,0,1.2.0"); },
    [] { fake.calls.push_back("reset"); },
    [] { return fake.records; },
    [] { return fake.running; },
    [](bool on) {
        fake.running = on;
        fake.calls.push_back(on ? "run" : "stop");
    },
    [] { fake.calls.push_back("clear"); },
    [] { return fake.lost; },
    [] { return std::string("{\"records\":7}"); },
    [](int which, float* db) {
        // SetUp leaves max hold off, which is why "TRAC? MAXH" reports a settings conflict. int{}
        // keeps both returns of the lambda one type.
        if (which == REMOTE_TRACE_MAX && !fake.values[SETTING_MAX_HOLD])
            return int{SCPI_SETTINGS_CONFLICT};
        // Point 0 is negative zero here, and the trace test expects it to read "0" without a sign.
        for (int i = 0; i < REMOTE_TRACE_POINTS; i++)
            db[i] = -float(i) / 2;
        return 0;
    },
    [](float* hz) {
        for (int i = 0; i < REMOTE_TRACE_POINTS; i++)
            hz[i] = float(i) * 10;
    },
    [](int n, double* hz, double* db) {
        *hz = n * 1000.0;
        *db = -n * 10.5;
        return 0;
    },
    [](int n) {
        fake.calls.push_back("peak" + std::to_string(n));
        return 0;
    },
    [](int type, std::string* name) {
        // The PNG command arrives as type 6 and fails, while CSV arrives as type 5 and gives a
        // name ending in .T5.
        if (type == 6) return int{SCPI_MASS_STORAGE_ERROR};
        *name = "DOC/FFT_000" + std::to_string(fake.stored++) + ".T" + std::to_string(type);
        return 0;
    },
    [](int which) { return fake.values[which]; },
    [](int which, int value) {
        // The value is stored as well as logged, so a query later in the same message reads back
        // what was just set.
        fake.values[which] = value;
        fake.calls.push_back("set" + std::to_string(which) + "=" + std::to_string(value));
        return 0;
    },
    [] { return 3; },
    [](int i) { return SPANS_HZ[i]; },
};

struct SessionTest : ::testing::Test {
    RemoteSession s;
    void SetUp() override {
        fake = Fake{};
        // INIT:REC is refused while the program is stopped, so each test starts with it running.
        fake.running = true;
        fake.values[SETTING_AVERAGE_COUNT] = 16;
        fake.values[SETTING_REF_UNIT] = 0;
        RemoteSessionReset(&s, 1);
    }
    // Sends the text and runs it; the replies.
    std::string Send(const std::string& text) {
        // Feeding only queues the text. A line without its newline stays in the session, and later
        // calls can add to it.
        RemoteFeed(&s, text.data(), text.size());
        std::string out;
        RemoteRun(&s, &actions, &out);
        return out;
    }
    std::string Errors() {
        std::string all;
        // Popping empties the queue as it reads. Each message gets a blank after it, so expected
        // strings end in one.
        for (;;) {
            std::string e = ScpiPopError(&s.errors);
            if (e == "0,\"No error\"") return all;
            all += e + " ";
        }
    }
};

TEST_F(SessionTest, AnswersQueriesAndQueuesErrors) {
    // A header continues from the path of the one before it, so "SPAN?" after "SENS:FREQ:SPAN" is
    // found under SENS:FREQ, and a leading colon starts again from the root. Replies of one
    // message are joined by semicolons under one newline, and commands without a question mark add
    // nothing. The info in an error is the header as typed, less any question mark.
    struct Case {
        const char* send;
        const char* reply;
        const char* errors;
        const char* calls;
    } cases[] = {
        {"*IDN?\n", "ORVANTE,TDS 210,0,1.2.0\n", "", ""},
        {"*idn?;*IDN?\r\n", "ORVANTE,TDS 210,0,1.2.0;ORVANTE,TDS 210,0,1.2.0\n", "", ""},
        {"SYST:VERS?\n", "1999.0\n", "", ""},
        {"FOO:BAR 1\n", "", "-113,\"Undefined header;FOO:BAR\" ", ""},
        {"*IDN\n", "", "-113,\"Undefined header;*IDN\" ", ""},
        {"*IDN? 3\n", "", "-108,\"Parameter not allowed;*IDN\" ", ""},
        {"FREQ:SPAN 5 kHz\n", "", "", "set0=1 "},
        {"SENS:FREQ:SPAN 50000;SPAN?\n", "50000\n", "", "set0=2 "},
        {"FREQ:SPAN 4000\n", "", "-222,\"Data out of range;FREQ:SPAN\" ", ""},
        {"FREQ:SPAN\n", "", "-109,\"Missing parameter;FREQ:SPAN\" ", ""},
        {"FREQ:SPAN 5 kV\n", "", "-131,\"Invalid suffix;FREQ:SPAN\" ", ""},
        {"FREQ:SPAN ON\n", "", "-104,\"Data type error;FREQ:SPAN\" ", ""},
        {"DISP:Y:RLEV 0.16;RLEV?\n", "0.16\n", "", "set1=2 "},
        {"DISP:Y:RLEV 400 mV\n", "", "", "set1=3 "},
        {"DISP:Y:RLEV 0.5\n", "", "-222,\"Data out of range;DISP:Y:RLEV\" ", ""},
        {"DISP:Y:RLEV:UNIT DBM600;UNIT?\n", "DBM600\n", "", "set4=600 "},
        {"DISP:Y:RLEV:UNIT OHM\n", "", "-224,\"Illegal parameter value;DISP:Y:RLEV:UNIT\" ", ""},
        {"DISP:Y:PDIV 10 dB\n", "", "", "set2=10 "},
        {"DISP:Y:PDIV 11\n", "", "-222,\"Data out of range;DISP:Y:PDIV\" ", ""},
        {"DISP:Y:FLO -100;FLO?\n", "-100\n", "", "set3=-100 "},
        {"WIND HANN;WIND?\n", "HANN\n", "", "set5=5 "},
        {"window:type rectangle\n", "", "", "set5=7 "},
        {"AVER:COUN?\n", "16\n", "", ""},
        {"AVER:COUN 1\n", "", "-222,\"Data out of range;AVER:COUN\" ", ""},
        {"AVER:COUN:AUTO ON;AUTO?\n", "1\n", "", "set7=1 "},
        {"TRIG:LEV -50 PCT;COUP NOIS\n", "", "", "set11=-50 set12=3 "},
        {"CALC:MARK:MODE PEAK\n", "", "", "set10=1 "},
        {"CALC:PEAK:ORD FREQ;:CALC:THD ON\n", "", "", "set14=1 set9=1 "},
        {"INIT:CONT OFF;CONT?\n", "0\n", "", "stop "},
        {"INIT:CONT MAYBE\n", "", "-224,\"Illegal parameter value;INIT:CONT\" ", ""},
        {"AVER:CLE\n", "", "", "clear "},
        {"FETC:MEAS?\n", "{\"records\":7}\n", "", ""},
        {"CALC:MARK2:X?;Y?\n", "2000;-21\n", "", ""},
        {"CALC:MARK3:X?\n", "", "-114,\"Header suffix out of range;CALC:MARK3:X\" ", ""},
        {"CALC:MARK1:MAX\n", "", "", "peak1 "},
        {"TRAC? MAXH\n", "", "-221,\"Settings conflict;TRAC\" ", ""},
        {"TRAC:DATA? NONE\n", "", "-224,\"Illegal parameter value;TRAC:DATA\" ", ""},
        {"MMEM:STOR:CSV;LAST?\n", "\"DOC/FFT_0000.T5\"\n", "", ""},
        {"MMEM:STOR:PNG\n", "", "-250,\"Mass storage error;MMEM:STOR:PNG\" ", ""},
        {"FORM REAL,64\n", "", "-224,\"Illegal parameter value;FORM\" ", ""},
        {"*RST\n", "", "", "reset "},
        // A syntax error drops the rest of its message, not the next one.
        {"FREQ::SPAN 5;*IDN?\n*IDN?\n", "ORVANTE,TDS 210,0,1.2.0\n",
         "-102,\"Syntax error;FREQ::SPAN\" ", ""},
        {"\x01\x02\n", "", "-101,\"Invalid character\" ", ""},
    };
    for (const Case& c : cases) {
        // gtest runs SetUp once per test, not per row. Without this call, settings and the file
        // counter would carry over, and the row expecting FFT_0000 would depend on its place in
        // the table.
        SetUp();
        EXPECT_EQ(Send(c.send), c.reply) << c.send;
        EXPECT_EQ(Errors(), c.errors) << c.send;
        std::string calls;
        for (const std::string& call : fake.calls)
            calls += call + " ";
        EXPECT_EQ(calls, c.calls) << c.send;
    }
}

TEST_F(SessionTest, TracesComeInTheChosenFormat) {
    std::string ascii = Send("TRAC? LIVE\n");
    // Twelve characters cut the fourth value, -1.5, after its 1.
    EXPECT_EQ(ascii.substr(0, 12), "0,-0.5,-1,-1");
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), ','), REMOTE_TRACE_POINTS - 1);
    EXPECT_EQ(Send("FORM REAL,32;FORM?\n"), "REAL,32\n");
    std::string block = Send("TRAC:FREQ?\n");
    // Six bytes of header, 512 floats of four bytes and the newline. The size is checked because a
    // data byte may itself equal a newline.
    ASSERT_EQ(block.size(), size_t{6 + 2048 + 1});
    EXPECT_EQ(block.substr(0, 6), "#42048");
    float f;
    // Point 3 lies at 4 * 3 bytes past the header, and the fake puts it at 30 Hz.
    std::memcpy(&f, block.data() + 6 + 4 * 3, 4);
    EXPECT_EQ(f, 30.0f);
    EXPECT_EQ(block.back(), '\n');
    // *RST goes back to ASCII.
    EXPECT_EQ(Send("*RST;FORM?\n"), "ASC,8\n");
}

TEST_F(SessionTest, OpcWaitsForTheRecordsAndOnlyForThem) {
    // *OPC? holds back the rest of its own message and the line after it too, so no reply may
    // overtake it.
    EXPECT_EQ(Send("INIT:REC 3;*OPC?;*IDN?\n*IDN?\n"), "");
    fake.records = 2;
    std::string out;
    RemoteRun(&s, &actions, &out);
    EXPECT_EQ(out, "");
    fake.records = 3;
    RemoteRun(&s, &actions, &out);
    EXPECT_EQ(out, "1;ORVANTE,TDS 210,0,1.2.0\nORVANTE,TDS 210,0,1.2.0\n");
    EXPECT_TRUE(RemoteIdle(&s));
    // With nothing to wait for, *OPC? answers at once.
    EXPECT_EQ(Send("*OPC?\n"), "1\n");
    // The counter wraps without ending the wait early.
    fake.records = 0xFFFFFFFEu;
    // 0xFFFFFFFE plus 5 wraps to 3. Comparing the count with that end directly would finish at
    // once, since 0xFFFFFFFE is already larger. At 2 only four records have passed, and at 3 the
    // fifth has.
    EXPECT_EQ(Send("INIT:REC 5;*WAI;*OPC?\n"), "");
    fake.records = 2;
    out.clear();
    RemoteRun(&s, &actions, &out);
    EXPECT_EQ(out, "");
    fake.records = 3;
    RemoteRun(&s, &actions, &out);
    EXPECT_EQ(out, "1\n");
}

TEST_F(SessionTest, AWaitThatCannotEndEndsWithAnError) {
    struct Case {
        bool stop;
        const char* error;
    } cases[] = {{true, "-221,\"Settings conflict;*OPC\" "},
                 {false, "-240,\"Hardware error;*OPC\" "}};
    for (const Case& c : cases) {
        SetUp();
        // The error count is asked for in the same message, so it shows that the session goes on
        // after the failed wait. Had *OPC? succeeded, the reply would be "1;0".
        EXPECT_EQ(Send("INIT:REC 10;*OPC?;SYST:ERR:COUN?\n"), "");
        if (c.stop)
            fake.running = false;
        else
            fake.lost = true;
        std::string out;
        RemoteRun(&s, &actions, &out);
        EXPECT_EQ(out, "1\n") << "the error count follows, *OPC? says nothing";
        EXPECT_EQ(Errors(), c.error);
    }
    SetUp();
    // Here the program is stopped before the command, so INIT:REC itself is refused and no wait
    // begins.
    fake.running = false;
    EXPECT_EQ(Send("INIT:REC 1\n"), "");
    EXPECT_EQ(Errors(), "-221,\"Settings conflict;INIT:REC\" ");
    // A fraction is refused with the same error as a count out of range, not rounded.
    for (const char* bad : {"INIT:REC 0\n", "INIT:REC 1.5\n", "INIT:REC 100001\n"}) {
        SetUp();
        Send(bad);
        EXPECT_EQ(Errors(), "-222,\"Data out of range;INIT:REC\" ") << bad;
    }
}

TEST_F(SessionTest, OverlongLinesAreDroppedToTheirEnd) {
    std::string big(REMOTE_LINE_LIMIT + 10, 'A');
    // No newline has come yet, so the session must remember that it is dropping a line.
    EXPECT_EQ(Send(big), "");
    // The first part of this text still belongs to the overlong line, so its *IDN? is dropped with
    // it and only the second one answers. The line yields one error although it came in two feeds.
    EXPECT_EQ(Send(big + ";*IDN?\n*IDN?\n"), "ORVANTE,TDS 210,0,1.2.0\n");
    EXPECT_EQ(Errors(), "-363,\"Input buffer overrun;line over 64 KB\" ");
    // A line just at the limit is run.
    std::string fits = "*IDN?" + std::string(REMOTE_LINE_LIMIT - 5, ' ') + "\n";
    // "*IDN?" is five characters, so the blanks fill the line to exactly REMOTE_LINE_LIMIT; the
    // newline does not count towards it.
    EXPECT_EQ(Send(fits), "ORVANTE,TDS 210,0,1.2.0\n");
}

TEST_F(SessionTest, StopsTakingInputWhileItsQueueIsFull) {
    // The wait keeps any later line from running, so what is fed next can only pile up.
    Send("INIT:REC 1;*OPC?\n");
    const std::string line = "*IDN?" + std::string(1000, ' ') + "\n";
    int lines = 0;
    // How many lines fit is counted, not assumed. The loop ends only because the session stops
    // wanting input.
    for (; RemoteWantsInput(&s); lines++)
        RemoteFeed(&s, line.data(), line.size());
    std::string out;
    // Running while the wait lasts frees no room, so input stays refused.
    RemoteRun(&s, &actions, &out);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(RemoteWantsInput(&s));
    fake.records = 1;
    RemoteRun(&s, &actions, &out);
    // One reply for each line fed and one for *OPC?: nothing accepted before the queue filled was
    // lost.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), lines + 1);
    EXPECT_TRUE(RemoteWantsInput(&s));
    EXPECT_TRUE(RemoteIdle(&s));
}

TEST_F(SessionTest, ALastLineWithoutItsEndCounts) {
    EXPECT_EQ(Send("*IDN?"), "");
    // The end of input stands in for the missing newline, and the line still needs a RemoteRun to
    // be answered.
    RemoteEndInput(&s);
    std::string out;
    RemoteRun(&s, &actions, &out);
    EXPECT_EQ(out, "ORVANTE,TDS 210,0,1.2.0\n");
}

} // namespace
