// The serial driver: tick counters and delays with a manual tick source, the ring and flow
// control rules over the in-memory loopback, and the real I/O path over a pseudo-terminal.
#include "link/serial.h"

#include "platform/end_signals.h"
#include "platform/idle.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#ifndef BOTHER
#define BOTHER 0010000
#endif
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int idle_calls;

void CountIdle(void*) {
    idle_calls++;
}

class SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TickSetManual(true, true); // every Idle() is one tick
        idle_calls = 0;
        SetIdleHook(CountIdle, nullptr);
        serial_port.tx_size = 256;
        serial_port.rx_size = 20000;
    }
    void TearDown() override {
        SetIdleHook(nullptr, nullptr);
        SerialClose();
        SerialDeviceSetLoopback(false);
        TickCountersRun(false);
        unsetenv("ORVANTE_COM1");
        unsetenv("ORVANTE_COM2");
    }
    void OpenLoopback(uint16_t base = COM1_BASE) {
        SerialDeviceSetLoopback(true);
        ASSERT_EQ(SerialOpen(base, 6, 8, 0, 1), 0);
    }
};

std::vector<uint8_t> Pattern(int n) {
    std::vector<uint8_t> v(n);
    for (int i = 0; i < n; i++)
        v[i] = uint8_t(i * 7 + i / 256);
    return v;
}

TEST_F(SerialTest, TickCountersFallByOneAndStopAtZero) {
    TickCountersRun(true);
    serial_port.delay_ticks = 3;
    serial_port.cursor_holdoff = 1;
    serial_port.reply_timeout = 0;
    serial_port.rx_ticks = 2;
    for (int i = 0; i < 2; i++)
        TickFire();
    EXPECT_EQ(serial_port.delay_ticks, 1);
    EXPECT_EQ(serial_port.cursor_holdoff, 0);
    EXPECT_EQ(serial_port.reply_timeout, 0);
    EXPECT_EQ(serial_port.rx_ticks, 0);
    serial_port.cursor_holdoff = 2; // set again, it counts from the tick it was set on
    TickFire();
    TickFire();
    EXPECT_EQ(serial_port.delay_ticks, 0);
    EXPECT_EQ(serial_port.cursor_holdoff, 0);
    EXPECT_EQ(serial_port.rx_ticks, 0);
    for (int i = 0; i < 70000; i++) // far beyond any value: still zero, not wrapped round
        TickFire();
    EXPECT_EQ(serial_port.delay_ticks, 0);
}

TEST_F(SerialTest, DelayWaitsMillisecondsOver55Ticks) {
    TickCountersRun(true);
    struct {
        uint16_t ms;
        int ticks;
    } cases[] = {{1500, 27}, {20, 1}, {0, 1}, {55, 1}, {110, 2}, {65535, 1191}};
    for (auto c : cases) {
        idle_calls = 0;
        SerialDelay(c.ms);
        EXPECT_EQ(idle_calls, c.ticks) << c.ms << " ms";
    }
}

TEST_F(SerialTest, DelayRunsOnTheTickSourceInstalledByOpen) {
    OpenLoopback();
    idle_calls = 0;
    SerialDelay(1500);
    EXPECT_EQ(idle_calls, 27);
    SerialClose();
    serial_port.reply_timeout = 5;
    TickFire();
    EXPECT_EQ(serial_port.reply_timeout, 5) << "counters stop when the port is closed";
}

TEST_F(SerialTest, OpenReportsEveryBadParameterTogether) {
    SerialDeviceSetLoopback(true);
    struct {
        uint16_t base, divisor;
        uint8_t data, parity, stop;
        uint16_t bits;
    } cases[] = {
        {COM1_BASE, 4, 8, 0, 1, SERIAL_BAD_DIVISOR},
        {COM1_BASE, 5, 8, 0, 1, SERIAL_BAD_DIVISOR},
        {COM1_BASE, 0, 8, 0, 1, SERIAL_BAD_DIVISOR},
        {COM1_BASE, 6, 4, 8, 0, SERIAL_BAD_DATA_BITS | SERIAL_BAD_PARITY | SERIAL_BAD_STOP_BITS},
        {COM1_BASE, 6, 9, 7, 3, SERIAL_BAD_DATA_BITS | SERIAL_BAD_STOP_BITS},
        {0x1234, 4, 8, 0, 1, SERIAL_NO_UART | SERIAL_BAD_DIVISOR},
        {0x3F9, 6, 8, 0, 1, SERIAL_NO_UART},
    };
    for (auto c : cases) {
        EXPECT_EQ(SerialOpen(c.base, c.divisor, c.data, c.parity, c.stop), c.bits)
            << "divisor " << c.divisor << " data " << int(c.data);
        SerialClose();
    }
    serial_port.rx_size = 0;
    EXPECT_EQ(SerialOpen(COM1_BASE, 6, 8, 0, 1), SERIAL_NO_MEMORY);
    // Every valid combination opens.
    serial_port.rx_size = 20000;
    for (uint16_t d :
         {1, 2, 3, 6, 12, 16, 24, 32, 48, 58, 64, 96, 192, 384, 768, 857, 1047, 1536, 2304}) {
        ASSERT_EQ(SerialOpen(COM1_BASE, d, 5 + d % 4, d % 8, 1 + d % 2), 0) << d;
        SerialClose();
    }
}

TEST_F(SerialTest, OpenSetsTheInterruptLineAndLeavesTheSettingsToTheCaller) {
    SerialDeviceSetLoopback(true);
    struct {
        uint16_t base, irq;
    } cases[] = {{COM1_BASE, 4}, {COM2_BASE, 3}, {COM3_BASE, 4}, {COM4_BASE, 3}};
    for (auto c : cases) {
        settings.com_port_base = 0;
        ASSERT_EQ(SerialOpen(c.base, 6, 8, 0, 1), 0);
        EXPECT_EQ(serial_port.serial_irq, c.irq);
        EXPECT_EQ(settings.com_port_base, 0);
        EXPECT_EQ(SerialOpen(c.base, 6, 8, 0, 1), SERIAL_NO_UART) << "second open while open";
        SerialClose();
    }
}

TEST_F(SerialTest, CloseAfterFailedOpenDoesNothing) {
    SerialDeviceSetLoopback(true);
    ASSERT_EQ(SerialOpen(COM1_BASE, 4, 8, 0, 1), SERIAL_BAD_DIVISOR);
    TickSetManual(true, false); // a real close would now wait for ever on its drain
    idle_calls = 0;
    SerialClose();
    EXPECT_EQ(idle_calls, 0);
}

TEST_F(SerialTest, SendOfNothingReturns2) {
    OpenLoopback();
    EXPECT_EQ(SerialSend("x", 0), 2);
    uint8_t b;
    EXPECT_EQ(SerialLoopbackPull(&b, 1), 0);
}

TEST_F(SerialTest, A255ByteSendQueuesWithoutWaitingAndLeavesInOrder) {
    OpenLoopback();
    auto data = Pattern(255);
    EXPECT_EQ(SerialSend(data.data(), 255), 0);
    EXPECT_EQ(idle_calls, 0) << "the ring holds 255 bytes";
    EXPECT_EQ(serial_port.tx_busy, 1);
    std::vector<uint8_t> out(300);
    EXPECT_EQ(SerialLoopbackPull(out.data(), 300), 255);
    out.resize(255);
    EXPECT_EQ(out, data);
    EXPECT_EQ(serial_port.tx_busy, 0) << "the transmitter found the ring empty";
}

// A send longer than the ring waits for the transmitter, which it has to start itself.
void PullSome(void* sink) {
    auto* out = static_cast<std::vector<uint8_t>*>(sink);
    uint8_t buf[37];
    int n = SerialLoopbackPull(buf, sizeof buf);
    out->insert(out->end(), buf, buf + n);
    idle_calls++;
    if (idle_calls > 100000) {
        ADD_FAILURE() << "send never finished";
        std::abort();
    }
}

TEST_F(SerialTest, LongSendStartsTheTransmitterAndArrivesWhole) {
    OpenLoopback();
    std::vector<uint8_t> sent;
    SetIdleHook(PullSome, &sent);
    auto data = Pattern(3000);
    EXPECT_EQ(SerialSend(data.data(), 3000), 0);
    uint8_t buf[300];
    int n;
    while ((n = SerialLoopbackPull(buf, sizeof buf)) > 0)
        sent.insert(sent.end(), buf, buf + n);
    EXPECT_EQ(sent, data);
}

TEST_F(SerialTest, CtsHoldsTransmissionAfterTheByteInProgress) {
    OpenLoopback();
    ASSERT_EQ(SerialSend("ABCDE", 5), 0);
    SerialLoopbackSetCts(false);
    EXPECT_EQ(serial_port.cts_hold, 1);
    char out[8] = {};
    EXPECT_EQ(SerialLoopbackPull(out, 8), 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(SerialLoopbackPull(out, 8), 0);
    EXPECT_EQ(serial_port.tx_busy, 1) << "held, not idle";
    SerialLoopbackSetCts(true);
    EXPECT_EQ(serial_port.cts_hold, 0);
    EXPECT_EQ(SerialLoopbackPull(out, 8), 4);
    EXPECT_EQ(std::string(out, 4), "BCDE");
    EXPECT_EQ(serial_port.tx_busy, 0);
    // CTS returning to an idle transmitter sends nothing.
    SerialLoopbackSetCts(false);
    SerialLoopbackSetCts(true);
    EXPECT_EQ(SerialLoopbackPull(out, 8), 0);
    ASSERT_EQ(SerialSend("FG", 2), 0);
    EXPECT_EQ(SerialLoopbackPull(out, 8), 2);
}

TEST_F(SerialTest, ReceiveRingHolds19999AndDropsTheRest) {
    OpenLoopback();
    auto data = Pattern(20005);
    SerialLoopbackPush(data.data(), 20005);
    EXPECT_EQ(serial_port.rx_count, 19999);
    std::vector<uint8_t> got(20005);
    EXPECT_EQ(SerialReceive(got.data(), 20005), 19999);
    got.resize(19999);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    EXPECT_EQ(serial_port.rx_count, 0);
    // The indices now stand near the end: bytes keep their order across the wrap.
    SerialLoopbackPush(data.data(), 5000);
    std::vector<uint8_t> again(5000);
    EXPECT_EQ(SerialReceive(again.data(), 5000), 5000);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin()));
}

TEST_F(SerialTest, ReceiveReturnsWhatCameAfterTenQuietTicks) {
    OpenLoopback();
    uint8_t buf[100];
    SerialLoopbackPush("twelve bytes", 12);
    idle_calls = 0;
    EXPECT_EQ(SerialReceive(buf, 100), 12);
    EXPECT_EQ(idle_calls, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 12), "twelve bytes");
    idle_calls = 0;
    EXPECT_EQ(SerialReceive(buf, 100), 0);
    EXPECT_EQ(idle_calls, 10);
    EXPECT_EQ(SerialReceive(buf, 0), 0);
}

// Bytes that trickle in reset the quiet time: the time-out is between bytes.
struct Trickle {
    const char* text;
    int next;
    int every;
};

void FeedTrickle(void* ctx) {
    auto* t = static_cast<Trickle*>(ctx);
    idle_calls++;
    if (idle_calls % t->every == 0 && t->text[t->next]) SerialLoopbackPush(&t->text[t->next++], 1);
}

TEST_F(SerialTest, ReceiveTimeOutIsBetweenBytes) {
    OpenLoopback();
    Trickle t = {"slow", 0, 9};
    SetIdleHook(FeedTrickle, &t);
    char buf[10];
    EXPECT_EQ(SerialReceive(buf, 10), 4);
    EXPECT_EQ(std::string(buf, 4), "slow");
    EXPECT_EQ(idle_calls, 36 + 10);
}

TEST_F(SerialTest, CloseDrainsTheInput) {
    OpenLoopback();
    SerialLoopbackPush("left over", 9);
    SerialClose();
    EXPECT_EQ(serial_port.rx_count, 0);
    EXPECT_EQ(serial_port.rx_ring, nullptr);
}

TEST_F(SerialTest, CloseDrainEndsInBoundedTimeWhateverTheLineDoesAndAtOnceOnASignal) {
    // A talker that never stops (bytes at every tick), one that sends a byte every 9 ticks (never
    // quiet for 10), and a never-ending talker with an end signal coming during the drain.
    struct Talker {
        int every;     // a byte every this many ticks
        int signal_at; // the idle call that raises SIGTERM, or -1
        int max_ticks; // the longest the close may take
    } cases[] = {{1, -1, 37}, {9, -1, 37}, {1, 5, 6}};
    static Talker talker;
    for (const Talker& c : cases) {
        talker = c;
        HostForgetEndRequest();
        OpenLoopback();
        idle_calls = 0;
        SetIdleHook(
            [](void*) {
                if (++idle_calls % talker.every == 0) SerialLoopbackPush("$GPGGA,1", 8);
                if (idle_calls == talker.signal_at) raise(SIGTERM);
            },
            nullptr);
        SerialClose();
        EXPECT_LE(idle_calls, c.max_ticks) << c.every << " " << c.signal_at;
        EXPECT_GE(idle_calls, c.signal_at);
        EXPECT_EQ(serial_port.rx_ring, nullptr);
        SetIdleHook(CountIdle, nullptr);
    }
    HostForgetEndRequest();
}

TEST_F(SerialTest, ASendIntoARingTheLineNeverEmptiesGivesUpAtAnEndSignal) {
    OpenLoopback();
    SerialLoopbackSetCts(false); // the instrument holds the line off for good
    HostForgetEndRequest();
    idle_calls = 0;
    SetIdleHook(
        [](void*) {
            if (++idle_calls == 5) raise(SIGTERM);
        },
        nullptr);
    const std::vector<uint8_t> bytes = Pattern(600);
    EXPECT_EQ(SerialSend(bytes.data(), 600), SERIAL_SEND_GAVE_UP);
    EXPECT_EQ(idle_calls, 5);
    HostForgetEndRequest();
    SetIdleHook(CountIdle, nullptr);
}

// The real I/O path, over a pseudo-terminal pair.
class SerialPtyTest : public SerialTest {
  protected:
    int master = -1, slave = -1;
    char name[128] = {};
    void SetUp() override {
        SerialTest::SetUp();
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios t;
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        setenv("ORVANTE_COM2", name, 1);
    }
    void TearDown() override {
        SerialTest::TearDown();
        close(master);
        close(slave);
    }
    // Reads exactly n bytes from the instrument's end, waiting up to 5 s.
    std::vector<uint8_t> ReadMaster(size_t n) {
        std::vector<uint8_t> out;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t buf[4096];
            ssize_t r = read(master, buf, std::min(sizeof buf, n - out.size()));
            if (r > 0) out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    void WaitReceived(uint32_t total) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (SerialDeviceReceivedTotal() < total && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(SerialDeviceReceivedTotal(), total);
    }
};

TEST_F(SerialPtyTest, OpenSetsTheLine) {
    struct {
        uint16_t divisor;
        uint8_t data, parity, stop;
        speed_t speed;
        tcflag_t parity_flags;
    } cases[] = {
        {6, 8, 0, 1, B19200, 0},
        {12, 7, 3, 2, B9600, PARENB},
        {1, 5, 1, 1, B115200, PARENB | PARODD},
        {384, 6, 5, 2, B300, PARENB | PARODD | CMSPAR},
        {3, 8, 7, 1, B38400, PARENB | CMSPAR},
        {16, 8, 0, 1, BOTHER, 0}, // 7200 baud has no B constant
    };
    for (auto c : cases) {
        ASSERT_EQ(SerialOpen(COM2_BASE, c.divisor, c.data, c.parity, c.stop), 0)
            << SerialErrorText();
        EXPECT_EQ(serial_port.serial_irq, 3);
        termios t;
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        // A pseudo-terminal always keeps 8 data bits without parity; the parity kind stays.
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity_flags & (PARODD | CMSPAR));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop == 2);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        SerialClose();
    }
}

TEST_F(SerialPtyTest, MissingDeviceIsNoUartWithTheReason) {
    setenv("ORVANTE_COM2", "/nonexistent/ttyX", 1);
    EXPECT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), SERIAL_NO_UART);
    EXPECT_NE(strstr(SerialErrorText(), "/nonexistent/ttyX"), nullptr) << SerialErrorText();
    EXPECT_NE(strstr(SerialErrorText(), "No such file"), nullptr) << SerialErrorText();
    setenv("ORVANTE_COM2", "/dev/null", 1);
    EXPECT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), SERIAL_NO_UART);
    EXPECT_NE(strstr(SerialErrorText(), "not a terminal"), nullptr) << SerialErrorText();
    // The probe failure and the parameter errors come together.
    EXPECT_EQ(SerialOpen(COM2_BASE, 4, 9, 0, 1),
              SERIAL_NO_UART | SERIAL_BAD_DIVISOR | SERIAL_BAD_DATA_BITS);
}

TEST_F(SerialPtyTest, ADeviceNameTooLongForItsBufferIsRefusedNotCut) {
    // Cut to 255 characters the name would be another device's: /dev/null here.
    std::string name = "/dev/null" + std::string(300, '/');
    setenv("ORVANTE_COM2", name.c_str(), 1);
    EXPECT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), SERIAL_NO_UART);
    EXPECT_NE(strstr(SerialErrorText(), "longer than 255 characters"), nullptr)
        << SerialErrorText();
    EXPECT_EQ(strstr(SerialErrorText(), "not a terminal"), nullptr) << SerialErrorText();
}

TEST_F(SerialPtyTest, SendArrivesWholeAndInOrder) {
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
    EXPECT_EQ(SerialSend("", 0), 2);
    auto data = Pattern(255);
    EXPECT_EQ(SerialSend(data.data(), 255), 0);
    EXPECT_EQ(ReadMaster(255), data);
    // Longer than the ring: the sender waits on the I/O thread.
    auto big = Pattern(5000);
    EXPECT_EQ(SerialSend(big.data(), 5000), 0);
    EXPECT_EQ(ReadMaster(5000), big);
}

TEST_F(SerialPtyTest, StalledReaderLosesTheByteThatFindsTheRingFull) {
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
    auto data = Pattern(20000);
    std::thread writer([&] {
        size_t off = 0;
        while (off < data.size()) {
            ssize_t w = write(master, data.data() + off, data.size() - off);
            if (w > 0) off += size_t(w);
        }
    });
    writer.join();
    WaitReceived(20000);
    EXPECT_EQ(serial_port.rx_count, 19999);
    std::vector<uint8_t> got(20000);
    EXPECT_EQ(SerialReceive(got.data(), 20000), 19999);
    got.resize(19999);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
}

// A block that trickles in as a slow line sends it (bursts of a few dozen bytes), and a reply
// right after it: every byte arrives, in order, though the I/O thread rests inside the block
// instead of reading each burst.
TEST_F(SerialPtyTest, ASlowBlockInBurstsAndTheTextAfterItArriveWhole) {
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
    std::string block = "#41024";
    auto body = Pattern(1024);
    block.append(body.begin(), body.end());
    block += "\nOK\n";
    std::thread writer([&] {
        for (size_t off = 0; off < block.size(); off += 40) {
            size_t n = std::min<size_t>(40, block.size() - off);
            ASSERT_EQ(write(master, block.data() + off, n), ssize_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    writer.join();
    WaitReceived(uint32_t(block.size()));
    std::vector<uint8_t> got(block.size());
    EXPECT_EQ(SerialReceive(got.data(), int16_t(got.size())), int16_t(block.size()));
    EXPECT_EQ(std::string(got.begin(), got.end()), block);
}

TEST_F(SerialPtyTest, ReceiveOf100Returns12AfterTenQuietTicks) {
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
    ASSERT_EQ(write(master, "0123456789AB", 12), 12);
    WaitReceived(12);
    uint8_t buf[100];
    idle_calls = 0;
    EXPECT_EQ(SerialReceive(buf, 100), 12);
    EXPECT_EQ(idle_calls, 10);
    EXPECT_EQ(memcmp(buf, "0123456789AB", 12), 0);
}

TEST_F(SerialPtyTest, CloseDrainsBothWays) {
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
    ASSERT_EQ(write(master, "stale reply", 11), 11);
    WaitReceived(11);
    auto data = Pattern(200);
    ASSERT_EQ(SerialSend(data.data(), 200), 0);
    SerialClose();
    EXPECT_EQ(serial_port.rx_count, 0);
    EXPECT_EQ(ReadMaster(200), data) << "queued bytes leave before the close";
    // The device is free again.
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
}

TEST_F(SerialPtyTest, SecondProgramCannotShareTheDevice) {
    int go[2], result[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(result), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program: waits until the parent holds the port, then tries to open it.
        char c;
        if (read(go[0], &c, 1) != 1) _exit(100);
        uint16_t bits = SerialOpen(COM2_BASE, 6, 8, 0, 1);
        const char* why = SerialErrorText();
        if (write(result[1], why, strlen(why) + 1) < 0) _exit(101);
        _exit(bits);
    }
    ASSERT_EQ(SerialOpen(COM2_BASE, 6, 8, 0, 1), 0) << SerialErrorText();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SERIAL_NO_UART);
    char why[400] = {};
    EXPECT_GT(read(result[0], why, sizeof why - 1), 0);
    EXPECT_NE(strstr(why, name), nullptr) << why;
    for (int fd : {go[0], go[1], result[0], result[1]})
        close(fd);
    // Still usable by its owner.
    auto data = Pattern(10);
    EXPECT_EQ(SerialSend(data.data(), 10), 0);
    EXPECT_EQ(ReadMaster(10), data);
}

} // namespace
