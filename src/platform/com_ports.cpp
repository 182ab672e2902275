// The PC's four serial ports.
#include "platform/com_ports.h"

namespace {

struct ComPort {
    uint16_t base;
    const char* variable;
};

constexpr ComPort kPorts[COM_PORT_COUNT] = {
    {COM1_BASE, "ORVANTE_COM1"},
    {COM2_BASE, "ORVANTE_COM2"},
    {COM3_BASE, "ORVANTE_COM3"},
    {COM4_BASE, "ORVANTE_COM4"},
};

} // namespace

uint16_t ComPortBase(int com) {
    return com >= 1 && com <= COM_PORT_COUNT ? kPorts[com - 1].base : 0;
}

int ComPortNumber(uint16_t base) {
    for (int i = 0; i < COM_PORT_COUNT; ++i)
        if (kPorts[i].base == base) return i + 1;
    return 0;
}

const char* ComPortVariable(int com) {
    return com >= 1 && com <= COM_PORT_COUNT ? kPorts[com - 1].variable : nullptr;
}
