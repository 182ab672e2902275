// The integrity test of a file.
#include "app/integrity.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks that a sealed file passes and that each kind of damage gets its own result code. Tests
// build bytes in memory, append a seal with Sealed, store them through Write and run
// CheckFileIntegrity on the one shared path, so each Write replaces the previous case.
struct IntegrityTest : ::testing::Test {
    test_dir::TempDir dir{"orvante_integrity"};
    std::string path = dir.File("exe");
    void Write(const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // A failed assertion returns from Write only; the calling test goes on.
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::vector<uint8_t> Sealed(std::vector<uint8_t> bytes) {
        uint8_t seal[SEAL_SIZE];
        // The seal is computed over the body alone, before the vector grows.
        MakeSeal(bytes.data(), bytes.size(), seal);
        bytes.insert(bytes.end(), seal, seal + SEAL_SIZE);
        return bytes;
    }
};

TEST_F(IntegrityTest, Crc32OfTheCheckString) {
    const char* text = "123456789";
    EXPECT_EQ(Crc32(0, reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    // In two pieces it is the same.
    uint32_t crc = Crc32(0, reinterpret_cast<const uint8_t*>(text), 4);
    EXPECT_EQ(Crc32(crc, reinterpret_cast<const uint8_t*>(text) + 4, 5), 0xCBF43926u);
}

TEST_F(IntegrityTest, SealedFilesPassAndAnyChangeFails) {
    std::vector<uint8_t> body(200000);
    for (size_t i = 0; i < body.size(); i++)
        body[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    std::vector<uint8_t> sealed = Sealed(body);

    Write(sealed);
    EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_OK);
    Write(Sealed({}));
    EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_OK);

    // Flips one bit at both ends of the body, either side of offset 65536, and inside the seal.
    for (size_t at : {size_t(0), size_t(65535), size_t(65536), body.size() - 1, body.size() + 8,
                      sealed.size() - 1}) {
        std::vector<uint8_t> changed = sealed;
        changed[at] ^= 0x01;
        Write(changed);
        EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_MISMATCH) << at;
    }
    // The extra byte moves the seal off the file's end, hence no seal rather than a mismatch.
    std::vector<uint8_t> bytes = sealed;
    bytes.push_back(0); // something appended after the seal
    Write(bytes);
    EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_NO_SEAL);
    Write(body);
    EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_NO_SEAL);
    Write({1, 2, 3});
    EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_NO_SEAL);
    std::remove(path.c_str());
    EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_UNREADABLE);
}

} // namespace
