// Reading a file that holds a secret.
#include "platform/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 262144 bytes; a file of exactly this length is still accepted, as both size tests refuse only
// what is above it.
constexpr off_t PRIVATE_FILE_LIMIT = 1 << 18;

} // namespace

// *text is assigned only on PRIVATE_FILE_OK and keeps its old content otherwise; *mode is left
// untouched when the open fails.
int HostReadPrivateFile(const char* path, std::string* text, unsigned* mode, int* error) {
    if (error) *error = 0;
    // Non-blocking, so that a FIFO planted under the name cannot hold the start up.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = errno;
        return PRIVATE_FILE_MISSING;
    }
    struct stat st {};
    int status = PRIVATE_FILE_OK;
    if (fstat(fd, &st) != 0) {
        if (error) *error = errno;
        status = PRIVATE_FILE_MISSING;
    } else if (!S_ISREG(st.st_mode)) {
        status = PRIVATE_FILE_NOT_REGULAR;
    } else if (st.st_uid != geteuid()) {
        status = PRIVATE_FILE_NOT_OWNED;
    } else if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        // Mode 0640 leaves 040 under the group and others mask and ends here; 0600 leaves 0 and
        // passes.
        status = PRIVATE_FILE_LOOSE;
    } else if (st.st_size > PRIVATE_FILE_LIMIT) {
        status = PRIVATE_FILE_TOO_LARGE;
    }
    // After a failed fstat this gives 0, because st starts zeroed.
    if (mode) *mode = static_cast<unsigned>(st.st_mode & 07777);
    std::string bytes;
    // A refused file is never read, since status is also the loop's condition.
    while (status == PRIVATE_FILE_OK) {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = errno;
            status = PRIVATE_FILE_MISSING;
        } else if (n == 0) {
            break;
        } else if (bytes.size() + static_cast<size_t>(n) > PRIVATE_FILE_LIMIT) {
            // Counted again while reading, because the file can grow after fstat.
            status = PRIVATE_FILE_TOO_LARGE;
        } else {
            bytes.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (status == PRIVATE_FILE_OK) *text = bytes;
    return status;
}
