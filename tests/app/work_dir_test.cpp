// Setting up a working directory from the installed data files: what is copied, what is kept.
#include "app/work_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_dir::ReadText;
using test_dir::WriteText;

struct SeedTest : ::testing::Test {
    test_dir::TempDir top{"orvante_seed"};
    fs::path installed = top.path / "share", work = top.path / "work";
    void SetUp() override {
        fs::create_directories(installed);
        fs::create_directories(work);
    }
};

// The number of files a seeding copied; a failed one fails the test.
int Copied(const fs::path& from, const fs::path& to) {
    int copied = -1;
    EXPECT_EQ(SeedWorkDir(from.string(), to.string(), &copied), WORK_DIR_OK);
    return copied;
}

TEST_F(SeedTest, OnlyFilesTheUserNeverChangedFollowTheInstall) {
    // A directory the user filled before it was ever set up: its files are the user's own.
    WriteText(installed / "A.DRV", "installed a\n");
    WriteText(installed / "B.DRV", "installed b\n");
    WriteText(work / "A.DRV", "the user's a\n");
    EXPECT_EQ(Copied(installed, work), 1);
    EXPECT_EQ(ReadText(work / "A.DRV"), "the user's a\n");
    EXPECT_EQ(ReadText(work / "B.DRV"), "installed b\n");

    // Nothing changed: nothing is copied and the record stays as it was.
    std::string record = ReadText(work / SEED_RECORD);
    EXPECT_EQ(Copied(installed, work), 0);
    EXPECT_EQ(ReadText(work / SEED_RECORD), record);

    // A later install changes both; the user's file stays, the other follows. A new file comes.
    WriteText(installed / "A.DRV", "installed a, version 2\n");
    WriteText(installed / "B.DRV", "installed b, version 2\n");
    WriteText(installed / "C.NRM", "new\n");
    EXPECT_EQ(Copied(installed, work), 2);
    EXPECT_EQ(ReadText(work / "A.DRV"), "the user's a\n");
    EXPECT_EQ(ReadText(work / "B.DRV"), "installed b, version 2\n");
    EXPECT_EQ(ReadText(work / "C.NRM"), "new\n");

    // The user changes B afterwards: from then on B is theirs.
    WriteText(work / "B.DRV", "the user's b\n");
    WriteText(installed / "B.DRV", "installed b, version 3\n");
    EXPECT_EQ(Copied(installed, work), 0);
    EXPECT_EQ(ReadText(work / "B.DRV"), "the user's b\n");
}

TEST_F(SeedTest, AGarbledRecordKeepsEveryFileThatDiffers) {
    WriteText(installed / "A.DRV", "installed a\n");
    WriteText(work / "A.DRV", "the user's a\n");
    const char garbage[] = "zz\n\0\0\xff not a record\n";
    WriteText(work / SEED_RECORD, std::string(garbage, sizeof garbage - 1) + std::string(600, 'x') +
                                      "\n00000000 A.DRV\n");
    EXPECT_EQ(Copied(installed, work), 0);
    EXPECT_EQ(ReadText(work / "A.DRV"), "the user's a\n");
    // A source directory that cannot be read.
    int copied = -1;
    EXPECT_EQ(SeedWorkDir((installed / "none").string(), work.string(), &copied),
              WORK_DIR_UNREADABLE);
    EXPECT_EQ(copied, 0);
}

} // namespace

namespace {

// A lock file that cannot be taken refuses the start, and nothing of the directory is cleaned:
// another analyser may be working there, writing the temporaries a clean-up would remove.
TEST(ClaimTest, ALockThatCannotBeTakenRefusesTheStart) {
    struct Case {
        const char* what;
        void (*plant)(const fs::path& lock);
    } cases[] = {
        {"a link to a file",
         [](const fs::path& l) {
             WriteText(l.parent_path() / "elsewhere", "");
             fs::create_symlink("elsewhere", l);
         }},
        {"a dangling link", [](const fs::path& l) { fs::create_symlink("nowhere", l); }},
        {"a FIFO", [](const fs::path& l) { ASSERT_EQ(mkfifo(l.c_str(), 0600), 0); }},
        {"a directory", [](const fs::path& l) { fs::create_directory(l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_dir::TempDir dir{"orvante_claim", test_dir::Cwd::ENTER};
        c.plant(dir.path / LOCK_FILE);
        WriteText(dir.path / "ORVANTE.CFG.a1b2c3", "a save in progress");
        testing::internal::CaptureStdout();
        EXPECT_EQ(ClaimWorkDir(), WORK_DIR_NO_LOCK);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Can't take the lock"), std::string::npos) << out;
        EXPECT_NE(out.find("no lock file"), std::string::npos) << out;
        EXPECT_TRUE(fs::exists(dir.path / "ORVANTE.CFG.a1b2c3"));
    }
    // A plain file of its own is a lock; its holder keeps a second claim out.
    test_dir::TempDir dir{"orvante_claim", test_dir::Cwd::ENTER};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ClaimWorkDir(), WORK_DIR_OK);
    EXPECT_EQ(ClaimWorkDir(), WORK_DIR_TAKEN);
    testing::internal::GetCapturedStdout();
}

} // namespace
