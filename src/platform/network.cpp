// The network piece: a listening socket and its clients, non-blocking, serviced by Idle().
#include "platform/network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Connections taken from the listening socket in one service at most, so that a flood of them
// cannot hold the program.
constexpr int ACCEPTS_PER_SERVICE = 16;
// Keep-alive: a peer silent this long is probed, and given up after the probes go unanswered;
// a write that stays unacknowledged as long fails the connection too.
constexpr int KEEPALIVE_IDLE_S = 60;
constexpr int KEEPALIVE_INTERVAL_S = 10;
constexpr int KEEPALIVE_PROBES = 3;
constexpr unsigned USER_TIMEOUT_MS = 90000;

struct Client {
    int fd;
    uint32_t id;
    char peer[64];
    char input[NET_INPUT_ROOM];
    size_t input_count;
    bool input_ended; // the peer closed its sending side
    bool finishing;   // close once the output is written
    std::string output;
    size_t output_sent; // bytes of output already written
};

struct Network {
    int listen_fd;
    bool loopback_only;
    uint16_t port;
    uint32_t last_id;
    char address[80];
    char error[256];
    Client clients[NET_MAX_CLIENTS];
};

Network net = [] {
    Network n{};
    n.listen_fd = -1;
    for (Client& c : n.clients)
        c.fd = -1;
    return n;
}();

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The peer's address as "1.2.3.4:5" or "[::1]:5".
void PeerText(const sockaddr_storage& a, char* out, size_t size) {
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (a.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        std::snprintf(out, size, "%s:%u", host, port);
    } else if (a.ss_family == AF_INET6) {
        auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
        port = ntohs(in->sin6_port);
        std::snprintf(out, size, "[%s]:%u", host, port);
    } else {
        std::snprintf(out, size, "?");
    }
}

bool IsLoopback(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

void CloseClient(Client& c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    c.id = 0;
    c.input_count = 0;
    c.input_ended = false;
    c.finishing = false;
    c.output.clear();
    c.output.shrink_to_fit();
    c.output_sent = 0;
}

// Writes what the connection takes now; false when the connection failed (it is closed).
bool Flush(Client& c) {
    while (c.output_sent < c.output.size()) {
        ssize_t n = send(c.fd, c.output.data() + c.output_sent, c.output.size() - c.output_sent,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.output_sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        std::printf("Remote client %s gone: %s.\n", c.peer,
                    n < 0 ? std::strerror(errno) : "closed");
        CloseClient(c);
        return false;
    }
    c.output.clear();
    c.output_sent = 0;
    if (c.finishing) CloseClient(c);
    return true;
}

// Reads what fits into the slot; true when bytes came or the peer closed its side.
bool ReadClient(Client& c) {
    if (c.input_ended || c.input_count == NET_INPUT_ROOM) return false;
    for (;;) {
        ssize_t n =
            recv(c.fd, c.input + c.input_count, NET_INPUT_ROOM - c.input_count, MSG_DONTWAIT);
        if (n > 0) {
            c.input_count += size_t(n);
            return true;
        }
        if (n == 0) {
            c.input_ended = true;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        std::printf("Remote client %s gone: %s.\n", c.peer, std::strerror(errno));
        CloseClient(c);
        return true;
    }
}

void TuneClientSocket(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    int idle = KEEPALIVE_IDLE_S, interval = KEEPALIVE_INTERVAL_S, probes = KEEPALIVE_PROBES;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    unsigned timeout = USER_TIMEOUT_MS;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

// Takes the waiting connections into free slots; one with no free slot is closed at once.
bool AcceptClients() {
    bool changed = false;
    for (int i = 0; i < ACCEPTS_PER_SERVICE; i++) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(net.listen_fd, reinterpret_cast<sockaddr*>(&peer), &len,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // EAGAIN: no more waiting; EMFILE and the like: the next service tries again.
            break;
        }
        char text[64];
        PeerText(peer, text, sizeof text);
        Client* slot = nullptr;
        for (Client& c : net.clients)
            if (c.fd < 0) {
                slot = &c;
                break;
            }
        if (!slot) {
            close(fd);
            std::printf("Remote client %s refused: %d clients are connected already.\n", text,
                        NET_MAX_CLIENTS);
            continue;
        }
        TuneClientSocket(fd);
        CloseClient(*slot);
        slot->fd = fd;
        slot->id = ++net.last_id;
        if (slot->id == 0) slot->id = ++net.last_id;
        std::snprintf(slot->peer, sizeof slot->peer, "%s", text);
        std::printf("Remote client %s connected.\n", text);
        changed = true;
    }
    return changed;
}

// Splits "[ADDR:]PORT" into host (empty for none) and port text; false when malformed.
bool SplitAddress(const char* address, std::string* host, std::string* port) {
    std::string s = address;
    size_t colon = s.rfind(':');
    if (!s.empty() && s[0] == '[') {
        size_t close_at = s.find(']');
        if (close_at == std::string::npos || close_at + 1 >= s.size() || s[close_at + 1] != ':')
            return false;
        *host = s.substr(1, close_at - 1);
        *port = s.substr(close_at + 2);
    } else if (colon == std::string::npos) {
        host->clear();
        *port = s;
    } else {
        *host = s.substr(0, colon);
        *port = s.substr(colon + 1);
        if (host->find(':') != std::string::npos) return false; // IPv6 wants brackets
    }
    if (port->empty() || port->size() > 5) return false;
    for (char ch : *port)
        if (ch < '0' || ch > '9') return false;
    return std::stoi(*port) <= 65535 && (!host->empty() || colon == std::string::npos);
}

} // namespace

int NetworkListen(const char* address) {
    NetworkStop();
    std::string host, port;
    if (!SplitAddress(address, &host, &port)) {
        std::snprintf(net.error, sizeof net.error, "%s: not [ADDRESS:]PORT", address);
        return NET_BAD_ADDRESS;
    }
    if (host.empty()) host = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        std::snprintf(net.error, sizeof net.error, "%s: %s", address, gai_strerror(rc));
        return NET_BAD_ADDRESS;
    }
    int fd = -1;
    int saved_errno = 0;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            saved_errno = errno;
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 8) != 0) {
            saved_errno = errno;
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        std::snprintf(net.error, sizeof net.error, "%s: %s", address, std::strerror(saved_errno));
        return NET_NO_LISTEN;
    }
    SetNonBlocking(fd);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    PeerText(bound, net.address, sizeof net.address);
    net.loopback_only = IsLoopback(bound);
    net.port = bound.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    net.listen_fd = fd;
    net.error[0] = 0;
    return 0;
}

bool NetworkAddressWellFormed(const char* address) {
    std::string host, port;
    return SplitAddress(address, &host, &port);
}

void NetworkStop() {
    for (Client& c : net.clients)
        CloseClient(c);
    if (net.listen_fd >= 0) close(net.listen_fd);
    net.listen_fd = -1;
}

bool NetworkListening() {
    return net.listen_fd >= 0;
}

const char* NetworkError() {
    return net.error;
}

const char* NetworkAddress() {
    return net.address;
}

uint16_t NetworkPort() {
    return net.port;
}

bool NetworkLoopbackOnly() {
    return net.loopback_only;
}

uint32_t NetworkClientId(int slot) {
    if (slot < 0 || slot >= NET_MAX_CLIENTS) return 0;
    return net.clients[slot].fd >= 0 ? net.clients[slot].id : 0;
}

size_t NetworkTake(int slot, char* out, size_t room) {
    if (NetworkClientId(slot) == 0) return 0;
    Client& c = net.clients[slot];
    size_t n = c.input_count < room ? c.input_count : room;
    std::memcpy(out, c.input, n);
    std::memmove(c.input, c.input + n, c.input_count - n);
    c.input_count -= n;
    return n;
}

bool NetworkInputEnded(int slot) {
    if (NetworkClientId(slot) == 0) return false;
    const Client& c = net.clients[slot];
    return c.input_ended && c.input_count == 0;
}

void NetworkSend(int slot, const char* data, size_t count) {
    if (NetworkClientId(slot) == 0 || count == 0) return;
    Client& c = net.clients[slot];
    if (c.output.size() - c.output_sent + count > NET_OUTPUT_LIMIT) {
        NetworkDrop(slot, "it leaves its replies unread");
        return;
    }
    if (c.output_sent > 0 && c.output_sent == c.output.size()) {
        c.output.clear();
        c.output_sent = 0;
    }
    c.output.append(data, count);
    Flush(c);
}

void NetworkFinish(int slot) {
    if (NetworkClientId(slot) == 0) return;
    Client& c = net.clients[slot];
    c.finishing = true;
    if (c.output_sent == c.output.size()) {
        std::printf("Remote client %s disconnected.\n", c.peer);
        CloseClient(c);
    }
}

void NetworkDrop(int slot, const char* why) {
    if (NetworkClientId(slot) == 0) return;
    Client& c = net.clients[slot];
    std::printf("Remote client %s closed: %s.\n", c.peer, why);
    CloseClient(c);
}

int NetworkPollFds(pollfd* fds, int room) {
    int n = 0;
    if (net.listen_fd < 0) return 0;
    if (n < room) fds[n++] = pollfd{net.listen_fd, POLLIN, 0};
    for (const Client& c : net.clients) {
        if (c.fd < 0 || n >= room) continue;
        short events = 0;
        // A slot that is full (or whose peer has ended) is not read: waiting on it would wake
        // for bytes the program is not ready to take. A slot with nothing to wait for is left
        // out, as a hang-up is reported whatever the events and would wake every wait.
        if (!c.input_ended && c.input_count < NET_INPUT_ROOM) events |= POLLIN;
        if (c.output_sent < c.output.size()) events |= POLLOUT;
        if (events != 0) fds[n++] = pollfd{c.fd, events, 0};
    }
    return n;
}

bool NetworkService() {
    if (net.listen_fd < 0) return false;
    pollfd fds[NET_MAX_CLIENTS + 1];
    int n = NetworkPollFds(fds, NET_MAX_CLIENTS + 1);
    if (poll(fds, nfds_t(n), 0) <= 0) return false;
    bool changed = false;
    for (int i = 0; i < n; i++) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == net.listen_fd) {
            changed |= AcceptClients();
            continue;
        }
        for (Client& c : net.clients) {
            if (c.fd != fds[i].fd) continue;
            if (fds[i].revents & POLLOUT) Flush(c);
            if (c.fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                if (ReadClient(c)) changed = true;
                // An error or hang-up with nothing left to read: the peer is gone for good.
                if (c.fd >= 0 && (fds[i].revents & POLLERR)) {
                    std::printf("Remote client %s gone: connection error.\n", c.peer);
                    CloseClient(c);
                    changed = true;
                }
            }
            break;
        }
    }
    return changed;
}
