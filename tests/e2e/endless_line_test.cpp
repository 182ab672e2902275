// The end against a line that never falls quiet: a talker on the port at start-up (a GPS on the
// wrong adapter), and an instrument that goes on sending after its reset. The end drains the
// input for a bounded time, so both runs end (the time limit would stop a hang with 124), and the
// normal end still writes ORVANTE.CFG.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "common/program_run.h"
#include "sim/tekscope_sim.h"

namespace {

const char* const kReset = "ACQ:STATE RUN;:HEAD ON;VERB ON";
const char* const kTalk = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// A pseudo-terminal pair in raw mode; the program opens the slave by its name.
struct Pty {
    int master = -1, slave = -1;
    char name[128] = {};
    Pty() {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios t;
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// Between the program's line and the simulated instrument's: bytes go both ways until the
// program has sent the reset; from then on the instrument's side is left and the line talks
// for ever. Without an instrument it talks from the start.
struct Line {
    Pty program;
    Pty instrument;
    bool with_instrument;
    std::atomic<bool> stop{false}, reset_seen{false};
    std::thread thread;

    explicit Line(bool instrument_first) : with_instrument(instrument_first) {
        thread = std::thread([this] { Run(); });
    }
    ~Line() {
        stop = true;
        thread.join();
    }
    void Run() {
        std::string from_program;
        char buf[4096];
        while (!stop) {
            pollfd p[2] = {{program.master, POLLIN, 0}, {instrument.master, POLLIN, 0}};
            const bool talking = !with_instrument || reset_seen;
            poll(p, 2, talking ? 0 : 5);
            if (p[0].revents & POLLIN) {
                ssize_t n = read(program.master, buf, sizeof buf);
                if (n > 0 && !talking) {
                    ssize_t ignored = write(instrument.master, buf, static_cast<size_t>(n));
                    (void)ignored;
                    from_program.append(buf, static_cast<size_t>(n));
                    if (from_program.find(kReset) != std::string::npos) reset_seen = true;
                    if (from_program.size() > 4096) from_program.erase(0, 2048);
                }
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = read(instrument.master, buf, sizeof buf);
                if (n > 0 && !talking) {
                    ssize_t ignored = write(program.master, buf, static_cast<size_t>(n));
                    (void)ignored;
                }
            }
            if (talking) {
                ssize_t ignored = write(program.master, kTalk, std::strlen(kTalk));
                (void)ignored;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
};

using EndlessLineTest = program_run::ProgramTest;

TEST_F(EndlessLineTest, ATalkerOnThePortAtStartUpEndsTheFailedStart) {
    Line line(false);
    environment = std::string("ORVANTE_COM1=") + line.program.name;
    EXPECT_EQ(RunProgram("--headless", std::nullopt), 1) << Output();
    EXPECT_NE(Output().find("ERROR(s):"), std::string::npos) << Output();
    EXPECT_FALSE(program_run::fs::exists(dir / "ORVANTE.CFG"));
}

TEST_F(EndlessLineTest, AnInstrumentSendingOnAfterItsResetEndsTheNormalEnd) {
    Line line(true);
    SimOptions options;
    options.unpaced = true;
    ASSERT_EQ(SimStartOnDevice(&options, line.instrument.name), SIM_OK);
    environment = std::string("ORVANTE_COM1=") + line.program.name;
    const int rc = RunProgram("--headless", std::string("wait 20\nkey Esc\nkey Y\n"));
    SimStop();
    EXPECT_EQ(rc, 0) << Output();
    EXPECT_TRUE(line.reset_seen);
    EXPECT_EQ(Cfg().size(), 24u) << Output();
}

} // namespace
