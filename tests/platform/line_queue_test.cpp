// The queue of lines waiting for the broker: bounded, the oldest go first, and a line taken out
// and put back keeps its place unless newer lines have filled the room.
#include <gtest/gtest.h>

#include "platform/line_queue.h"

namespace {

TEST(LineQueueTest, AFullQueueDropsTheOldestAndALineReturnedKeepsItsPlace) {
    LineQueue q{{}, 3, 0};
    for (const char* line : {"1", "2", "3", "4", "5"})
        LineQueuePush(&q, line);
    EXPECT_EQ(q.dropped, 2u);
    std::string line;
    ASSERT_TRUE(LineQueuePop(&q, &line));
    EXPECT_EQ(line, "3");
    LineQueueReturn(&q, line); // the library did not take it: first again
    ASSERT_TRUE(LineQueuePop(&q, &line));
    EXPECT_EQ(line, "3");
    LineQueuePush(&q, "6"); // the room it left is taken meanwhile
    LineQueueReturn(&q, line);
    EXPECT_EQ(q.dropped, 3u);
    for (const char* expected : {"4", "5", "6"}) {
        ASSERT_TRUE(LineQueuePop(&q, &line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(LineQueuePop(&q, &line));
}

} // namespace
