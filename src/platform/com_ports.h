// The PC's four serial ports: their UART base addresses, their numbers 1..4, their interrupt
// lines, and the environment variables ORVANTE_COM1..ORVANTE_COM4 that name their devices on
// this host.
#pragma once
#include <cstdint>

constexpr uint16_t COM1_BASE = 0x3F8;
constexpr uint16_t COM2_BASE = 0x2F8;
constexpr uint16_t COM3_BASE = 0x3E8;
constexpr uint16_t COM4_BASE = 0x2E8;
constexpr int COM_PORT_COUNT = 4;

// The base address of COM port com (1..4); 0 for any other number.
uint16_t ComPortBase(int com);
// The COM port number 1..4 of a UART base address; 0 for any other address.
int ComPortNumber(uint16_t base);
// The interrupt line of COM port com (1..4): COM1 and COM3 share line 4, COM2 and COM4 line 3;
// 0 for any other number.
uint16_t ComPortIrq(int com);
// The environment variable that names the device of COM port com (1..4), "ORVANTE_COM1" ..
// "ORVANTE_COM4"; nullptr for any other number.
const char* ComPortVariable(int com);
