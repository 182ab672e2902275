// The serial port driver: rings, flow control and the four tick counters.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ticks.h"

enum : uint16_t {
    SERIAL_NO_UART = 0x01,
    SERIAL_BAD_DIVISOR = 0x02,
    SERIAL_BAD_DATA_BITS = 0x04,
    SERIAL_BAD_PARITY = 0x08,
    SERIAL_BAD_STOP_BITS = 0x10,
    SERIAL_NO_MEMORY = 0x20,
};

struct SerialPort {
    uint16_t serial_irq;
    uint16_t tx_size; // 32767 until the caller sets it
    uint16_t rx_size;
    uint8_t* tx_ring;
    uint8_t* rx_ring;
    std::atomic<uint16_t> tx_head, tx_tail;
    std::atomic<uint16_t> rx_head, rx_tail;
    std::atomic<int16_t> rx_count;
    std::atomic<uint16_t> tx_busy;
    std::atomic<uint16_t> cts_hold;
    TickCounter delay_ticks;
    TickCounter cursor_holdoff;
    TickCounter reply_timeout;
    TickCounter rx_ticks;
};

extern SerialPort serial_port;

// The ring sizes the next SerialOpen takes (transmit, receive).
void SerialSetRingSizes(uint16_t tx_size, uint16_t rx_size);
uint16_t SerialOpen(uint16_t base, uint16_t divisor, uint8_t data_bits, uint8_t parity,
                    uint8_t stop_bits);
void SerialClose();
// 0 when every byte is queued, 2 for a count of 0, SERIAL_SEND_GAVE_UP when an end signal came
// while the ring was full and the rest was dropped.
constexpr uint16_t SERIAL_SEND_GAVE_UP = 1;
uint16_t SerialSend(const void* bytes, uint16_t count);
int16_t SerialReceive(void* buffer, int16_t count);
// Copies up to count of the bytes waiting in the receive ring into buffer without taking them;
// returns how many.
int16_t SerialPeek(void* buffer, int16_t count);
// Waits until everything queued has left, then sends a break on the line.
void SerialBreak();
// Starts the cursor hold-off counter at ticks; true while it runs.
void HoldCursor(uint16_t ticks);
bool CursorHeld();
// Waits DelayTicks(ms) ticks of the driver's delay counter (through Idle).
void SerialDelay(uint16_t ms);
// Why the last SerialOpen found no port: "<device>: <reason>" from the system (for example
// permission denied, or in use by another program), or "" after a successful open.
const char* SerialErrorText();
