// A file that holds the broker's password is read only when no one but its owner can read it;
// the check is made on the file opened, and a FIFO cannot hold the start up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/temp_dir.h"
#include "platform/private_file.h"

namespace {

TEST(PrivateFileTest, OnlyAFileItsOwnerAloneMayReadIsTaken) {
    test_dir::TempDir dir{"orvante_private"};
    const std::string path = dir.File("credentials");
    const struct {
        mode_t mode;
        int status;
    } cases[] = {
        {0600, PRIVATE_FILE_OK},    {0400, PRIVATE_FILE_OK},    {0640, PRIVATE_FILE_LOOSE},
        {0604, PRIVATE_FILE_LOOSE}, {0644, PRIVATE_FILE_LOOSE}, {0620, PRIVATE_FILE_LOOSE},
    };
    for (const auto& c : cases) {
        test_dir::WriteText(path, "bench3\nS3cret\n");
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        std::string text = "before";
        unsigned mode = 0;
        EXPECT_EQ(HostReadPrivateFile(path.c_str(), &text, &mode, nullptr), c.status) << c.mode;
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(text, c.status == PRIVATE_FILE_OK ? "bench3\nS3cret\n" : "before") << c.mode;
    }
    std::string text;
    int error = 0;
    EXPECT_EQ(HostReadPrivateFile(dir.File("none").c_str(), &text, nullptr, &error),
              PRIVATE_FILE_MISSING);
    EXPECT_EQ(error, ENOENT);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(HostReadPrivateFile(dir.File("fifo").c_str(), &text, nullptr, nullptr),
              PRIVATE_FILE_NOT_REGULAR);
    EXPECT_EQ(HostReadPrivateFile(dir.string().c_str(), &text, nullptr, nullptr),
              PRIVATE_FILE_NOT_REGULAR);
}

} // namespace
