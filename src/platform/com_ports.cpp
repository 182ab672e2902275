// The PC's four serial ports.
#include "platform/com_ports.h"

namespace {

struct ComPort {
    uint16_t base;
    uint16_t irq;
    const char* variable;
};

constexpr ComPort PORTS[COM_PORT_COUNT] = {
    {COM1_BASE, 4, "ORVANTE_COM1"},
    {COM2_BASE, 3, "ORVANTE_COM2"},
    {COM3_BASE, 4, "ORVANTE_COM3"},
    {COM4_BASE, 3, "ORVANTE_COM4"},
};

// The table entry of COM port com, or nullptr for a number that is none of the four.
const ComPort* Port(int com) {
    return com >= 1 && com <= COM_PORT_COUNT ? &PORTS[com - 1] : nullptr;
}

} // namespace

uint16_t ComPortBase(int com) {
    const ComPort* p = Port(com);
    return p ? p->base : 0;
}

int ComPortNumber(uint16_t base) {
    for (int i = 0; i < COM_PORT_COUNT; ++i)
        if (PORTS[i].base == base) return i + 1;
    return 0;
}

uint16_t ComPortIrq(int com) {
    const ComPort* p = Port(com);
    return p ? p->irq : 0;
}

const char* ComPortVariable(int com) {
    const ComPort* p = Port(com);
    return p ? p->variable : nullptr;
}
