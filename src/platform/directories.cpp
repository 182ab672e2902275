// Directories of the host.
#include "platform/directories.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

// Finds the program's data directories and wraps the host's file system calls, turning their
// outcomes into HOST_DIR_ codes, booleans or an empty string. The installed data is located from
// the executable's own path, so HostInstalledDataDir builds on HostExecutableDir. A look-up that
// fails leaves *out as it was, since each one writes it just before returning success.
int HostUserDataDir(std::string* out) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        *out = std::string(xdg) + "/orvante";
        return HOST_DIR_OK;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        struct passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
    }
    if (!home) return HOST_DIR_NONE;
    *out = std::string(home) + "/.local/share/orvante";
    return HOST_DIR_OK;
}

int HostExecutableDir(std::string* out) {
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is held back for the 0 stored at
    // exe[len].
    ssize_t len = readlink(HostExecutablePath(), exe, sizeof exe - 1);
    if (len <= 0) return HOST_DIR_FAILED;
    exe[len] = 0;
    std::string dir(exe);
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return HOST_DIR_FAILED;
    dir.resize(slash);
    *out = dir;
    return HOST_DIR_OK;
}

bool HostIsExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

int HostInstalledDataDir(const char* marker, std::string* out) {
    std::string bin; // .../bin
    if (HostExecutableDir(&bin) != 0) return HOST_DIR_NONE;
    // Cuts off the last component, whatever its name: /opt/x/bin gives /opt/x/share/orvante.
    size_t slash = bin.rfind('/');
    if (slash == std::string::npos) return HOST_DIR_NONE;
    std::string share = bin.substr(0, slash) + "/share/orvante";
    if (!HostFileExists((share + "/" + marker).c_str())) return HOST_DIR_NONE;
    *out = share;
    return HOST_DIR_OK;
}

std::string HostCurrentDir() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool HostIsDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int HostMakeDirs(const char* path) {
    std::string p(path);
    // Makes each prefix that ends at a slash or at the end of the path: "a/b/c" makes a, a/b and
    // a/b/c. Starting at 1 keeps a leading slash from giving an empty prefix.
    for (size_t i = 1; i <= p.size(); i++) {
        if (i < p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return HOST_DIR_FAILED;
    }
    // mkdir also reports EEXIST when a plain file holds the name, so this check decides whether
    // the path really is a directory.
    return HostIsDirectory(path) ? HOST_DIR_OK : HOST_DIR_FAILED;
}

int HostChangeDir(const char* path) {
    return chdir(path) == 0 ? HOST_DIR_OK : HOST_DIR_FAILED;
}

int HostListFiles(const char* dir, std::vector<std::string>* names) {
    names->clear();
    DIR* d = opendir(dir);
    if (!d) return HOST_DIR_FAILED;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = std::string(dir) + "/" + e->d_name;
        struct stat st;
        // stat follows links, so a link to a regular file is listed and a dangling one is left
        // out.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(e->d_name);
    }
    closedir(d);
    std::sort(names->begin(), names->end());
    return HOST_DIR_OK;
}

long long HostFileChangeTime(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return HOST_NO_TIME;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

int HostCopyFile(const char* from, const char* to) {
    std::FILE* in = HostOpenInputFile(from);
    if (!in) return HOST_DIR_FAILED;
    std::vector<char> bytes;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose. The target is untouched until the whole source has been read.
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return HOST_DIR_FAILED;
    return HostWriteFileAtomically(to, bytes.data(), bytes.size()) == HOST_FILE_OK
               ? HOST_DIR_OK
               : HOST_DIR_FAILED;
}
