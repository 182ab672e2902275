// The serial port driver: the transmit and receive rings, flow control on CTS, and the four
// tick counters. The device below moves the bytes; the receive and transmit steps here play
// the part of the UART's interrupt handler.
#include "link/serial.h"

#include "platform/com_ports.h"
#include "platform/end_signals.h"
#include "platform/idle.h"
#include "platform/serial_device.h"
#include "platform/tick_delay.h"
#include "platform/ticks.h"

#include <cstdio>
#include <cstring>
#include <new>

SerialPort serial_port{.serial_irq = 0,
                       .tx_size = 32767,
                       .rx_size = 32767,
                       .tx_ring = nullptr,
                       .rx_ring = nullptr,
                       .tx_head = 0,
                       .tx_tail = 0,
                       .rx_head = 0,
                       .rx_tail = 0,
                       .rx_count = 0,
                       .tx_busy = 0,
                       .cts_hold = 0,
                       .delay_ticks = 0,
                       .cursor_holdoff = 0,
                       .reply_timeout = 0,
                       .rx_ticks = 0};

namespace {

bool port_open;
char error_text[400];

// The close drains the input until the line has been quiet for DRAIN_QUIET_TICKS, but never for
// longer than DRAIN_LIMIT_TICKS whatever the line does (a talker on the port that never stops,
// an instrument that goes on sending after its reset), and an end signal that comes meanwhile
// ends it at once.
constexpr uint32_t DRAIN_QUIET_TICKS = 10;
constexpr uint32_t DRAIN_LIMIT_TICKS = 36;

void DrainInput() {
    SerialPort& p = serial_port;
    const bool signalled = HostEndRequested();
    const uint32_t start = TickCount();
    uint32_t last_byte = start;
    uint8_t scratch[80];
    for (;;) {
        const uint32_t now = TickCount();
        if (now - last_byte >= DRAIN_QUIET_TICKS || now - start >= DRAIN_LIMIT_TICKS) return;
        if (!signalled && HostEndRequested()) return;
        const int16_t waiting = p.rx_count.load();
        if (waiting <= 0) {
            const uint32_t quiet = last_byte + DRAIN_QUIET_TICKS, limit = start + DRAIN_LIMIT_TICKS;
            TickAwait(quiet < limit ? quiet : limit);
            Idle();
            continue;
        }
        // What is on the ring only, so the call returns without waiting.
        SerialReceive(scratch,
                      waiting < int16_t(sizeof scratch) ? waiting : int16_t(sizeof scratch));
        last_byte = now;
    }
}

// Takes the next byte off the transmit ring for the owner of the transmitter (tx_busy set),
// or clears tx_busy when the ring is empty. Returns the byte or -1.
int TakeTransmitByte() {
    SerialPort& p = serial_port;
    for (;;) {
        uint16_t tail = p.tx_tail.load(std::memory_order_relaxed);
        if (tail != p.tx_head.load(std::memory_order_seq_cst)) {
            uint8_t b = p.tx_ring[tail];
            uint16_t next = uint16_t(tail + 1 == p.tx_size ? 0 : tail + 1);
            p.tx_tail.store(next, std::memory_order_release);
            return b;
        }
        p.tx_busy.store(0, std::memory_order_seq_cst);
        // A sender that queued a byte just after the look above may have seen the transmitter
        // still busy and left it alone: take the transmitter back so that byte is not stranded.
        if (p.tx_tail.load(std::memory_order_relaxed) == p.tx_head.load(std::memory_order_seq_cst))
            return -1;
        uint16_t idle = 0;
        if (!p.tx_busy.compare_exchange_strong(idle, 1)) return -1; // the sender took it
    }
}

// Starts an idle transmitter with the first queued byte.
void StartTransmitter() {
    uint16_t idle = 0;
    if (!serial_port.tx_busy.compare_exchange_strong(idle, 1)) return;
    int b = TakeTransmitByte();
    if (b >= 0) SerialDeviceWrite(uint8_t(b));
}

// Puts what the line delivered on the receive ring, as the interrupt handler empties the UART's
// receive FIFO: each byte that finds the ring full (one slot always stays free) is lost.
void ReceiveStep(const uint8_t* bytes, int count) {
    SerialPort& p = serial_port;
    uint16_t head = p.rx_head.load(std::memory_order_relaxed);
    uint16_t tail = p.rx_tail.load(std::memory_order_acquire);
    int space = int(head < tail ? unsigned(tail - head) : unsigned(p.rx_size - head + tail)) - 1;
    int n = count < space ? count : space;
    if (n <= 0) return;
    int first = p.rx_size - head < n ? p.rx_size - head : n; // up to the end of the ring
    memcpy(p.rx_ring + head, bytes, size_t(first));
    memcpy(p.rx_ring, bytes + first, size_t(n - first));
    int next = head + n;
    if (next >= p.rx_size) next -= p.rx_size;
    p.rx_head.store(uint16_t(next), std::memory_order_release);
    p.rx_count.fetch_add(int16_t(n));
}

// Set while a running transmitter stands stopped by CTS: only such a transmitter is resumed
// when CTS comes back. (tx_busy alone cannot tell it from one the sender is just starting.)
std::atomic<bool> tx_stalled{false};

int TransmitStep(bool cts) {
    if (!cts) serial_port.cts_hold.store(1);
    if (serial_port.cts_hold.load()) { // stopped until CTS comes back
        tx_stalled.store(true);
        return -1;
    }
    return TakeTransmitByte();
}

int ModemStatusStep(bool cts) {
    if (!cts) {
        serial_port.cts_hold.store(1);
        return -1;
    }
    serial_port.cts_hold.store(0);
    // Resume only the transmitter CTS stopped; an idle one is started by the sender.
    if (!tx_stalled.exchange(false)) return -1;
    return TakeTransmitByte();
}

const SerialDeviceHooks hooks = {ReceiveStep, TransmitStep, ModemStatusStep};

void FreeRings() {
    delete[] serial_port.tx_ring;
    delete[] serial_port.rx_ring;
    serial_port.tx_ring = serial_port.rx_ring = nullptr;
}

bool ValidDivisor(uint16_t d) {
    static const uint16_t valid[] = {1,  2,  3,   6,   12,  16,  24,   32,   48,  58,
                                     64, 96, 192, 384, 768, 857, 1047, 1536, 2304};
    for (uint16_t v : valid)
        if (v == d) return true;
    return false;
}

} // namespace

void SerialDelay(uint16_t ms) {
    serial_port.delay_ticks.store(DelayTicks(ms));
    while (serial_port.delay_ticks.load() != 0)
        Idle();
}

void SerialSetRingSizes(uint16_t tx_size, uint16_t rx_size) {
    serial_port.tx_size = tx_size;
    serial_port.rx_size = rx_size;
}

void HoldCursor(uint16_t ticks) {
    serial_port.cursor_holdoff = ticks;
}

bool CursorHeld() {
    return serial_port.cursor_holdoff != 0;
}

uint16_t SerialOpen(uint16_t base, uint16_t divisor, uint8_t data_bits, uint8_t parity,
                    uint8_t stop_bits) {
    SerialPort& p = serial_port;
    uint16_t bits = 0;
    error_text[0] = 0;
    int com = ComPortNumber(base);
    p.serial_irq = ComPortIrq(com);
    bool device_open = false;
    if (port_open) {
        snprintf(error_text, sizeof error_text, "the serial port is already open");
        bits |= SERIAL_NO_UART;
    } else if (com == 0) {
        snprintf(error_text, sizeof error_text, "no serial port at base address 0x%X", base);
        bits |= SERIAL_NO_UART;
    } else if (SerialDeviceOpen(SerialDevicePathFor(com)) != 0) {
        snprintf(error_text, sizeof error_text, "%s", SerialDeviceError());
        bits |= SERIAL_NO_UART;
    } else {
        device_open = true;
    }
    if (!ValidDivisor(divisor)) bits |= SERIAL_BAD_DIVISOR;
    if (data_bits < 5 || data_bits > 8) bits |= SERIAL_BAD_DATA_BITS;
    if (parity > 7) bits |= SERIAL_BAD_PARITY;
    if (stop_bits < 1 || stop_bits > 2) bits |= SERIAL_BAD_STOP_BITS;
    if (bits == 0) {
        // A ring of fewer than two bytes could never hold a byte (one slot stays free).
        p.tx_ring = p.tx_size >= 2 ? new (std::nothrow) uint8_t[p.tx_size] : nullptr;
        p.rx_ring = p.rx_size >= 2 ? new (std::nothrow) uint8_t[p.rx_size] : nullptr;
        if (!p.tx_ring || !p.rx_ring) {
            FreeRings();
            bits |= SERIAL_NO_MEMORY;
        }
    }
    if (bits) {
        if (device_open) SerialDeviceClose();
        return bits;
    }

    p.tx_head = p.tx_tail = 0;
    p.rx_head = p.rx_tail = 0;
    p.rx_count = 0;
    p.tx_busy = 0;
    p.cts_hold = 0;
    tx_stalled = false;
    if (SerialDeviceStart(115200u / divisor, data_bits, parity, stop_bits, &hooks) != 0) {
        snprintf(error_text, sizeof error_text, "%s", SerialDeviceError());
        SerialDeviceClose();
        FreeRings();
        return SERIAL_NO_UART;
    }
    TickCountersRun(true); // the tick counters run while the port is open
    port_open = true;
    return 0;
}

void SerialClose() {
    if (!port_open) return;
    DrainInput();
    SerialDeviceClose(); // waits for the transmitter and stops the I/O thread
    TickCountersRun(false);
    FreeRings();
    SerialPort& p = serial_port;
    p.tx_busy = 0;
    p.cts_hold = 0;
    tx_stalled = false;
    p.rx_count = 0;
    port_open = false;
}

uint16_t SerialSend(const void* bytes, uint16_t count) {
    if (count == 0 || !port_open) return 2;
    SerialPort& p = serial_port;
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    for (uint16_t i = 0; i < count; i++) {
        uint16_t head = p.tx_head.load(std::memory_order_relaxed);
        uint16_t next = uint16_t(head + 1 == p.tx_size ? 0 : head + 1);
        while (next == p.tx_tail.load(std::memory_order_acquire)) {
            // A ring the line does not empty (CTS held off) would hold the program here for
            // ever: an end signal gives up the rest, so that the end can go on.
            if (HostEndRequested()) return SERIAL_SEND_GAVE_UP;
            // A full ring with an idle transmitter would never empty: start it.
            StartTransmitter();
            Idle();
        }
        p.tx_ring[head] = src[i];
        p.tx_head.store(next, std::memory_order_seq_cst);
    }
    StartTransmitter();
    return 0;
}

int16_t SerialPeek(void* buffer, int16_t count) {
    if (!port_open || count <= 0) return 0;
    SerialPort& p = serial_port;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    uint16_t tail = p.rx_tail.load(std::memory_order_relaxed);
    const uint16_t head = p.rx_head.load(std::memory_order_acquire);
    int16_t n = 0;
    while (n < count && tail != head) {
        dst[n++] = p.rx_ring[tail];
        tail = uint16_t(tail + 1 == p.rx_size ? 0 : tail + 1);
    }
    return n;
}

void SerialBreak() {
    if (!port_open) return;
    while (serial_port.tx_busy.load() != 0 && !HostEndRequested())
        Idle();
    SerialDeviceBreak();
}

int16_t SerialReceive(void* buffer, int16_t count) {
    if (!port_open || count <= 0) return 0;
    SerialPort& p = serial_port;
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    int16_t copied = 0;
    p.rx_ticks.store(10);
    // An end signal that comes during the wait ends it at once (one there before it does not:
    // the end's own dialogue still reads its answers).
    const bool signalled = HostEndRequested();
    while (copied < count && p.rx_ticks.load() != 0 && (signalled || !HostEndRequested())) {
        uint16_t tail = p.rx_tail.load(std::memory_order_relaxed);
        uint16_t head = p.rx_head.load(std::memory_order_acquire);
        if (tail == head) {
            Idle();
            continue;
        }
        // What is on the ring up to its end, as much as the caller still wants, in one go.
        int n = head > tail ? head - tail : p.rx_size - tail;
        if (n > count - copied) n = count - copied;
        memcpy(dst + copied, p.rx_ring + tail, size_t(n));
        copied = int16_t(copied + n);
        int next = tail + n;
        if (next == p.rx_size) next = 0;
        p.rx_tail.store(uint16_t(next), std::memory_order_release);
        p.rx_count.fetch_sub(int16_t(n));
        p.rx_ticks.store(10);
    }
    return copied;
}

const char* SerialErrorText() {
    return error_text;
}
