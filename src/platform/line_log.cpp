// The measurement log. The descriptor is non-blocking: a pipe or terminal given as the standard
// output is opened anew through /proc/self/fd, so the non-blocking mode is this program's own
// and never reaches the shell or the reader sharing the original; a socket is written with
// MSG_DONTWAIT; a regular file is written as it is. On a pipe a line of at most PIPE_BUF bytes
// goes in whole or not at all; a longer one may go in part, and its rest is kept and finished
// first, so the reader never sees two lines run together.
#include "platform/line_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/result_output.h"

namespace {

struct LineLog {
    int fd = -1;
    bool socket = false;
    bool guarded = false; // a blocking descriptor shared with others: written only when poll()
                          // says there is room
    bool ended = false;   // a write failed: the log takes nothing more
    std::string pending;  // the rest of a line a pipe took in part
    LineLogCounts counts{0, 0, 0};
};

LineLog line_log;

// Writes what the descriptor takes now: the bytes written, 0 when it takes none, -1 on a failure
// (errno set).
ssize_t PutNow(const char* data, size_t n) {
    for (;;) {
        const ssize_t w = line_log.socket ? send(line_log.fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                          : write(line_log.fd, data, n);
        if (w >= 0) return w;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

void End(int error) {
    line_log.counts.error = error;
    line_log.ended = true;
    line_log.pending.clear();
    close(line_log.fd);
    line_log.fd = -1;
}

// Sends what is left of a line begun; true when nothing is left.
bool FinishPending() {
    if (line_log.pending.empty()) return true;
    const ssize_t w = PutNow(line_log.pending.data(), line_log.pending.size());
    if (w < 0) {
        End(errno);
        return false;
    }
    line_log.pending.erase(0, static_cast<size_t>(w));
    return line_log.pending.empty();
}

// A descriptor of the standard output of its own, non-blocking where waiting could happen
// (*guarded where it could not be made so).
int OwnStandardOutput(bool* socket, bool* guarded) {
    const int out = HostResultFd();
    struct stat st;
    if (fstat(out, &st) != 0) return -1;
    *socket = S_ISSOCK(st.st_mode);
    if (S_ISREG(st.st_mode) || *socket) return fcntl(out, F_DUPFD_CLOEXEC, 3);
    const std::string again = "/proc/self/fd/" + std::to_string(out);
    const int fd = open(again.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return fd;
    // No /proc: the shared descriptor, written only when poll() says it has room.
    *guarded = true;
    return fcntl(out, F_DUPFD_CLOEXEC, 3);
}

} // namespace

int LineLogOpen(const char* path, std::string* reason) {
    line_log = LineLog{};
    bool socket = false, guarded = false;
    const bool standard_output = std::strcmp(path, "-") == 0;
    const int fd =
        standard_output
            ? OwnStandardOutput(&socket, &guarded)
            : open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int e = errno;
        if (e == ENXIO && !standard_output) {
            *reason = "it is a FIFO that no program reads";
            return LINE_LOG_NO_READER;
        }
        *reason = std::strerror(e);
        return LINE_LOG_CANNOT_OPEN;
    }
    struct stat st;
    if (!standard_output && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) socket = true;
    line_log.fd = fd;
    line_log.socket = socket;
    line_log.guarded = guarded;
    return LINE_LOG_OK;
}

bool LineLogIsOpen() {
    return line_log.fd >= 0;
}

void LineLogWrite(const std::string& line) {
    if (line_log.fd < 0) {
        if (line_log.ended) line_log.counts.dropped++;
        return;
    }
    if (!FinishPending()) {
        line_log.counts.dropped++;
        return;
    }
    pollfd p{line_log.fd, POLLOUT, 0};
    if (line_log.guarded && poll(&p, 1, 0) == 0) {
        line_log.counts.dropped++; // no room now
        return;
    }
    std::string text = line;
    text.push_back('\n');
    const ssize_t w = PutNow(text.data(), text.size());
    if (w < 0) {
        End(errno);
        line_log.counts.dropped++;
    } else if (w == 0) {
        line_log.counts.dropped++;
    } else {
        line_log.counts.written++;
        if (static_cast<size_t>(w) < text.size()) line_log.pending = text.substr(w);
    }
}

LineLogCounts LineLogCountsNow() {
    return line_log.counts;
}

LineLogCounts LineLogClose(int wait_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (line_log.fd >= 0 && !FinishPending()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{line_log.fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    if (line_log.fd >= 0) close(line_log.fd);
    line_log.fd = -1;
    const LineLogCounts counts = line_log.counts;
    line_log = LineLog{};
    return counts;
}
