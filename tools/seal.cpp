// The seal tool: copies the executable and appends its seal (the magic bytes and the CRC-32 of
// everything before them), which the program tests at start.
//
//   orvante_sealtool INPUT OUTPUT
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/integrity.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvante_sealtool INPUT OUTPUT\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        std::perror(argv[1]);
        return 1;
    }

    uint32_t crc = Crc32(0, bytes.data(), bytes.size());
    bytes.insert(bytes.end(), SEAL_MAGIC, SEAL_MAGIC + sizeof SEAL_MAGIC);
    for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));

    // Written beside the target and renamed over it, so a running copy is never overwritten.
    std::filesystem::path out = argv[2];
    std::filesystem::path tmp = out;
    tmp += ".seal";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    failed = std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size();
    if (std::fclose(f) != 0) failed = true;
    std::error_code ec;
    if (!failed) {
        namespace fs = std::filesystem;
        fs::permissions(tmp,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
        if (!ec) fs::rename(tmp, out, ec);
    }
    if (failed || ec) {
        std::fprintf(stderr, "orvante_sealtool: cannot write %s\n", argv[2]);
        std::filesystem::remove(tmp, ec);
        return 1;
    }
    return 0;
}
