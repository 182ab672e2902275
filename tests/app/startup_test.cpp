// The command line's port switches and the integrity test of a file.
#include "app/integrity.h"
#include "app/startup.h"
#include "sim/tekscope_sim.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint16_t Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "orvante");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParsePortSwitches(static_cast<int>(args.size()), argv.data());
}

TEST(PortSwitches, OnlyTheFirstTwoCharactersCountAndTheLastWins) {
    struct Case {
        std::vector<std::string> args;
        uint16_t port;
    } cases[] = {
        {{}, 0},
        {{"/1"}, COM1_BASE},
        {{"/2"}, COM2_BASE},
        {{"/3"}, COM3_BASE},
        {{"/4"}, COM4_BASE},
        {{"/3abc"}, COM3_BASE},
        {{"/2", "/1"}, COM1_BASE},
        {{"/4", "/5", "/x", "-1"}, COM4_BASE},
        {{"/5"}, 0},
        {{"/x"}, 0},
        {{"-1"}, 0},
        {{"/"}, 0},
        {{""}, 0},
        {{"1"}, 0},
        {{"/0"}, 0},
        // The host options are no switches, and neither is the script's file name.
        {{"--headless", "/2", "--script", "/1/keys.txt"}, COM2_BASE},
        {{"--sim", "--script", "/4"}, 0},
        {{"/3", "--script"}, COM3_BASE},
        {{"--scripted", "/2"}, COM2_BASE},
        // Nor is the working directory's name.
        {{"--dir", "/1", "/2"}, COM2_BASE},
        {{"--dir=/3"}, 0},
        {{"--headless", "--dir", "/4"}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        EXPECT_EQ(Parse(c.args), c.port) << shown;
    }
}

TEST(PortSwitches, TheSimulatorsOptionValuesAreNoSwitches) {
    sim_hooks.option_width = SimOptionWidth;
    EXPECT_EQ(Parse({"--sim", "--sim-log", "/1.log", "/2"}), COM2_BASE);
    EXPECT_EQ(Parse({"--sim", "--sim-log", "/4.log"}), 0);
    EXPECT_EQ(Parse({"--sim", "--sim-log=/4.log", "/3"}), COM3_BASE);
    EXPECT_EQ(Parse({"--sim", "--sim-unpaced", "/3"}), COM3_BASE);
    sim_hooks.option_width = nullptr;
}

struct IntegrityTest : ::testing::Test {
    test_dir::TempDir dir{"orvante_integrity"};
    std::string path = dir.File("exe");
    void Write(const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::vector<uint8_t> Sealed(std::vector<uint8_t> bytes) {
        uint8_t seal[SEAL_SIZE];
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

    for (size_t at : {size_t(0), size_t(65535), size_t(65536), body.size() - 1, body.size() + 8,
                      sealed.size() - 1}) {
        std::vector<uint8_t> changed = sealed;
        changed[at] ^= 0x01;
        Write(changed);
        EXPECT_EQ(CheckFileIntegrity(path.c_str()), INTEGRITY_MISMATCH) << at;
    }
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
