// Whatever a user or another program left in PORTS.TXT: random text goes to the port file's
// reader, whose devices must come out as the text's own printable absolute paths, each shorter
// than its buffer, and whose written form must read back to the same devices.
#include "app/port_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PortDevices devices;
    int first_bad = -1;
    ParsePortText(reinterpret_cast<const char*>(data), size, &devices, &first_bad);
    for (const char* d : devices.device) {
        const size_t n = strnlen(d, PORT_PATH_SIZE);
        if (n == PORT_PATH_SIZE || (n > 0 && d[0] != '/')) std::abort();
        for (size_t i = 0; i < n; i++)
            if (static_cast<unsigned char>(d[i]) < 0x21) std::abort();
    }
    char text[COM_PORT_COUNT * (PORT_PATH_SIZE + 8) + 512];
    const size_t n = FormatPortText(devices, text, sizeof text);
    PortDevices again;
    if (ParsePortText(text, n, &again, &first_bad) != 0) std::abort();
    for (int i = 0; i < COM_PORT_COUNT; i++)
        if (std::strcmp(devices.device[i], again.device[i]) != 0) std::abort();
    return 0;
}
