// The network piece against real loopback sockets: addresses, bytes both ways, the client limit,
// a client that never reads, a client that closes its side.
#include "platform/network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct NetworkTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(NetworkListen("0"), 0) << NetworkError(); }
    void TearDown() override { NetworkStop(); }

    // A blocking client socket connected to the server.
    int Connect() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(NetworkPort());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }
    // Services until the server has seen something new (the kernel has the bytes already).
    void ServiceUntilNews() {
        for (;;) {
            pollfd fds[NET_MAX_CLIENTS + 1];
            int n = NetworkPollFds(fds, NET_MAX_CLIENTS + 1);
            ASSERT_GT(poll(fds, nfds_t(n), -1), 0);
            if (NetworkService()) return;
        }
    }
    int SlotOf(int n) {
        int seen = 0;
        for (int s = 0; s < NET_MAX_CLIENTS; s++)
            if (NetworkClientId(s) != 0 && seen++ == n) return s;
        return -1;
    }
};

TEST(NetworkAddressTest, RefusesWhatIsNoAddressAndPort) {
    struct Case {
        const char* spec;
        int rc;
    } cases[] = {{"", NET_BAD_ADDRESS},
                 {"port", NET_BAD_ADDRESS},
                 {"65536", NET_BAD_ADDRESS},
                 {":5025", NET_BAD_ADDRESS},
                 {"::1:5025", NET_BAD_ADDRESS},
                 {"[::1]", NET_BAD_ADDRESS},
                 {"no.such.host.invalid:1", NET_BAD_ADDRESS}};
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkListen(c.spec), c.rc) << c.spec;
        EXPECT_FALSE(NetworkListening()) << c.spec;
        EXPECT_NE(std::string(NetworkError()).find(c.spec), std::string::npos) << c.spec;
    }
}

TEST(NetworkAddressTest, APortAloneIsLoopbackOnly) {
    ASSERT_EQ(NetworkListen("0"), 0);
    EXPECT_TRUE(NetworkLoopbackOnly());
    EXPECT_EQ(std::string(NetworkAddress()).rfind("127.0.0.1:", 0), 0u);
    NetworkStop();
    ASSERT_EQ(NetworkListen("0.0.0.0:0"), 0);
    EXPECT_FALSE(NetworkLoopbackOnly());
    NetworkStop();
}

TEST_F(NetworkTest, MovesBytesBothWays) {
    int fd = Connect();
    ServiceUntilNews();
    const int slot = SlotOf(0);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(send(fd, "*IDN?\n", 6, 0), 6);
    ServiceUntilNews();
    char buf[64];
    ASSERT_EQ(NetworkTake(slot, buf, sizeof buf), 6u);
    EXPECT_EQ(std::string(buf, 6), "*IDN?\n");
    NetworkSend(slot, "hello\n", 6);
    ASSERT_EQ(recv(fd, buf, sizeof buf, 0), 6);

    // The client closes its side: the server sees the end once it has taken every byte.
    ASSERT_EQ(send(fd, "x", 1, 0), 1);
    shutdown(fd, SHUT_WR);
    while (!NetworkInputEnded(slot)) {
        ServiceUntilNews();
        NetworkTake(slot, buf, sizeof buf);
    }
    NetworkFinish(slot);
    EXPECT_EQ(NetworkClientId(slot), 0u);
    EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 0);
    close(fd);
}

TEST_F(NetworkTest, RefusesTheClientPastTheLimitAndKeepsTheOthers) {
    int fds[NET_MAX_CLIENTS + 1];
    for (int i = 0; i < NET_MAX_CLIENTS; i++) {
        fds[i] = Connect();
        ServiceUntilNews();
    }
    fds[NET_MAX_CLIENTS] = Connect();
    // The refused connection is accepted and closed: its reader sees the end.
    while (true) {
        pollfd p{fds[NET_MAX_CLIENTS], POLLIN, 0};
        NetworkService();
        if (poll(&p, 1, 0) > 0) break;
        pollfd fds_wait[NET_MAX_CLIENTS + 1];
        int n = NetworkPollFds(fds_wait, NET_MAX_CLIENTS + 1);
        poll(fds_wait, nfds_t(n), 10);
    }
    char c;
    EXPECT_EQ(recv(fds[NET_MAX_CLIENTS], &c, 1, 0), 0);
    for (int i = 0; i < NET_MAX_CLIENTS; i++)
        EXPECT_NE(NetworkClientId(i), 0u);
    NetworkSend(SlotOf(0), "ok\n", 3);
    char buf[8];
    EXPECT_EQ(recv(fds[0], buf, sizeof buf, 0), 3);
    for (int fd : fds)
        close(fd);
}

TEST_F(NetworkTest, ClosesAClientThatLeavesItsRepliesUnread) {
    int fd = Connect();
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ServiceUntilNews();
    const int slot = SlotOf(0);
    const std::string chunk(64 * 1024, 'x');
    // The kernel takes its buffers first (a few megabytes on loopback), then the limit holds.
    for (size_t sent = 0; sent <= size_t{256} << 20 && NetworkClientId(slot) != 0;
         sent += chunk.size())
        NetworkSend(slot, chunk.data(), chunk.size());
    EXPECT_EQ(NetworkClientId(slot), 0u);
    close(fd);
}

TEST_F(NetworkTest, ASlotFullOfUntakenBytesIsNotWaitedOn) {
    int fd = Connect();
    ServiceUntilNews();
    const std::string chunk(NET_INPUT_ROOM, 'y');
    ASSERT_EQ(send(fd, chunk.data(), chunk.size(), 0), ssize_t(chunk.size()));
    ASSERT_EQ(send(fd, "more", 4, 0), 4);
    // Until the slot is full, the client's descriptor is waited on; then it is left out.
    for (;;) {
        pollfd fds[NET_MAX_CLIENTS + 1];
        int n = NetworkPollFds(fds, NET_MAX_CLIENTS + 1);
        if (n == 1) break;
        ASSERT_GT(poll(fds, nfds_t(n), -1), 0);
        NetworkService();
    }
    char buf[NET_INPUT_ROOM];
    EXPECT_EQ(NetworkTake(SlotOf(0), buf, sizeof buf), NET_INPUT_ROOM);
    ServiceUntilNews();
    EXPECT_EQ(NetworkTake(SlotOf(0), buf, sizeof buf), 4u);
    close(fd);
}

} // namespace
