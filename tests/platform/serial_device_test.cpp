// The serial device on a pseudo-terminal: the line settings it leaves behind.
#include "platform/serial_device.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

void Receive(const uint8_t*, int) {}
int Transmit(bool) {
    return -1;
}
int ModemStatus(bool) {
    return -1;
}

// A terminal that hangs up on close drops DTR there: the device clears that setting for its run
// and does not put it back at the close, so DTR stays asserted from the open on; every other
// setting is restored as found.
TEST(SerialDevice, KeepsDtrAssertedThroughTheCloseAndRestoresTheRest) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    t.c_cflag |= HUPCL;
    cfsetospeed(&t, B9600);
    cfsetispeed(&t, B9600);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);

    SerialDeviceSetLoopback(false);
    ASSERT_EQ(SerialDeviceOpen(name), 0) << SerialDeviceError();
    SerialDeviceHooks hooks = {Receive, Transmit, ModemStatus};
    ASSERT_EQ(SerialDeviceStart(19200, 8, 0, 1, &hooks), 0) << SerialDeviceError();
    termios running;
    ASSERT_EQ(tcgetattr(slave, &running), 0);
    EXPECT_EQ(running.c_cflag & HUPCL, 0u);
    EXPECT_EQ(cfgetospeed(&running), B19200);
    EXPECT_NE(running.c_cflag & CRTSCTS, 0u);
    SerialDeviceClose();

    termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    EXPECT_EQ(after.c_cflag & CRTSCTS, t.c_cflag & CRTSCTS);
    close(slave);
    close(master);
}

} // namespace
