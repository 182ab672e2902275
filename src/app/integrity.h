// The integrity test of the program's own executable file. The build appends a seal to the
// executable: the magic bytes, then the CRC-32 of every byte before the seal, low byte first.
//
// Results: the tests return an INTEGRITY_ code, 0 for success.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr char SEAL_MAGIC[8] = {'O', 'R', 'V', 'S', 'E', 'A', 'L', '1'};
constexpr int SEAL_SIZE = 12;

// The CRC-32 (reflected, polynomial 0xEDB88320) of data, continuing from crc (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// The seal for the bytes of an executable: SEAL_MAGIC, then Crc32(0, data, size) low byte first.
void MakeSeal(const uint8_t* data, size_t size, uint8_t seal[SEAL_SIZE]);

enum : int {
    INTEGRITY_OK = 0,
    INTEGRITY_UNREADABLE = 1, // the file cannot be read
    INTEGRITY_NO_SEAL = 2,    // no seal at the end
    INTEGRITY_MISMATCH = 3,   // the seal does not match the bytes before it
};

// Tests the file at path. Returns one of the INTEGRITY_ codes.
int CheckFileIntegrity(const char* path);

// The start-up step: tests the running executable. Returns INTEGRITY_OK, or the failure's code
// after printing the warning.
int CheckIntegrity();

extern const char* const INTEGRITY_WARNING;
