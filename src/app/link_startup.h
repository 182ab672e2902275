// The link start-up: serial port, identification, record and trace buffers, entry set-up and
// the spectrum engine, with the start-up error report when any of it fails.
//
// Results: OpenLink returns the start-up error set, a 16-bit set of STARTUP_ bits as the
// report prints them, 0 for success.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dsp/spectrum.h"
#include "link/dialogue.h"
#include "link/serial.h"

// The start-up error set: the serial open's failure, the identification's codes, and memory.
enum : uint16_t {
    STARTUP_NO_UART = SERIAL_NO_UART,
    STARTUP_NO_SCOPE = IDENTIFY_NO_ANSWER,
    STARTUP_NO_LIST = IDENTIFY_NO_LIST,
    STARTUP_BAD_LIST = IDENTIFY_BAD_LIST,
    STARTUP_BAD_DRIVER = IDENTIFY_BAD_DRIVER,
    STARTUP_NO_MEMORY = 0x20,
    STARTUP_NO_DRIVER = IDENTIFY_NO_DRIVER,
};

// Ring sizes of the scope link.
constexpr uint16_t LINK_TX_SIZE = 256;
constexpr uint16_t LINK_RX_SIZE = 20000;

// Brings the link up, the buffers of spectrum with it: returns the error set. On a non-zero set
// everything taken is released again and the port is closed. driver_name (13 bytes) receives the
// driver file's name for the report.
uint16_t OpenLink(Spectrum* spectrum, char* driver_name);

// Writes the start-up report for the error set, then, when no port could be opened, the
// system's reason on a line of its own.
void WriteStartupReport(FILE* out, uint16_t errors, const char* driver_name);

// The identification answer as printable text: a line end as \n or \r, any other byte outside
// printable ASCII as \xNN, so that what the instrument sent cannot drive the terminal.
// All len bytes are shown, a NUL as \x00 too.
void FormatAnswer(const char* answer, size_t len, char* out, size_t n);

// Releases the buffers of spectrum (its sample_buffer too) and the display's trace rows (each
// only when held). Used by the normal end and by the failure exits after the graphics start.
void ReleaseLinkBuffers(Spectrum* spectrum);

// The allocator of the spectrum's sample_buffer and of the trace rows (malloc unless a test
// replaces it; nullptr puts malloc back).
using LinkAllocator = void* (*)(size_t bytes);
void SetLinkAllocator(LinkAllocator allocator);
