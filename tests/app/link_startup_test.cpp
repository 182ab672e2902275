// The link start-up over the serial loopback with an in-memory instrument, its failures, the
// start-up report and the exit with code 1.
#include "app/link_startup.h"
#include "app/startup.h"

#include "common/fake_scope.h"
#include "common/temp_dir.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/framebuffer.h"
#include "screen/analyser_display.h"
#include "screen/scope_settings.h"
#include "sim/tekscope_sim.h"
#include "state/settings.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button.h"
#include "ui/button_poller.h"
#include "ui/event_code.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/progress_box.h"
#include "ui/tone.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The text carries its own line end after every line, the last one included, so whatever the
// report writes next starts on a new line. The address 03F8 is spelled out, so this fits only a
// report made with COM1 as the port.
const char* const NO_SCOPE_BLOCK = "Can't find TekScope on com address 03F8.\n"
                                   " Check it's serial setup, it must be:\n"
                                   "\tBaud Rate....... 19200\n"
                                   "\tFlagging........ Hard Flagging On\n"
                                   "\tEOL............. LF\n"
                                   "\tParity.......... None\n"
                                   "\tStop Bits....... 1\n"
                                   "\tDelay........... 0\n";

// What follows the report of a silent instrument on COM1.
const char* const NO_SCOPE_HINT =
    "No answer on /dev/ttyS0 (COM1).\n"
    "Connect the instrument there with a null-modem cable that carries RTS and CTS and set\n"
    "its RS-232 port as above, or name the device it is on in ORVANTE_COM1,\n"
    "or start once with --port DEVICE (orvante --scan finds it).\n";

// Rewinding first lets the same stream be read right after it was written: C requires a
// repositioning between output and input. c stays an int so that a byte 0xFF is not taken for EOF.
std::string ReadAll(FILE* f) {
    std::string s;
    rewind(f);
    int c;
    while ((c = fgetc(f)) != EOF)
        s.push_back(static_cast<char>(c));
    return s;
}

// Writes the report into an unnamed temporary file and reads it back, so a test can compare the
// whole text, bells included. The file disappears at fclose.
std::string Report(uint16_t errors, const char* name) {
    FILE* f = tmpfile();
    WriteStartupReport(f, errors, name);
    std::string s = ReadAll(f);
    fclose(f);
    return s;
}

// Fails the n-th allocation (1-based) of the link start-up.
int alloc_calls, alloc_fail_at;
// The count goes up before the comparison, so the first call is number 1 and alloc_fail_at = 0
// never matches early on: no allocation fails. With alloc_fail_at = 2 the first call gets memory
// and the second gets nullptr.
void* CountingAlloc(size_t bytes) {
    return ++alloc_calls == alloc_fail_at ? nullptr : malloc(bytes);
}

class LinkStartupTest : public fake::ScopeTest {
  protected:
    Spectrum spectrum{};
    void SetUp() override {
        ScopeTest::SetUp();
        alloc_calls = 0;
        alloc_fail_at = 0;
        SetLinkAllocator(CountingAlloc);
        scope_id_answer[0] = 0; // the report quotes what an earlier identification received
        scope_id_answer_length = 0;
    }
    void TearDown() override {
        ReleaseLinkBuffers(&spectrum);
        SetLinkAllocator(nullptr);
        unsetenv("ORVANTE_COM1");
        ScopeTest::TearDown();
    }
    uint16_t Open() {
        testing::internal::CaptureStdout();
        uint16_t errors = OpenLink(&spectrum, name);
        testing::internal::GetCapturedStdout();
        scope.Step(); // collect what was still on its way
        return errors;
    }
    bool PortOpen() { return SerialSend("x", 1) == 0; }
};

TEST_F(LinkStartupTest, SuccessTakesTheBuffersAndSetsTheInstrumentUp) {
    ASSERT_EQ(Open(), 0);
    EXPECT_STREQ(name, "TEST1.DRV");
    EXPECT_EQ(serial_port.tx_size, LINK_TX_SIZE);
    EXPECT_EQ(serial_port.rx_size, LINK_RX_SIZE);
    EXPECT_NE(spectrum.sample_buffer, nullptr);
    EXPECT_NE(TraceRows(), nullptr);
    EXPECT_NE(spectrum.fft_work, nullptr);
    EXPECT_TRUE(PortOpen());
    EXPECT_EQ(scope.log, (Strings{"", "", "ID?", "DATA:SOURCE CH1;ENC RIB"}));

    ReleaseLinkBuffers(&spectrum);
    EXPECT_EQ(spectrum.sample_buffer, nullptr);
    EXPECT_EQ(TraceRows(), nullptr);
    EXPECT_EQ(spectrum.fft_work, nullptr);
}

TEST_F(LinkStartupTest, FailuresReleaseEverythingAndCloseThePort) {
    struct Case {
        const char* what;
        bool answers;
        const char* reply;
        bool no_list;
        int fail_alloc;
        uint16_t errors;
        const char* name;
        bool entry_setup_sent;
    } cases[] = {
        {"silent instrument", false, fake::ID_REPLY, false, 0, STARTUP_NO_SCOPE, "", false},
        {"unknown model", true, "OTHER,SCOPE 9\n", false, 0, STARTUP_BAD_DRIVER, "", false},
        {"driver file missing", true, "ACME,NOFILE\n", false, 0, STARTUP_NO_DRIVER, "NOFILE.DRV",
         false},
        {"no DRIVERS.LST", true, fake::ID_REPLY, true, 0, STARTUP_NO_LIST, "", false},
        {"no sample_buffer", true, fake::ID_REPLY, false, 1, STARTUP_NO_MEMORY, "TEST1.DRV", true},
        {"no trace_y", true, fake::ID_REPLY, false, 2, STARTUP_NO_MEMORY, "TEST1.DRV", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scope = fake::Scope();
        scope.answers_id = c.answers;
        scope.id_reply = c.reply;
        if (c.no_list)
            std::remove("DRIVERS.LST");
        else
            fake::WriteFile("DRIVERS.LST", fake::DRIVER_LIST);
        alloc_calls = 0;
        alloc_fail_at = c.fail_alloc;
        EXPECT_EQ(Open(), c.errors);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(spectrum.sample_buffer, nullptr);
        EXPECT_EQ(TraceRows(), nullptr);
        EXPECT_EQ(spectrum.fft_work, nullptr);
        EXPECT_FALSE(PortOpen());
        // A set-up sent is followed by the reset: the instrument is not left as set up.
        size_t n = scope.log.size();
        bool sent =
            n >= 2 && scope.log[n - 2] == "DATA:SOURCE CH1;ENC RIB" && scope.log[n - 1] == "RESET";
        EXPECT_EQ(sent, c.entry_setup_sent);
        EXPECT_EQ(std::count(scope.log.begin(), scope.log.end(), "RESET"), sent ? 1 : 0);
    }
}

TEST_F(LinkStartupTest, ReportLinesComeInTableOrder) {
    struct Case {
        uint16_t errors;
        const char* name;
        std::string text;
    } cases[] = {
        {STARTUP_NO_MEMORY, "", "ERROR(s):\n Insufficient memory\a\a\a"},
        {STARTUP_NO_SCOPE, "",
         std::string("ERROR(s):\n ") + NO_SCOPE_BLOCK + "\a\a\a" + NO_SCOPE_HINT},
        {STARTUP_BAD_DRIVER, "", "ERROR(s):\n Error in file DRIVERS.LST\n\a\a\a"},
        {STARTUP_NO_DRIVER, "TDS2XX.DRV", "ERROR(s):\n Can't find file TDS2XX.DRV\n\a\a\a"},
        // Every bit but the port's: table order, not bit order.
        {0x7E, "X.DRV",
         std::string("ERROR(s):\n Insufficient memory") + NO_SCOPE_BLOCK +
             "Can't find file DRIVERS.LST\nCan't find file X.DRV\nError in file DRIVERS.LST\n"
             "Error in file X.DRV\n\a\a\a" +
             NO_SCOPE_HINT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Report(c.errors, c.name), c.text) << c.errors;

    settings.com_port_base = COM4_BASE;
    EXPECT_EQ(Report(STARTUP_NO_UART, ""), "ERROR(s):\n Can't find UART at address 02E8\n\a\a\a");
}

// An answer no model line matches is shown whole, a NUL as its first byte too, and the report
// names the model list rather than an empty driver-file name.
TEST_F(LinkStartupTest, AnUnmatchedAnswerBeginningWithNulIsShown) {
    scope.id_reply = std::string("\0ACME,X\n", 8);
    ASSERT_EQ(Open(), STARTUP_BAD_DRIVER);
    EXPECT_EQ(Report(STARTUP_BAD_DRIVER, name),
              "ERROR(s):\n Error in file DRIVERS.LST\n\a\a\aThe instrument answered "
              "\"\\x00ACME,X\\n\":\nno Driver_Line of DRIVERS.LST matches the beginning of it.\n");
}

TEST_F(LinkStartupTest, ADescriptionFileTooLargeIsReportedAsTooLargeNotMissing) {
    // 2 << 20 is 2097152 bytes, twice the limit of 1048576 that the report quotes.
    fake::WriteFile("DRIVERS.LST", std::string(2 << 20, '#'));
    ASSERT_EQ(Open(), STARTUP_NO_LIST);
    EXPECT_EQ(Report(STARTUP_NO_LIST, name),
              "ERROR(s):\n Can't find file DRIVERS.LST\n\a\a\aDRIVERS.LST is too large for a "
              "description file (more than 1048576 bytes).\n");
    // Both failures share one error bit and differ only in the closing sentence. The second
    // opening must therefore forget the "too large" of the first.
    std::remove("DRIVERS.LST");
    ASSERT_EQ(Open(), STARTUP_NO_LIST);
    EXPECT_EQ(Report(STARTUP_NO_LIST, name), "ERROR(s):\n Can't find file DRIVERS.LST\n\a\a\a");
}

TEST_F(LinkStartupTest, PortThatCannotBeOpenedIsNamedWithTheSystemsReason) {
    // With the loopback off, the opening reaches the operating system. The path lies in the test's
    // own directory, where no such file exists, which fixes the system's reason that the report
    // must repeat.
    SerialDeviceSetLoopback(false);
    std::string path = (tmp.path / "no-such-tty").string();
    setenv("ORVANTE_COM1", path.c_str(), 1);
    ASSERT_EQ(Open(), STARTUP_NO_UART);
    EXPECT_EQ(Report(STARTUP_NO_UART, name), "ERROR(s):\n Can't find UART at address 03F8\n\a\a\a" +
                                                 path + ": No such file or directory\n");
}

TEST_F(LinkStartupTest, StartLinkEndsTheProgramWithCodeOneAndTheReport) {
    std::string out = (tmp.path / "console.txt").string();
    scope.answers_id = false;
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _Exit(3);
            ProgramOptions options; // headless: the report goes to the console
            StartLink(&spectrum, &options);
            _Exit(2); // StartLink must not return
        },
        testing::ExitedWithCode(1), "");
    FILE* f = fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text = ReadAll(f);
    fclose(f);
    std::string expected = std::string("ERROR(s):\n ") + NO_SCOPE_BLOCK + "\a\a\a" + NO_SCOPE_HINT;
    EXPECT_EQ(text, expected);
}

// The start-up and the dialogue against the simulated instrument over a pseudo-terminal, with
// the shipped description files and the real serial I/O path.
class SimLinkTest : public ::testing::Test {
  protected:
    Spectrum spectrum{};
    test_dir::TempDir tmp{"orvante_dialogue"};
    // Room for an 8.3 file name: 8 + 1 + 3 characters and the closing zero make 13. The initial
    // text shows whether OpenLink has written here, as the test that expects an empty name relies
    // on.
    char name[13] = "unset";
    char path[256] = "";
    std::string console;

    // Starts the instrument; real_ticks runs real ticks from the clock (20 ms), otherwise the
    // manual source fires one tick per Idle().
    void Start(SimOptions options, bool real_ticks = true) {
        tmp.Enter();
        tmp.CopyAssets({"DRIVERS.LST", "TDS210.DRV", "TDS224.DRV", "TDS210.NRM"});
        options.unpaced = true;
        ASSERT_EQ(SimStartPty(&options, path, sizeof path), SIM_OK);
        setenv("ORVANTE_COM1", path, 1);
        SetDefaultSettings(COM1_BASE);
        SerialDeviceSetLoopback(false);
        if (real_ticks) {
            TickSetManual(false, false);
            TickSetPeriod(20000);
            TickStart();
        } else {
            TickSetManual(true, true);
        }
        SetBoxBufferBudget(-1);
        request_outstanding = 0;
    }
    void TearDown() override {
        ReleaseLinkBuffers(&spectrum);
        SerialClose();
        TickStop();
        TickCountersRun(false);
        SimStop();
        unsetenv("ORVANTE_COM1");
        request_outstanding = 0;
        tmp.Leave();
    }
    uint16_t Open() {
        testing::internal::CaptureStdout();
        uint16_t errors = OpenLink(&spectrum, name);
        console = testing::internal::GetCapturedStdout();
        return errors;
    }
    static std::string Command(int i) {
        char text[512];
        return SimCommandAt(i, text, sizeof text) ? std::string(text) : std::string("<none>");
    }
    // Waits (in Idle) until the instrument has logged n commands; gives its log from `from`.
    static Strings LogFrom(int from, int n) {
        for (int i = 0; i < 3000 && SimCommandCount() < n; i++)
            Idle();
        Strings log;
        for (int i = from; i < SimCommandCount(); i++)
            log.push_back(Command(i));
        return log;
    }
    // The lines of a string sent as loaded, without their line ends.
    static Strings Lines(const char* text) {
        Strings lines;
        std::string line;
        for (const char* p = text; *p; p++) {
            if (*p != '\n') {
                line.push_back(*p);
            } else if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // The main loop's acquisition steps until the link is lost or `passes` have gone by; the
    // number of blocks taken.
    static int Acquire(int passes, bool* lost) {
        uint8_t record[RECORD_BYTES];
        int taken = 0;
        *lost = false;
        for (int i = 0; i < passes && !*lost; i++) {
            *lost = CommunicationLost();
            if (*lost) break;
            if (ReceiveBlock(record) == 0) taken++;
            if (!request_outstanding) RequestRecord();
            Idle();
        }
        return taken;
    }
};

TEST_F(SimLinkTest, StartUpAndAllSettingsInOrderLeaveOneRequestOutstanding) {
    Start(SimOptions());
    ASSERT_EQ(Open(), 0);
    EXPECT_STREQ(name, "TDS210.DRV");
    EXPECT_NE(console.find("DETECT SCOPE model: TDS210....\nScanning file: TDS210.DRV\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Done.\n\a"), std::string::npos) << console;

    // The identification query, then the entry set-up line by line (the bare end-of-message
    // strings before the query are empty lines, which the instrument does not log).
    Strings expected = Lines(scope_id_req);
    for (const std::string& l : Lines(scope_driver.entry_setup))
        expected.push_back(l);
    int setup_count = static_cast<int>(expected.size());
    EXPECT_EQ(LogFrom(0, setup_count), expected);

    settings.span_index = static_cast<uint8_t>(scope_driver.span_count / 2);
    settings.ref_level_index = 7;
    settings.trigger_level = 50;
    ApplyScopeSettings(&spectrum, SCOPE_ALL);
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_FALSE(CommunicationLost());

    char trigger[TRIGGER_TEXT_SIZE];
    FormatTriggerCommand(trigger);
    std::string horiz =
        std::string(scope_driver.horiz_scale) + scope_driver.spans[settings.span_index].horiz_arg;
    std::string vert = std::string(scope_driver.vert_scale) + "1E0";
    std::string request = Lines(scope_driver.data_req).at(0);
    // The trigger once, after the vertical command; then the question of what was taken.
    expected = {horiz, vert, trigger, Lines(scope_driver.vert_query).at(0)};
    // Five records for the resynchronisation, then the request left outstanding.
    for (int i = 0; i < 6; i++)
        expected.push_back(request);
    EXPECT_EQ(LogFrom(setup_count, setup_count + 10), expected);
    EXPECT_EQ(SimErrorCount(), 0);

    // The outstanding request is answered with a whole block.
    bool lost;
    EXPECT_EQ(Acquire(2000, &lost) > 0, true);
    EXPECT_FALSE(lost);
}

TEST_F(SimLinkTest, TriggerValueReachesTheInstrumentAsTheDriverFileFormatsIt) {
    Start(SimOptions());
    ASSERT_EQ(Open(), 0);
    struct Case {
        uint8_t row;
        int8_t percent;
        double volts;
        const char* text;
    } cases[] = {
        {7, 50, 2.0, "TRIGGER:MAIN:LEVEL 2.000E+00;:TRIGGER:MAIN:EDGE:COUPLING DC"},
        {0, -100, -0.02, "TRIGGER:MAIN:LEVEL -2.000E-02;:TRIGGER:MAIN:EDGE:COUPLING DC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        settings.ref_level_index = c.row;
        settings.trigger_level = c.percent;
        int from = SimCommandCount();
        ApplyScopeSettings(&spectrum, SCOPE_TRIGGER);
        Strings log = LogFrom(from, from + 7);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], c.text);
        SimSettings kept;
        ASSERT_TRUE(SimGetSettings(&kept));
        EXPECT_NEAR(kept.trigger_level, c.volts, 1e-9);
    }
}

TEST_F(SimLinkTest, ProcessedRecordShowsTheToneAtItsBinAndLevel) {
    SimOptions options;
    options.tone_hz = 1000.0;
    options.amplitude_v = 1.0; // 2 V peak to peak
    Start(options);
    ASSERT_EQ(Open(), 0);
    settings.window_type = WINDOW_HANNING;
    BuildWindow(&spectrum, settings.window_type);
    // A span of a few kHz, so that 1 kHz falls well inside it.
    double full_scale_hz = 0;
    for (int i = 0; i < scope_driver.span_count && full_scale_hz == 0; i++) {
        const SpanEntry& span = scope_driver.spans[i];
        double hz = span.full_scale * (span.multiplier == 'K'   ? 1e3
                                       : span.multiplier == 'M' ? 1e6
                                                                : 1);
        if (hz >= 2000 && hz <= 20000) {
            settings.span_index = static_cast<uint8_t>(i);
            full_scale_hz = hz;
        }
    }
    ASSERT_GT(full_scale_hz, 0);
    double bin = options.tone_hz * SPECTRUM_BINS / full_scale_hz;
    settings.ref_level_index = 7;             // 0 dB = 8 V peak to peak
    ApplyScopeSettings(&spectrum, SCOPE_ALL); // processes the fifth record
    ASSERT_EQ(request_outstanding, 1);

    int peak = 0;
    for (int k = 1; k < SPECTRUM_BINS; k++)
        if (spectrum.spectrum_level[k] > spectrum.spectrum_level[peak]) peak = k;
    EXPECT_LE(std::fabs(peak - bin), 1.0) << peak << " for bin " << bin;
    double db = spectrum.spectrum_level[peak] / 10.0 - 100.0;
    double expected = 20.0 * std::log10(2.0 / 8.0);
    EXPECT_NEAR(db, expected, WindowRipple(settings.window_type) + 0.3) << db;
}

TEST_F(SimLinkTest, SilentInstrumentEndsTheProgramWithTheReport) {
    SimOptions options;
    options.fault = SIM_FAULT_SILENT;
    Start(options, false);
    // The instrument runs on a thread, which a forked child would not have: the child runs
    // this test afresh (with an instrument of its own) and stops the instrument at its exit.
    // The console file is the parent's, handed over in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("ORVANTE_TEST_CONSOLE", (tmp.path / "console.txt").string().c_str(), 0);
    std::string out = getenv("ORVANTE_TEST_CONSOLE");
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _Exit(3);
            static std::filesystem::path child_dir = tmp.path;
            atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(child_dir, ec);
            });
            atexit(SimStop);
            ProgramOptions options; // headless: the report goes to the console
            StartLink(&spectrum, &options);
            _Exit(2);
        },
        testing::ExitedWithCode(1), "");
    GTEST_FLAG_SET(death_test_style, "fast");
    unsetenv("ORVANTE_TEST_CONSOLE");
    FILE* f = fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text = ReadAll(f);
    fclose(f);
    // The child's instrument has a pseudo-terminal of its own, whose name the report gives.
    std::string head =
        std::string("ERROR(s):\n ") + NO_SCOPE_BLOCK + "\a\a\aNo answer on /dev/pts/";
    std::string tail = std::string(" (COM1).\n") + (strchr(NO_SCOPE_HINT, '\n') + 1);
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    std::string pts = text.substr(head.size(), text.size() - head.size() - tail.size());
    EXPECT_EQ(pts.find_first_not_of("0123456789"), std::string::npos) << pts;
}

TEST_F(SimLinkTest, UnknownIdentificationReportsTheDriverLineErrorWithoutAName) {
    SimOptions options;
    options.fault = SIM_FAULT_BAD_ID;
    Start(options);
    ASSERT_EQ(Open(), STARTUP_BAD_DRIVER);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(
        Report(STARTUP_BAD_DRIVER, name),
        "ERROR(s):\n Error in file DRIVERS.LST\n\a\a\aThe instrument answered \"ID NONAME/DSO "
        "100,FV:v1.00\\n\":\nno Driver_Line of DRIVERS.LST matches the beginning of it.\n");
}

TEST_F(SimLinkTest, OverlongIdentificationLosesTheLinkAtTheFirstBlock) {
    SimOptions options;
    options.fault = SIM_FAULT_LONG_ID;
    Start(options);
    ASSERT_EQ(Open(), 0); // the first 100 bytes name the model
    bool lost;
    RequestRecord();
    // The 5000 passes are only an upper bound: the loop ends as soon as the link counts as lost,
    // and no block may have been taken by then.
    EXPECT_EQ(Acquire(5000, &lost), 0);
    EXPECT_TRUE(lost);
}

} // namespace
