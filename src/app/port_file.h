// PORTS.TXT in the working directory: the serial device of each COM port, one line each
// ("COM1=/dev/ttyUSB0"), for a user to read and edit. Written by --port and --scan; read at
// every start. ORVANTE_COM1..ORVANTE_COM4 override it; ORVANTE.CFG keeps the COM port alone.
//
// Results: ReadPortFile and WritePortFile return a PORT_FILE_ code, 0 for success.
#pragma once
#include <cstddef>

#include "platform/com_ports.h"

constexpr const char* PORT_FILE_NAME = "PORTS.TXT";
constexpr size_t PORT_FILE_LIMIT = 16384; // a longer file is no port file
constexpr size_t PORT_PATH_SIZE = 256;

struct PortDevices {
    char device[COM_PORT_COUNT][PORT_PATH_SIZE]; // "" for a port the file does not name
};

enum : int {
    PORT_FILE_OK = 0,
    PORT_FILE_MISSING = 1,     // no file: every port has its built-in device
    PORT_FILE_UNREADABLE = 2,  // there but not readable as a file of its own (a link, too large)
    PORT_FILE_NOT_WRITTEN = 3, // the old file, if any, is left whole
};

// Reads the text of a port file: blank lines and lines starting with '#' are skipped; each
// other line is COMn=DEVICE (n 1..4, DEVICE an absolute path of printable characters, spaces
// around either part ignored), the last one for a port counting. Returns the number of lines
// that are neither, with the first such line's number in *first_bad (0 for none).
int ParsePortText(const char* text, size_t n, PortDevices* out, int* first_bad);
// The file's text for the devices, with a comment that says what it is.
size_t FormatPortText(const PortDevices& devices, char* out, size_t n);

// Reads PORTS.TXT (never through a link) into devices; a line it cannot read is named on the
// console and ignored.
int ReadPortFile(PortDevices* devices);
// Writes PORTS.TXT whole, in one step, never through a link.
int WritePortFile(const PortDevices& devices);

// At start: the devices of PORTS.TXT become those of their COM ports (where no ORVANTE_COMn
// names one); with --port DEVICE, DEVICE is the saved COM port's for this run (over
// ORVANTE_COMn too).
void ApplyPortFile(const char* port_device);
// After the instrument answered: a --port DEVICE is remembered for the COM port in PORTS.TXT,
// and the console says so (or why it could not be written).
void RememberPortDevice(const char* port_device);
