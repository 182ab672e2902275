// The standard output kept for a result line while the console texts go to the standard error.
#include "platform/result_output.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

int result_fd = STDOUT_FILENO;
bool output_failed = false;

} // namespace

void HostConsoleToStderr() {
    if (result_fd != STDOUT_FILENO) return; // already kept
    std::fflush(stdout);
    const int kept = dup(STDOUT_FILENO);
    if (kept < 0) return; // no descriptor left: the result shares the console's stream
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(kept);
        return;
    }
    result_fd = kept;
}

void HostNoteOutputFailed() {
    output_failed = true;
}

bool HostOutputFailed() {
    return output_failed;
}

bool HostPrintResult(const char* text) {
    std::fflush(stdout);
    const std::string line = std::string(text) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = write(result_fd, line.data() + done, line.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            HostNoteOutputFailed();
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

int HostResultFd() {
    return result_fd;
}
