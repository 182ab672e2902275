// The shipped description files against the simulated instrument, over the real serial path:
// every command they compose is understood and a waveform block comes back whole.
#include "link/drivers.h"
#include "link/serial.h"

#include "common/temp_dir.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "sim/tekscope_sim.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LinkSimTest : public ::testing::TestWithParam<int> {
  protected:
    test_dir::TempDir dir{"orvante-linksim"};
    void SetUp() override {
        dir.CopyAssets({"DRIVERS.LST", "TDS210.DRV", "TDS224.DRV", "TDS210.NRM"});
        dir.Enter();
        // Real ticks at the PC's period: each reply must come within the receive time-out of
        // 10 ticks, which the simulator on a loaded machine (a sanitizer build among other
        // tests) can miss at a faster tick.
        TickSetManual(false, false);
        TickStart();
    }
    void TearDown() override {
        SerialClose();
        CloseDriverList();
        SimStop();
        TickStop();
        TickSetPeriod(54925);
        unsetenv("ORVANTE_COM1");
        dir.Leave();
    }
    static void Send(const std::string& text) {
        ASSERT_EQ(SerialSend(text.data(), uint16_t(text.size())), 0);
    }
    static std::string LastError() {
        char text[256] = "";
        SimLastError(text, sizeof text);
        return text;
    }
};

TEST_P(LinkSimTest, ShippedCommandsAreUnderstood) {
    SimOptions options;
    options.unpaced = true;
    options.model = GetParam();
    char path[256];
    ASSERT_EQ(SimStartPty(&options, path, sizeof path), SIM_OK);
    setenv("ORVANTE_COM1", path, 1);
    serial_port.tx_size = 256;
    serial_port.rx_size = 20000;
    ASSERT_EQ(SerialOpen(COM1_BASE, 6, 8, 0, 1), 0) << SerialErrorText();

    ASSERT_EQ(ReadDriverList(), 0);
    Send(scope_id_req);
    char answer[101] = {};
    ASSERT_GT(SerialReceive(answer, 100), 0);
    char file[13];
    ASSERT_TRUE(FindDriverLine(answer, file)) << answer;
    testing::internal::CaptureStdout();
    ASSERT_EQ(LoadDriverFile(file), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(scope_driver.model), "TDS" + std::to_string(GetParam()));

    const ScopeDriver& d = scope_driver;
    Send(d.entry_setup);
    Send(std::string(d.vert_scale) + "1.0E0" + d.eom);
    for (const char* coupling : {"DC", "HFREJ", "LFREJ", "NOISEREJ"}) {
        char trigger[TRIGGER_COMMAND_MAX + 1];
        snprintf(trigger, sizeof trigger, d.trigger_setup, -0.25, coupling);
        Send(std::string(trigger) + d.eom);
    }
    for (int i = 0; i < d.span_count; i++)
        Send(std::string(d.horiz_scale) + d.spans[i].horiz_arg + d.eom);
    // The widest span again, to read a record quickly.
    Send(std::string(d.horiz_scale) + d.spans[0].horiz_arg + d.eom);
    Send(d.data_req);
    static uint8_t block[1031];
    ASSERT_EQ(SerialReceive(block, sizeof block), 1031);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "#41024");
    EXPECT_EQ(block[1030], '\n');

    Send(d.reset_on_exit);
    SerialClose();
    EXPECT_EQ(SimErrorCount(), 0) << LastError();
    SimSettings s;
    ASSERT_TRUE(SimGetSettings(&s));
    EXPECT_DOUBLE_EQ(s.horizontal_scale, atof(d.spans[0].horiz_arg));
    EXPECT_DOUBLE_EQ(s.trigger_level, -0.25);
    EXPECT_EQ(s.trigger_coupling, 3);
    EXPECT_EQ(s.data_source, 1);
    EXPECT_EQ(s.data_width, 1);
    EXPECT_EQ(s.data_start, 1);
    EXPECT_EQ(s.data_stop, 1024);
    EXPECT_TRUE(s.header_on) << "the reset at exit turns headers back on";
}

INSTANTIATE_TEST_SUITE_P(Models, LinkSimTest, ::testing::Values(210, 224));

} // namespace
