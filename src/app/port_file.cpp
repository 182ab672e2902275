// PORTS.TXT: the user's serial device for each COM port.
#include "app/port_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/serial_device.h"
#include "state/settings.h"

namespace {

// The text between two pointers with the spaces at both ends taken off.
void Trim(const char** begin, const char** end) {
    while (*begin < *end && (**begin == ' ' || **begin == '\t'))
        ++*begin;
    // A carriage return is taken off at the end only, which lets files with CRLF line ends parse
    // like the others.
    while (*end > *begin && ((*end)[-1] == ' ' || (*end)[-1] == '\t' || (*end)[-1] == '\r'))
        --*end;
}

// One line "COMn=DEVICE": true with the port and the device copied into out.
bool ParseLine(const char* begin, const char* end, PortDevices* out) {
    Trim(&begin, &end);
    const char* eq = static_cast<const char*>(std::memchr(begin, '=', size_t(end - begin)));
    if (!eq) return false;
    const char* key_end = eq;
    const char* value = eq + 1;
    Trim(&begin, &key_end);
    Trim(&value, &end);
    if (key_end - begin != 4 ||
        (std::strncmp(begin, "COM", 3) != 0 && std::strncmp(begin, "com", 3) != 0))
        return false;
    // Any character may stand here: '3' gives 3 and so index 2, while 'x' gives 72 and fails the
    // range check before it can index the array.
    const int com = begin[3] - '0';
    if (com < 1 || com > COM_PORT_COUNT) return false;
    const size_t len = size_t(end - value);
    // The longest name is PORT_PATH_SIZE - 1 characters, 255, which keeps a byte for the
    // terminating zero.
    if (len == 0 || len >= PORT_PATH_SIZE || value[0] != '/') return false;
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        // Control characters and inner spaces refuse the line, a zero byte included; bytes from
        // 0x80 up pass, so UTF-8 names are accepted.
        if (c < 0x21 || c == 0x7F) return false;
    }
    // A later line for the port replaces the whole name, so that nothing of a longer one stays.
    std::memset(out->device[com - 1], 0, PORT_PATH_SIZE);
    // No terminator is copied: the cleared bytes after the name serve as it.
    std::memcpy(out->device[com - 1], value, len);
    return true;
}

// ComPortNumber gives 0 for a base it does not know; COM1 then stands in, so callers can index
// with the result minus one.
int PortOf() {
    const int com = ComPortNumber(settings.com_port_base);
    return com != 0 ? com : 1;
}

} // namespace

int ParsePortText(const char* text, size_t n, PortDevices* out, int* first_bad) {
    *out = PortDevices{};
    *first_bad = 0;
    int bad = 0, number = 0;
    const char* p = text;
    const char* stop = text + n;
    while (p < stop) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(stop - p)));
        const char* end = nl ? nl : stop;
        // Blank lines and comments count too, so the number matches what an editor shows: a bad
        // line after one comment and one blank line is 3.
        number++;
        const char* b = p;
        const char* e = end;
        Trim(&b, &e);
        if (b < e && *b != '#' && !ParseLine(b, e, out)) {
            if (bad++ == 0) *first_bad = number;
        }
        p = nl ? nl + 1 : stop;
    }
    return bad;
}

size_t FormatPortText(const PortDevices& devices, char* out, size_t n) {
    int k = std::snprintf(out, n,
                          "# The serial device of each COM port, one line each: COMn=DEVICE.\n"
                          "# Written by orvante --port and --scan; change it as you like.\n"
                          "# ORVANTE_COM1..ORVANTE_COM4 override it for a run; a port not\n"
                          "# named here is /dev/ttyS0..3.\n");
    // snprintf returns the length it wanted, not what it wrote, so k can pass n; the test before
    // each line keeps n - k from wrapping.
    for (int i = 0; i < COM_PORT_COUNT && k >= 0 && size_t(k) < n; i++)
        if (devices.device[i][0])
            k += std::snprintf(out + k, n - size_t(k), "COM%d=%s\n", i + 1, devices.device[i]);
    return k < 0 ? 0 : (size_t(k) < n ? size_t(k) : n - 1);
}

int ReadPortFile(PortDevices* devices) {
    *devices = PortDevices{};
    if (!HostFileExists(PORT_FILE_NAME)) return PORT_FILE_MISSING;
    // One byte above the limit: a file that fills it has more than PORT_FILE_LIMIT bytes and is
    // refused rather than parsed in part.
    static char text[PORT_FILE_LIMIT + 1];
    size_t got = 0;
    if (HostReadFileStart(PORT_FILE_NAME, text, sizeof text, &got, false) != 0 ||
        got > PORT_FILE_LIMIT) {
        std::printf("%s is not read: it is not a file of its own of at most %zu bytes.\n",
                    PORT_FILE_NAME, PORT_FILE_LIMIT);
        return PORT_FILE_UNREADABLE;
    }
    int first_bad = 0;
    const int bad = ParsePortText(text, got, devices, &first_bad);
    if (bad > 0)
        std::printf("%s line %d%s not COMn=/path/of/device: ignored.\n", PORT_FILE_NAME, first_bad,
                    bad > 1 ? " (and others) is" : " is");
    return PORT_FILE_OK;
}

int WritePortFile(const PortDevices& devices) {
    // An entry needs at most 5 characters for COMn=, 255 for the path and a newline, 261 of the
    // 264 given; the 512 cover the heading and the zero.
    static char text[COM_PORT_COUNT * (PORT_PATH_SIZE + 8) + 512];
    const size_t n = FormatPortText(devices, text, sizeof text);
    return HostWriteFileAtomically(PORT_FILE_NAME, text, n, false) == 0 ? PORT_FILE_OK
                                                                        : PORT_FILE_NOT_WRITTEN;
}

// The file comes first and the command line last, so that --port wins for its port; it is applied
// even when the file is missing or unreadable.
void ApplyPortFile(const char* port_device) {
    PortDevices devices;
    if (ReadPortFile(&devices) == PORT_FILE_OK)
        for (int i = 0; i < COM_PORT_COUNT; i++)
            SerialDeviceRemember(i + 1, devices.device[i]);
    if (!port_device) return;
    const int com = PortOf();
    // Named on the command line for this run: over the variable too.
    HostRouteComPort(com, port_device);
}

void RememberPortDevice(const char* port_device) {
    if (!port_device) return;
    const int com = PortOf();
    PortDevices devices;
    // Reading first keeps the other ports' devices, since the write replaces the whole file; a
    // missing file gives empty names and is created here.
    const int read = ReadPortFile(&devices);
    if (read == PORT_FILE_UNREADABLE) return; // said already; left as it is
    std::snprintf(devices.device[com - 1], PORT_PATH_SIZE, "%s", port_device);
    if (WritePortFile(devices) == PORT_FILE_OK)
        std::printf("COM%d is %s from now on (%s).\n", com, port_device, PORT_FILE_NAME);
    else
        std::printf("Could not write %s: COM%d's device is not remembered.\n", PORT_FILE_NAME, com);
}
