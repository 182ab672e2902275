// The link start-up over the serial loopback with an in-memory instrument, its failures, the
// start-up report and the exit with code 1.
#include "app/link_startup.h"

#include "../link/fake_scope.h"
#include "app/settings.h"
#include "dsp/spectrum.h"
#include "link/dialogue.h"
#include "link/serial.h"
#include "screen/spectrum_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

const char* const NO_SCOPE_BLOCK = "Can't find TekScope on com address 03F8.\n"
                                   " Check it's serial setup, it must be:\n"
                                   "\tBaud Rate....... 19200\n"
                                   "\tFlagging........ Hard Flagging On\n"
                                   "\tEOL............. LF\n"
                                   "\tParity.......... None\n"
                                   "\tStop Bits....... 1\n"
                                   "\tDelay........... 0\n";

std::string ReadAll(FILE* f) {
    std::string s;
    rewind(f);
    int c;
    while ((c = fgetc(f)) != EOF)
        s.push_back(static_cast<char>(c));
    return s;
}

std::string Report(uint16_t errors, const char* name) {
    FILE* f = tmpfile();
    WriteStartupReport(f, errors, name);
    std::string s = ReadAll(f);
    fclose(f);
    return s;
}

// Fails the n-th allocation (1-based) of the link start-up.
int alloc_calls, alloc_fail_at;
void* CountingAlloc(size_t bytes) {
    return ++alloc_calls == alloc_fail_at ? nullptr : malloc(bytes);
}

class LinkStartupTest : public ::testing::Test {
  protected:
    fake::TempDir tmp;
    fake::Scope scope;
    char name[13] = "unset";

    void SetUp() override {
        tmp.Enter();
        SetDefaultSettings(COM1_BASE);
        fake::Attach(&scope);
        alloc_calls = 0;
        alloc_fail_at = 0;
        SetLinkAllocator(CountingAlloc);
    }
    void TearDown() override {
        ReleaseLinkBuffers();
        fake::Detach();
        SetLinkAllocator(nullptr);
        unsetenv("ORVANTE_COM1");
        tmp.Leave();
    }
    uint16_t Open() {
        testing::internal::CaptureStdout();
        uint16_t errors = OpenLink(name);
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
    EXPECT_NE(sample_buffer, nullptr);
    EXPECT_NE(trace_y, nullptr);
    EXPECT_NE(fft_work, nullptr);
    EXPECT_TRUE(PortOpen());
    EXPECT_EQ(scope.log, (Strings{"", "", "ID?", "DATA:SOURCE CH1;ENC RIB"}));

    ReleaseLinkBuffers();
    EXPECT_EQ(sample_buffer, nullptr);
    EXPECT_EQ(trace_y, nullptr);
    EXPECT_EQ(fft_work, nullptr);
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
        EXPECT_EQ(sample_buffer, nullptr);
        EXPECT_EQ(trace_y, nullptr);
        EXPECT_EQ(fft_work, nullptr);
        EXPECT_FALSE(PortOpen());
        bool sent = !scope.log.empty() && scope.log.back() == "DATA:SOURCE CH1;ENC RIB";
        EXPECT_EQ(sent, c.entry_setup_sent);
    }
}

TEST_F(LinkStartupTest, ReportLinesComeInTableOrder) {
    struct Case {
        uint16_t errors;
        const char* name;
        std::string text;
    } cases[] = {
        {STARTUP_NO_MEMORY, "", "ERROR(s):\n Insufficient memory\a\a\a"},
        {STARTUP_NO_SCOPE, "", std::string("ERROR(s):\n ") + NO_SCOPE_BLOCK + "\a\a\a"},
        {STARTUP_BAD_DRIVER, "", "ERROR(s):\n Error in file \n\a\a\a"},
        {STARTUP_NO_DRIVER, "TDS2XX.DRV", "ERROR(s):\n Can't find file TDS2XX.DRV\n\a\a\a"},
        // Every bit but the port's: table order, not bit order.
        {0x7E, "X.DRV",
         std::string("ERROR(s):\n Insufficient memory") + NO_SCOPE_BLOCK +
             "Can't find file DRIVERS.LST\nCan't find file X.DRV\nError in file DRIVERS.LST\n"
             "Error in file X.DRV\n\a\a\a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Report(c.errors, c.name), c.text) << c.errors;

    settings.com_port_base = COM4_BASE;
    EXPECT_EQ(Report(STARTUP_NO_UART, ""), "ERROR(s):\n Can't find UART at address 02E8\n\a\a\a");
}

TEST_F(LinkStartupTest, PortThatCannotBeOpenedIsNamedWithTheSystemsReason) {
    SerialDeviceSetLoopback(false);
    std::string path = (tmp.dir / "no-such-tty").string();
    setenv("ORVANTE_COM1", path.c_str(), 1);
    ASSERT_EQ(Open(), STARTUP_NO_UART);
    EXPECT_EQ(Report(STARTUP_NO_UART, name), "ERROR(s):\n Can't find UART at address 03F8\n\a\a\a" +
                                                 path + ": No such file or directory\n");
}

TEST_F(LinkStartupTest, StartLinkEndsTheProgramWithCodeOneAndTheReport) {
    std::string out = (tmp.dir / "console.txt").string();
    scope.answers_id = false;
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _Exit(3);
            StartLink();
            _Exit(2); // StartLink must not return
        },
        testing::ExitedWithCode(1), "");
    FILE* f = fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text = ReadAll(f);
    fclose(f);
    std::string expected = std::string("ERROR(s):\n ") + NO_SCOPE_BLOCK + "\a\a\a";
    EXPECT_EQ(text, expected);
}

} // namespace
