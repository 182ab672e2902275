// The instrument found and remembered: --port uses a device and remembers it for the saved COM
// port without resetting the settings; --scan asks every serial device and lists the one that
// answered. The instrument is the simulator (tekscope-sim) on a pseudo-terminal of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/golden_cfg.h"
#include "common/program_run.h"
#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// tekscope-sim on a new pseudo-terminal, for as long as the test needs it.
struct Simulator {
    FILE* out = nullptr;
    pid_t pid = 0;
    std::string device;

    Simulator() {
        out = popen("echo $$; exec " ORVANTE_RUN_DIR "/tekscope-sim 2>&1", "r");
        if (!out) return;
        char line[512];
        if (std::fgets(line, sizeof line, out)) pid = std::atoi(line);
        // "tekscope-sim: TDS 210 on /dev/pts/N (19200 baud)"
        if (std::fgets(line, sizeof line, out)) {
            const std::string text = line;
            const size_t on = text.find(" on /");
            const size_t end = text.find(' ', on + 4);
            if (on != std::string::npos && end != std::string::npos)
                device = text.substr(on + 4, end - on - 4);
        }
    }
    ~Simulator() {
        if (pid > 0) kill(pid, SIGTERM);
        if (out) pclose(out);
    }
};

struct PortTest : program_run::ProgramTest {};

TEST_F(PortTest, APortDeviceIsUsedAndRememberedWithTheSettingsKept) {
    Simulator sim;
    ASSERT_FALSE(sim.device.empty());
    test_dir::WriteBytes(dir / "ORVANTE.CFG", golden_cfg::kTriggerMinus50);
    const std::string script = "wait 20\nkey Esc\nkey Y\n";
    // ORVANTE_COM1 names another device: --port wins for its run.
    environment = "ORVANTE_COM1=/dev/null";
    ASSERT_EQ(RunProgram("--headless --port " + sim.device, script), 0) << Output();
    EXPECT_NE(Output().find("COM1 is " + sim.device + " from now on (PORTS.TXT)."),
              std::string::npos)
        << Output();
    EXPECT_NE(test_dir::ReadText(dir / "PORTS.TXT").find("\nCOM1=" + sim.device + "\n"),
              std::string::npos);
    EXPECT_EQ(Cfg(), golden_cfg::kTriggerMinus50); // no reset

    // A plain start finds the instrument there, the settings still kept.
    environment = "";
    ASSERT_EQ(RunProgram("--headless", script), 0) << Output();
    EXPECT_EQ(Cfg(), golden_cfg::kTriggerMinus50);
    // The variable still overrides the file.
    environment = "ORVANTE_COM1=/dev/null";
    EXPECT_EQ(RunProgram("--headless", script), 1) << Output();
    EXPECT_NE(Output().find("/dev/null"), std::string::npos) << Output();
    // A device that is not there is used but not remembered.
    environment = "";
    EXPECT_EQ(RunProgram("--headless --port /dev/no_such_device", script), 1) << Output();
    EXPECT_NE(test_dir::ReadText(dir / "PORTS.TXT").find("\nCOM1=" + sim.device + "\n"),
              std::string::npos);
}

TEST_F(PortTest, AScanListsTheDeviceThatAnsweredAndRemembersTheOneChosen) {
    Simulator sim;
    ASSERT_FALSE(sim.device.empty());
    // A silent device: a pseudo-terminal no one answers on.
    int master = -1, slave = -1;
    char silent[256];
    ASSERT_EQ(openpty(&master, &slave, silent, nullptr, nullptr), 0);
    // A device folder: the simulator under a stable name and as ttyUSB0 (asked once), the
    // silent one as ttyUSB1, and a ttyS0 that leads nowhere.
    const fs::path dev = dir / "dev";
    fs::create_directories(dev / "serial" / "by-id");
    const std::string stable = (dev / "serial" / "by-id" / "usb-Tektronix_TDS210-if00").string();
    fs::create_symlink(sim.device, stable);
    fs::create_symlink(sim.device, dev / "ttyUSB0");
    fs::create_symlink(silent, dev / "ttyUSB1");
    fs::create_symlink("/dev/no_such_device", dev / "ttyS0");
    const std::string env = "ORVANTE_DEVICE_DIR='" + dev.string() + "' ";
    // The scan with its standard input from `input` (a shell word before a pipe, or "").
    auto scan = [&](const std::string& input) {
        const std::string cmd = "cd '" + dir.path.string() + "' && " + input + env +
                                "timeout 60 ./orvante --scan --headless >scan.txt 2>&1" +
                                (input.empty() ? " </dev/null" : "");
        return WEXITSTATUS(std::system(cmd.c_str()));
    };

    // Not asked (no answer on the standard input): listed, nothing remembered.
    EXPECT_EQ(scan(""), 0);
    std::string out = test_dir::ReadText(dir / "scan.txt");
    const size_t first = out.find(stable + " -> " + sim.device + "\n    ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("answered: TDS210 (TDS210.DRV)", first), std::string::npos) << out;
    EXPECT_EQ(out.find((dev / "ttyUSB0").string()), std::string::npos) << out; // asked once
    EXPECT_NE(out.find((dev / "ttyUSB1").string() + " -> " + silent + "\n    no answer"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find((dev / "ttyS0").string() + "\n    not opened"), std::string::npos) << out;
    EXPECT_NE(out.find("1) TDS210 on " + stable), std::string::npos) << out;
    EXPECT_EQ(out.find("2) "), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "PORTS.TXT"));
    EXPECT_FALSE(fs::exists(dir / "ORVANTE.CFG")); // a scan writes no settings

    // Asked, the first one: remembered for COM1 by its stable name (a simulator of its own:
    // one that has seen its line close ends).
    Simulator again;
    ASSERT_FALSE(again.device.empty());
    fs::remove(stable);
    fs::create_symlink(again.device, stable);
    EXPECT_EQ(scan("echo 1 | "), 0) << test_dir::ReadText(dir / "scan.txt");
    EXPECT_NE(test_dir::ReadText(dir / "PORTS.TXT").find("\nCOM1=" + stable + "\n"),
              std::string::npos)
        << test_dir::ReadText(dir / "scan.txt");

    // Nothing answering: exit code 1.
    fs::remove(dev / "serial" / "by-id" / "usb-Tektronix_TDS210-if00");
    fs::remove(dev / "ttyUSB0");
    EXPECT_EQ(scan(""), 1) << test_dir::ReadText(dir / "scan.txt");
    close(master);
    close(slave);
}

} // namespace
