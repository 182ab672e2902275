// File and console helpers of the host.
#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/com_ports.h"

namespace {

long SystemWrite(int fd, const void* data, size_t n) {
    return static_cast<long>(::write(fd, data, n));
}

int SystemFsync(int fd) {
    return ::fsync(fd);
}

struct FilesState {
    HostInputSource input_source = nullptr;
    bool doc_no_links = false; // HostDocFollowLinks(false)
    HostFileCalls calls = {SystemWrite, SystemFsync};
    unsigned name_counter = 0;
    int doc_error = 0; // errno of the document's failed call since its creation
};

FilesState files;

// A read-only stream over a copy of the bytes. One byte more than the data keeps the stream's
// own terminating NUL off the last byte.
std::FILE* MemoryStream(const uint8_t* data, size_t n) {
    std::FILE* f = fmemopen(nullptr, n + 1, "w+b");
    if (!f) return nullptr;
    if (n != 0 && std::fwrite(data, 1, n, f) != n) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

std::FILE* Fail(int* status, int code, int err) {
    if (status) *status = code;
    errno = err;
    return nullptr;
}

// The whole file behind fd, at most max_bytes of it; false on a read error or a longer file.
bool ReadAll(int fd, size_t max_bytes, std::vector<uint8_t>* out, bool* too_large) {
    *too_large = false;
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (out->size() + static_cast<size_t>(got) > max_bytes) {
            *too_large = true;
            return false;
        }
        out->insert(out->end(), chunk, chunk + got);
    }
}

// The file a chain of symbolic links at path ends at (path itself when it is no link, also when
// it does not exist yet); false for a chain too long to follow or a link that cannot be read.
bool FinalTarget(const char* path, std::string* out) {
    std::string p = path;
    for (int depth = 0; depth < 16; depth++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = p;
            return true;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(p.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return false;
        link[n] = 0;
        if (link[0] == '/') {
            p = link;
        } else {
            size_t slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
        }
    }
    errno = ELOOP;
    return false;
}

// Six characters for a temporary name, different in every call and every process.
std::string UniqueSuffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint8_t r[6];
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long v = static_cast<unsigned long>(now.tv_nsec) ^
                          (static_cast<unsigned long>(getpid()) << 20) ^
                          (++files.name_counter * 7919u);
        for (uint8_t& b : r) {
            b = static_cast<uint8_t>(v);
            v = v * 6364136223846793005ul + 1442695040888963407ul;
        }
    }
    std::string s;
    for (uint8_t b : r)
        s.push_back(digits[b % 62]);
    return s;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Creates a new file beside target, exclusively and never through a link; its name in *name.
int CreateBeside(const std::string& target, std::string* name) {
    for (int attempt = 0; attempt < 100; attempt++) {
        *name = target + "." + UniqueSuffix();
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteWhole(int fd, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        long done = files.calls.write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Gives the unnamed file at fd a unique name beside target, exclusively.
bool NameBeside(int fd, const std::string& target, std::string* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; attempt++) {
        *name = target + "." + UniqueSuffix();
        if (linkat(AT_FDCWD, self, AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Writes the data into a new file beside target and renames it over target. With unnamed is
// the new file one without a name in the directory until it is complete (a program killed
// while writing or flushing it leaves nothing behind); otherwise it has a unique name from the
// start. false on any failure, with the new file removed.
bool ReplaceThroughNewFile(const std::string& target, bool unnamed, const void* data, size_t n,
                           const struct stat* old) {
    std::string temp;
    int fd = unnamed ? open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                     : CreateBeside(target, &temp);
    if (fd < 0) return false;
    bool ok = WriteWhole(fd, data, n);
    if (ok && old) fchmod(fd, old->st_mode & 07777); // best effort: the old permissions
    if (ok && files.calls.fsync(fd) != 0) ok = false;
    if (ok && unnamed && !NameBeside(fd, target, &temp)) {
        ok = false;
        temp.clear();
    }
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok && !temp.empty()) unlink(temp.c_str());
    errno = err;
    return ok;
}

// Flushes the directory holding path, so that the rename itself reaches the disk.
void SyncDirectoryOf(const std::string& path) {
    int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    files.calls.fsync(fd);
    close(fd);
}

} // namespace

bool HostFileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

bool HostFileWritable(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return access(path, W_OK) == 0;
}

std::FILE* HostOpenInputFile(const char* path, size_t max_bytes, int* status) {
    if (status) *status = HOST_INPUT_OK;
    if (files.input_source) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!files.input_source(path, &data, &size))
            return Fail(status, HOST_INPUT_MISSING, ENOENT);
        if (size > max_bytes) return Fail(status, HOST_INPUT_TOO_LARGE, EFBIG);
        std::FILE* f = MemoryStream(data, size);
        return f ? f : Fail(status, HOST_INPUT_MISSING, errno);
    }
    // Looked at before it is opened: opening some devices already does something.
    struct stat st;
    if (stat(path, &st) != 0) return Fail(status, HOST_INPUT_MISSING, errno);
    if (!S_ISREG(st.st_mode)) return Fail(status, HOST_INPUT_NOT_REGULAR, EINVAL);
    if (static_cast<unsigned long long>(st.st_size) > max_bytes)
        return Fail(status, HOST_INPUT_TOO_LARGE, EFBIG);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(status, HOST_INPUT_MISSING, errno);
    // The name may have been given to something else in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(status, HOST_INPUT_NOT_REGULAR, EINVAL);
    }
    std::vector<uint8_t> bytes;
    bool too_large = false;
    bool read = ReadAll(fd, max_bytes, &bytes, &too_large);
    int err = errno;
    close(fd);
    if (too_large) return Fail(status, HOST_INPUT_TOO_LARGE, EFBIG);
    if (!read) return Fail(status, HOST_INPUT_MISSING, err);
    std::FILE* f = MemoryStream(bytes.data(), bytes.size());
    return f ? f : Fail(status, HOST_INPUT_MISSING, errno);
}

void HostSetInputSource(HostInputSource source) {
    files.input_source = source;
}

int HostReadFileStart(const char* path, void* buf, size_t n, size_t* got, bool follow_links) {
    *got = 0;
    if (files.input_source) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!files.input_source(path, &data, &size)) return HOST_INPUT_MISSING;
        *got = size < n ? size : n;
        if (*got) std::memcpy(buf, data, *got);
        return HOST_INPUT_OK;
    }
    struct stat st;
    if ((follow_links ? stat(path, &st) : lstat(path, &st)) != 0) return HOST_INPUT_MISSING;
    if (!S_ISREG(st.st_mode)) return HOST_INPUT_NOT_REGULAR;
    int fd =
        open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) return HOST_INPUT_MISSING;
    // The name may have been given to something else in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return HOST_INPUT_NOT_REGULAR;
    }
    uint8_t* to = static_cast<uint8_t*>(buf);
    while (*got < n) {
        ssize_t r = ::read(fd, to + *got, n - *got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            close(fd);
            return HOST_INPUT_MISSING;
        }
        if (r == 0) break;
        *got += static_cast<size_t>(r);
    }
    return close(fd) == 0 ? HOST_INPUT_OK : HOST_INPUT_MISSING;
}

int HostWriteFileAtomically(const char* path, const void* data, size_t n, bool follow_links) {
    std::string target = path;
    if (follow_links && !FinalTarget(path, &target)) return HOST_FILE_FAILED;
    struct stat old {};
    bool replacing = lstat(target.c_str(), &old) == 0;
    // A link not to be followed is replaced like a missing file: its permissions are no file's.
    if (replacing && S_ISLNK(old.st_mode) && !follow_links) replacing = false;
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = EINVAL;
        return HOST_FILE_FAILED;
    }
    // A file made read-only is not replaced behind its owner's back.
    if (replacing && !HostFileWritable(target.c_str())) {
        errno = EACCES;
        return HOST_FILE_FAILED;
    }
    // An unnamed new file where the file system has them, else a uniquely named one.
    if (!ReplaceThroughNewFile(target, true, data, n, replacing ? &old : nullptr) &&
        !ReplaceThroughNewFile(target, false, data, n, replacing ? &old : nullptr))
        return HOST_FILE_FAILED;
    SyncDirectoryOf(target);
    return HOST_FILE_OK;
}

namespace {

// Removes the regular files of the directory dir (ending in '/', or "." for the current one)
// named a name own accepts (own_base when own is null) plus a dot and six letters or digits.
int RemoveTemporaries(const std::string& dir, bool (*own)(const char* name),
                      const std::string& own_base) {
    // The directory itself is never followed through a link: a link planted at its name would
    // point the removal at another directory's files.
    std::string name_of_dir = dir;
    while (name_of_dir.size() > 1 && name_of_dir.back() == '/')
        name_of_dir.pop_back();
    const int dir_fd = open(name_of_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return 0;
    DIR* d = fdopendir(dir_fd);
    if (!d) {
        close(dir_fd);
        return 0;
    }
    int removed = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 8 || name[name.size() - 7] != '.') continue;
        const std::string base = name.substr(0, name.size() - 7);
        if (own ? !own(base.c_str()) : base != own_base) continue;
        bool suffix = true;
        for (size_t i = base.size() + 1; i < name.size(); i++)
            suffix = suffix && std::isalnum(static_cast<unsigned char>(name[i]));
        struct stat st;
        if (suffix && fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && unlinkat(dir_fd, name.c_str(), 0) == 0)
            removed++;
    }
    closedir(d);
    return removed;
}

} // namespace

int HostRemoveStaleTemporaries(const char* path) {
    const std::string dir = DirectoryOf(path);
    return RemoveTemporaries(dir, nullptr, std::string(path).substr(dir == "." ? 0 : dir.size()));
}

int HostRemoveStaleTemporariesIn(const char* dir, bool (*own)(const char* name)) {
    if (!own || !dir) return 0;
    const std::string d = *dir ? dir : ".";
    return RemoveTemporaries(d == "." || d.back() == '/' ? d : d + "/", own, "");
}

const char* HostDirectoryUntrusted(const char* dir) {
    struct stat st;
    if (stat(dir, &st) != 0) return nullptr;
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return "others may write it";
    return nullptr;
}

int HostLockFile(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return HOST_LOCK_NOT_FILE;
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ELOOP || errno == EISDIR ? HOST_LOCK_NOT_FILE : HOST_LOCK_FAILED;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return HOST_LOCK_NOT_FILE;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? HOST_LOCK_BUSY : HOST_LOCK_FAILED;
    }
    return HOST_LOCK_TAKEN; // fd stays open: the lock lasts as long as the process
}

void HostSetFileCalls(const HostFileCalls* calls) {
    files.calls = calls ? *calls : HostFileCalls{SystemWrite, SystemFsync};
}

const char* HostExecutablePath() {
    return "/proc/self/exe";
}

bool HostStdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void HostRouteComPort(int com, const char* path) {
    if (const char* name = ComPortVariable(com)) setenv(name, path, 1);
}

void HostDocFollowLinks(bool follow) {
    files.doc_no_links = !follow;
}

int HostDocCreate(const char* path, HostDocFile* file) {
    file->temp.clear();
    files.doc_error = 0;
    std::string dir = DirectoryOf(path);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back(); // "DOC/" would be looked at through the link
    struct stat st;
    if (files.doc_no_links && lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        files.doc_error = ELOOP;
        return HOST_DOC_FAILED;
    }
    // Unnamed where the file system has such files and the link that names them can be made.
    file->fd = access("/proc/self/fd", X_OK) == 0
                   ? open(DirectoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                   : -1;
    if (file->fd >= 0) return HOST_DOC_OK;
    file->fd = CreateBeside(path, &file->temp);
    if (file->fd >= 0) return HOST_DOC_OK;
    files.doc_error = errno;
    file->temp.clear();
    return HOST_DOC_FAILED;
}

bool HostDocWrite(HostDocFile* file, const void* data, size_t n) {
    if (file->fd >= 0 && WriteWhole(file->fd, data, n)) return true;
    if (files.doc_error == 0) files.doc_error = file->fd >= 0 ? errno : EBADF;
    return false;
}

int HostDocPublish(HostDocFile* file, const char* path) {
    if (file->fd < 0) return HOST_DOC_FAILED;
    if (files.calls.fsync(file->fd) != 0) {
        if (files.doc_error == 0) files.doc_error = errno;
        HostDocDiscard(file);
        return HOST_DOC_FAILED;
    }
    int named;
    if (file->temp.empty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", file->fd);
        named = linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    } else {
        named = renameat2(AT_FDCWD, file->temp.c_str(), AT_FDCWD, path, RENAME_NOREPLACE);
        // A file system without the flag: a hard link never replaces either.
        if (named != 0 && errno == EINVAL && link(file->temp.c_str(), path) == 0) {
            unlink(file->temp.c_str());
            named = 0;
        }
    }
    if (named != 0) {
        if (errno == EEXIST) return HOST_DOC_EXISTS;
        if (files.doc_error == 0) files.doc_error = errno;
        HostDocDiscard(file);
        return HOST_DOC_FAILED;
    }
    file->temp.clear();
    const bool closed = close(file->fd) == 0;
    if (!closed && files.doc_error == 0) files.doc_error = errno;
    file->fd = -1;
    SyncDirectoryOf(path);
    return closed ? HOST_DOC_OK : HOST_DOC_FAILED;
}

void HostDocDiscard(HostDocFile* file) {
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
    if (!file->temp.empty()) unlink(file->temp.c_str());
    file->temp.clear();
}

int HostDocError() {
    return files.doc_error;
}

bool HostNameTaken(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

int HostListNames(const char* directory, void (*each)(const char* name, void* context),
                  void* context) {
    DIR* dir = opendir(directory);
    if (!dir) return HOST_FILE_FAILED;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            each(entry->d_name, context);
        errno = 0;
    }
    const bool failed = errno != 0;
    closedir(dir);
    return failed ? HOST_FILE_FAILED : HOST_FILE_OK;
}

int HostRemoveFile(const char* path) {
    return unlink(path) == 0 ? HOST_FILE_OK : HOST_FILE_FAILED;
}

bool HostMakeDirectory(const char* path) {
    if (mkdir(path, 0777) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
