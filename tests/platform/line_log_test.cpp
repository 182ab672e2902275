// The measurement log: a reader that takes nothing never holds the writer up, and what reaches
// it is whole lines; a reader that goes away ends the log without ending the writer; a file is
// appended to; a name that cannot be written is refused with its reason.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_dir.h"
#include "platform/line_log.h"

namespace {

// The line of record n: long enough that a few fill a pipe of one page.
std::string Line(int n) {
    return "{\"records\":" + std::to_string(n) + ",\"pad\":\"" + std::string(900, 'x') + "\"}";
}

// What the pipe holds now, read without waiting.
std::string Drain(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    return got;
}

struct LogOnPipe : ::testing::Test {
    test_dir::TempDir dir{"orvante_log"};
    int fds[2] = {-1, -1};
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        fcntl(fds[0], F_SETPIPE_SZ, 4096); // the smallest pipe: it is full after four lines
    }
    void TearDown() override {
        LineLogClose(0);
        if (fds[0] >= 0) close(fds[0]);
        close(fds[1]);
    }
    // Opens the log on the pipe's write end through /proc, as a FIFO by its name.
    void Open() {
        std::string reason;
        ASSERT_EQ(LineLogOpen(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), &reason),
                  LINE_LOG_OK)
            << reason;
    }
};

TEST_F(LogOnPipe, AReaderThatTakesNothingLosesWholeLinesAndCountsThem) {
    Open();
    for (int n = 1; n <= 50; n++)
        LineLogWrite(Line(n)); // returns: nothing waits on the reader
    const LineLogCounts c = LineLogCountsNow();
    EXPECT_EQ(c.written + c.dropped, 50u);
    EXPECT_GT(c.dropped, 40u);
    EXPECT_EQ(c.error, 0);
    // The reader wakes up: what it gets is whole lines, in their order; then room again.
    std::string got = Drain(fds[0]);
    for (int n = 51; n <= 53; n++)
        LineLogWrite(Line(n));
    got += Drain(fds[0]);
    std::string expected;
    for (int n = 1; n <= static_cast<int>(c.written); n++)
        expected += Line(n) + "\n";
    for (int n = 51; n <= 53; n++)
        expected += Line(n) + "\n";
    EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
}

TEST_F(LogOnPipe, ALineLongerThanThePipeTakesIsFinishedBeforeTheNext) {
    Open();
    const std::string longer = "{\"records\":1,\"pad\":\"" + std::string(6000, 'y') + "\"}";
    LineLogWrite(longer);  // the pipe takes a part of it
    LineLogWrite(Line(2)); // no room: dropped, never cut into the first
    std::string got = Drain(fds[0]);
    LineLogWrite(Line(3)); // the rest of the first goes out before it
    got += Drain(fds[0]);
    LineLogWrite(Line(4));
    got += Drain(fds[0]);
    EXPECT_TRUE(got == longer + "\n" + Line(3) + "\n" + Line(4) + "\n") << got.size() << " bytes";
    EXPECT_EQ(LineLogCountsNow().dropped, 1u);
}

TEST_F(LogOnPipe, AReaderThatGoesAwayEndsTheLogAndTheWriterGoesOn) {
    Open();
    LineLogWrite(Line(1));
    close(fds[0]);
    fds[0] = -1;
    for (int n = 2; n <= 5; n++)
        LineLogWrite(Line(n));
    const LineLogCounts c = LineLogCountsNow();
    EXPECT_EQ(c.error, EPIPE);
    EXPECT_EQ(c.written, 1u);
    EXPECT_EQ(c.dropped, 4u);
    EXPECT_FALSE(LineLogIsOpen());
}

TEST(LineLogTest, AFileIsAppendedToAndANameThatCannotBeWrittenIsRefused) {
    test_dir::TempDir dir{"orvante_log"};
    const std::string path = dir.File("stream.log");
    test_dir::WriteText(path, "kept\n");
    std::string reason;
    ASSERT_EQ(LineLogOpen(path.c_str(), &reason), LINE_LOG_OK);
    LineLogWrite("{\"records\":1}");
    LineLogWrite("{\"records\":2}");
    const LineLogCounts c = LineLogClose(0);
    EXPECT_EQ(c.written, 2u);
    EXPECT_EQ(test_dir::ReadText(path), "kept\n{\"records\":1}\n{\"records\":2}\n");

    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        int status;
        const char* reason;
    } refused[] = {
        {dir.File("missing/stream.log"), LINE_LOG_CANNOT_OPEN, "No such file or directory"},
        {dir.string(), LINE_LOG_CANNOT_OPEN, "Is a directory"},
        {dir.File("fifo"), LINE_LOG_NO_READER, "FIFO"},
    };
    for (const auto& r : refused) {
        reason.clear();
        EXPECT_EQ(LineLogOpen(r.path.c_str(), &reason), r.status) << r.path;
        EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
        EXPECT_FALSE(LineLogIsOpen());
    }
}

} // namespace
