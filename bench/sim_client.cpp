// Serves as the analyser's line partner for the benchmarks: asks a tekscope-sim on a terminal
// for waveform records one at a time (the next request sent when a whole block is in, as the
// analyser does) and prints how many records a second come back.
//   usage: sim_client DEVICE [seconds]   (default 5 s)
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int BLOCK = 1031;

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool ReadBlock(int fd) {
    char buf[BLOCK];
    int got = 0;
    while (got < BLOCK) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
        ssize_t n = read(fd, buf + got, size_t(BLOCK - got));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        got += int(n);
    }
    return buf[0] == '#';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sim_client DEVICE [seconds]\n");
        return 2;
    }
    double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    // The analyser's set-up first: the instrument starts as at power-on (headers on, 2500
    // points), where a request answers with no 1031-byte block.
    const char setup[] = "HEAD OFF\nVERB OFF\nSEL:CH1 ON\nDAT:SOU CH1\nDAT:ENC RIB\nDAT:WID 1\n"
                         "DAT:STAR 1\nDAT:STOP 1024\nACQ:MOD SAM\nACQ:STOPA RUNST\n"
                         "TRIG:MAI:MOD AUTO\nACQ:STATE RUN\n";
    if (!WriteAll(fd, setup, sizeof setup - 1)) {
        std::fprintf(stderr, "cannot write to %s\n", argv[1]);
        return 1;
    }
    const char req[] = "CURVE?\n";
    using Clock = std::chrono::steady_clock;
    // One record first, so the measured ones do not include the instrument's first acquisition.
    if (!WriteAll(fd, req, sizeof req - 1) || !ReadBlock(fd)) {
        std::fprintf(stderr, "no block from %s\n", argv[1]);
        return 1;
    }
    auto start = Clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    long n = 0;
    auto now = start;
    while (now < end) {
        if (!WriteAll(fd, req, sizeof req - 1) || !ReadBlock(fd)) {
            std::fprintf(stderr, "the line failed after %ld records\n", n);
            return 1;
        }
        n++;
        now = Clock::now();
    }
    double s = std::chrono::duration<double>(now - start).count();
    std::printf("%ld records in %.3f s: %.4f records/s\n", n, s, n / s);
    return 0;
}
