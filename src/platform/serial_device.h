// The serial device: a terminal (a serial port, a USB adapter or a pseudo-terminal) standing for
// the UART, and an I/O thread standing for its interrupt. The driver in src/link keeps the rings,
// the flow-control rule and the counters; this layer only moves bytes and calls back.
//
// A second backend, the loopback, has no device and no thread: a test pushes received bytes
// into the receive step and pulls the bytes the driver sends, on its own thread. Nothing leaves
// unless pulled, so a send that fills the transmit ring waits in Idle() until an idle hook pulls.
//
// Results: opening and starting return a SERIAL_DEVICE_ code, 0 for success; the hooks and the
// waits give bytes, counts or -1 for none, as a descriptor or a register would.
#pragma once
#include <cstdint>

enum : int {
    SERIAL_DEVICE_OK = 0,
    SERIAL_DEVICE_FAILED = 1, // the reason is in SerialDeviceError()
};

// The driver's steps, called on the I/O thread, by a wait that reads the line itself (never two
// at once), or by the loopback calls below.
struct SerialDeviceHooks {
    // Bytes have arrived (count > 0), in the order the line delivered them.
    void (*receive)(const uint8_t* bytes, int count);
    // The transmitter has sent its byte: returns the next byte to send, or -1 to go idle.
    // cts is the state of the line's clear-to-send input (always true without modem lines).
    int (*transmit)(bool cts);
    // CTS has changed: returns a byte to send when transmission resumes, or -1.
    int (*modem_status)(bool cts);
};

// The device for COM port com (1..4): the path in ORVANTE_COM1..ORVANTE_COM4 when set, else
// the device remembered for it (SerialDeviceRemember), else /dev/ttyS0../dev/ttyS3. The text stays
// valid until the next call. A name too long for the device's path buffer is given as it is, and
// SerialDeviceOpen refuses it.
const char* SerialDevicePathFor(int com);
// The device the user named for COM port com (the program's port file, --port), "" to forget
// it; what SerialDeviceRemembered gives back.
void SerialDeviceRemember(int com, const char* path);
const char* SerialDeviceRemembered(int com);
// Calls each for every serial device present: the stable names under /dev/serial/by-id first,
// then /dev/ttyUSB*, /dev/ttyACM* and /dev/ttyS* in the order of their numbers; a device met
// before under another name (a by-id link's target) is left out. real is the device the name
// leads to. ORVANTE_DEVICE_DIR (an absolute path) stands for /dev. The number called.
int SerialListDevices(void (*each)(const char* path, const char* real, void* context),
                      void* context);

// Opens the device for exclusive use (TIOCEXCL and an flock, so no second program can share it)
// and checks that it is a terminal. Leaves its settings untouched. Returns SERIAL_DEVICE_OK, or
// SERIAL_DEVICE_FAILED with the reason in SerialDeviceError(). With the loopback selected it
// always succeeds.
int SerialDeviceOpen(const char* path);
// Sets raw mode, the speed (baud), data bits 5..8, the parity code of the line control register
// (0 none, 1 odd, 3 even, 5 mark, 7 space; even codes are none), stop bits 1 or 2 and RTS/CTS
// flow control, asserts DTR and RTS, and starts the I/O thread with the given hooks. Returns
// SERIAL_DEVICE_OK or SERIAL_DEVICE_FAILED.
int SerialDeviceStart(uint32_t baud, uint8_t data_bits, uint8_t parity_code, uint8_t stop_bits,
                      const SerialDeviceHooks* hooks);
// Loads the transmit register: the byte is sent, then the transmit hook is asked for the next.
void SerialDeviceWrite(uint8_t byte);
// Waits (about a second at most, calling Idle) for the bytes handed over to leave, discards the
// rest, stops the I/O thread, drops RTS, restores the terminal's settings, unlocks and closes.
// Also undoes an open that was never started. Does nothing when nothing is open.
void SerialDeviceClose();
// The last failure as "<device>: <reason>", or "" when none.
const char* SerialDeviceError();
// The line's descriptor while it runs faster than its speed (a pseudo-terminal at full speed),
// else -1: a wait that watches it and reads what comes itself (SerialDeviceReadNow) has the
// reply one thread hop sooner than through the I/O thread. The I/O thread leaves the line to
// such a wait for a while after each block's end, and reads it again when the program is busy.
int SerialDeviceWaitFd();
// Reads what the line holds on the calling thread and hands it to the receive hook, as the I/O
// thread does (one reader at a time, in the line's order); true when a byte of it is one a
// waiting program should look at now (a block's end, a byte outside a block).
bool SerialDeviceReadNow();
// Bytes handed to the receive hook since the open (for tests).
uint32_t SerialDeviceReceivedTotal();

// Sends a break (the line held at space for 0.25 to 0.5 s); on the loopback it is counted. Call
// it with nothing left to send.
void SerialDeviceBreak();
// Breaks sent on the loopback since its open (for the tests' instrument).
int SerialLoopbackBreaks();

// The loopback backend, chosen for the following opens (off by default).
void SerialDeviceSetLoopback(bool on);
// Hands count bytes to the receive hook at once.
void SerialLoopbackPush(const void* bytes, int count);
// Lets the transmitter send up to max bytes (the byte in the transmit register, then whatever the
// transmit hook gives) and returns them in buffer; the count is returned.
int SerialLoopbackPull(void* buffer, int max);
// Sets the CTS input; a change calls the modem-status hook. Starts asserted at every open.
void SerialLoopbackSetCts(bool cts);
