// The integrity test of the executable file.
#include "app/integrity.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"

// Checks that a file ends in a seal whose stored CRC-32 matches the bytes before it.
// CheckIntegrity applies CheckFileIntegrity to the running executable and prints the warning on
// any failure. MakeSeal produces the same layout that the check reads back, and both use Crc32, so
// a change to the format has to be made on both sides.
const char* const INTEGRITY_WARNING =
    "WARNING!\nThe program file failed its integrity test: it is damaged or has been altered.\n"
    "Install ORVANTE again.\n\a\a\a";

namespace {

struct CrcTable {
    uint32_t entry[256];
};

// Evaluated at compile time: each entry is the CRC step for one byte value, worked out bit by bit.
constexpr CrcTable MakeCrcTable() {
    CrcTable t{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[n] = c;
    }
    return t;
}

constexpr CrcTable crc_table = MakeCrcTable();

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    // Inverting on entry undoes the inversion of the previous return, so a file read in chunks
    // gives the same value as one call over all its bytes.
    crc = ~crc;
    for (size_t i = 0; i < size; i++)
        crc = crc_table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void MakeSeal(const uint8_t* data, size_t size, uint8_t seal[SEAL_SIZE]) {
    std::memcpy(seal, SEAL_MAGIC, sizeof SEAL_MAGIC);
    uint32_t crc = Crc32(0, data, size);
    for (int i = 0; i < 4; i++)
        seal[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

int CheckFileIntegrity(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return INTEGRITY_UNREADABLE;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return INTEGRITY_UNREADABLE;
    }
    // Keeps left below from going negative.
    if (size < SEAL_SIZE) {
        std::fclose(f);
        return INTEGRITY_NO_SEAL;
    }
    // Everything before the seal goes into the check value, then the seal itself is read.
    static uint8_t chunk[65536];
    uint32_t crc = 0;
    long left = size - SEAL_SIZE;
    bool failed = false;
    while (left > 0 && !failed) {
        size_t want =
            left < static_cast<long>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
        size_t got = std::fread(chunk, 1, want, f);
        // Want never exceeds what the file should still hold, so a short read means an error or a
        // shrunken file.
        if (got != want) failed = true;
        crc = Crc32(crc, chunk, got);
        left -= static_cast<long>(got);
    }
    uint8_t seal[SEAL_SIZE];
    if (!failed && std::fread(seal, 1, SEAL_SIZE, f) != static_cast<size_t>(SEAL_SIZE))
        failed = true;
    std::fclose(f);
    if (failed) return INTEGRITY_UNREADABLE;
    if (std::memcmp(seal, SEAL_MAGIC, sizeof SEAL_MAGIC) != 0) return INTEGRITY_NO_SEAL;
    // The last byte is widened first, since shifting 0x80 or more by 24 would overflow int.
    uint32_t stored =
        seal[8] | (seal[9] << 8) | (seal[10] << 16) | (static_cast<uint32_t>(seal[11]) << 24);
    return stored == crc ? INTEGRITY_OK : INTEGRITY_MISMATCH;
}

int CheckIntegrity() {
    const int status = CheckFileIntegrity(HostExecutablePath());
    if (status == INTEGRITY_OK) return INTEGRITY_OK;
    std::printf("%s", INTEGRITY_WARNING);
    std::fflush(stdout);
    return status;
}
