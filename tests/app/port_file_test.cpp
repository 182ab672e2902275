// PORTS.TXT: the text a user reads and edits, read back as the devices of the COM ports.
#include "app/port_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PortFileTest, LinesNameTheDevicesAndTheRestIsCounted) {
    struct Case {
        const char* text;
        const char* com1;
        const char* com3;
        int bad;       // lines that are neither comments nor COMn=DEVICE
        int first_bad; // the first of them
    } cases[] = {
        {"COM1=/dev/ttyUSB0\n", "/dev/ttyUSB0", "", 0, 0},
        {"# comment\n\n  COM3 = /dev/serial/by-id/usb-FTDI-if00  \r\n", "",
         "/dev/serial/by-id/usb-FTDI-if00", 0, 0},
        {"COM1=/dev/a\nCOM1=/dev/b", "/dev/b", "", 0, 0}, // the last counts, no line end needed
        {"COM1=/dev/long_name\nCOM1=/dev/b\n", "/dev/b", "", 0, 0},
        {"com1=/dev/ttyACM0\n", "/dev/ttyACM0", "", 0, 0},
        {"COM5=/dev/x\nCOM0=/dev/y\n", "", "", 2, 1}, // no such ports
        {"COM1=ttyUSB0\n", "", "", 1, 1},             // not an absolute path
        {"COM1=/dev/tty USB0\n", "", "", 1, 1},       // a space inside
        {"COM1\n#\nCOM3=/dev/c\nCOM13=/dev/d\n", "", "/dev/c", 2, 1},
        {"COM1=\n", "", "", 1, 1},
        {"COM1=/dev/\x01x\n", "", "", 1, 1}, // a control character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PortDevices d;
        int first_bad = -1;
        EXPECT_EQ(ParsePortText(c.text, std::strlen(c.text), &d, &first_bad), c.bad);
        EXPECT_EQ(first_bad, c.first_bad);
        EXPECT_STREQ(d.device[0], c.com1);
        EXPECT_STREQ(d.device[2], c.com3);
    }
    // A device as long as the buffer allows, and one longer.
    const std::string fits = "COM2=/" + std::string(PORT_PATH_SIZE - 2, 'x');
    const std::string too_long = "COM2=/" + std::string(PORT_PATH_SIZE - 1, 'x');
    PortDevices d;
    int first_bad = 0;
    EXPECT_EQ(ParsePortText(fits.data(), fits.size(), &d, &first_bad), 0);
    EXPECT_EQ(std::strlen(d.device[1]), PORT_PATH_SIZE - 1);
    EXPECT_EQ(ParsePortText(too_long.data(), too_long.size(), &d, &first_bad), 1);
    EXPECT_STREQ(d.device[1], "");
}

TEST(PortFileTest, TheWrittenTextReadsBackToTheSameDevices) {
    PortDevices d{};
    std::strcpy(d.device[0], "/dev/serial/by-id/usb-Prolific-port0");
    std::strcpy(d.device[3], "/dev/ttyS3");
    char text[2048];
    const size_t n = FormatPortText(d, text, sizeof text);
    const std::string written(text, n);
    EXPECT_NE(written.find("\nCOM1=/dev/serial/by-id/usb-Prolific-port0\n"), std::string::npos);
    EXPECT_EQ(written.find("COM2="), std::string::npos);
    EXPECT_EQ(written[0], '#'); // says what it is
    PortDevices back;
    int first_bad = -1;
    EXPECT_EQ(ParsePortText(text, n, &back, &first_bad), 0);
    EXPECT_EQ(std::memcmp(&d, &back, sizeof d), 0);
}

} // namespace
