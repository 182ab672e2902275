// Setting up a working directory from the installed data files: what is copied, what is kept.
#include "app/work_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct SeedTest : ::testing::Test {
    fs::path installed, work;
    void SetUp() override {
        char tmpl[] = "/tmp/orvante_seed_XXXXXX";
        fs::path top = mkdtemp(tmpl);
        installed = top / "share";
        work = top / "work";
        fs::create_directories(installed);
        fs::create_directories(work);
    }
    void TearDown() override { fs::remove_all(installed.parent_path()); }
};

TEST_F(SeedTest, OnlyFilesTheUserNeverChangedFollowTheInstall) {
    // A directory the user filled before it was ever set up: its files are the user's own.
    Write(installed / "A.DRV", "installed a\n");
    Write(installed / "B.DRV", "installed b\n");
    Write(work / "A.DRV", "the user's a\n");
    EXPECT_EQ(SeedWorkDir(installed.string(), work.string()), 1);
    EXPECT_EQ(Read(work / "A.DRV"), "the user's a\n");
    EXPECT_EQ(Read(work / "B.DRV"), "installed b\n");

    // Nothing changed: nothing is copied and the record stays as it was.
    std::string record = Read(work / SEED_RECORD);
    EXPECT_EQ(SeedWorkDir(installed.string(), work.string()), 0);
    EXPECT_EQ(Read(work / SEED_RECORD), record);

    // A later install changes both; the user's file stays, the other follows. A new file comes.
    Write(installed / "A.DRV", "installed a, version 2\n");
    Write(installed / "B.DRV", "installed b, version 2\n");
    Write(installed / "C.NRM", "new\n");
    EXPECT_EQ(SeedWorkDir(installed.string(), work.string()), 2);
    EXPECT_EQ(Read(work / "A.DRV"), "the user's a\n");
    EXPECT_EQ(Read(work / "B.DRV"), "installed b, version 2\n");
    EXPECT_EQ(Read(work / "C.NRM"), "new\n");

    // The user changes B afterwards: from then on B is theirs.
    Write(work / "B.DRV", "the user's b\n");
    Write(installed / "B.DRV", "installed b, version 3\n");
    EXPECT_EQ(SeedWorkDir(installed.string(), work.string()), 0);
    EXPECT_EQ(Read(work / "B.DRV"), "the user's b\n");
}

TEST_F(SeedTest, AGarbledRecordKeepsEveryFileThatDiffers) {
    Write(installed / "A.DRV", "installed a\n");
    Write(work / "A.DRV", "the user's a\n");
    Write(work / SEED_RECORD, std::string("zz\n\0\0\xff not a record\n", 24) +
                                  std::string(600, 'x') + "\n00000000 A.DRV\n");
    EXPECT_EQ(SeedWorkDir(installed.string(), work.string()), 0);
    EXPECT_EQ(Read(work / "A.DRV"), "the user's a\n");
    // A source directory that cannot be read.
    EXPECT_EQ(SeedWorkDir((installed / "none").string(), work.string()), -1);
}

} // namespace
