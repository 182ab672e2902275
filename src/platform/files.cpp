// File and console helpers of the host.
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int HostReplaceFile(const char* from, const char* to) {
    int fd = open(from, O_RDONLY);
    if (fd < 0) return -1;
    int synced = fsync(fd);
    close(fd);
    if (synced != 0) return -1;
    return std::rename(from, to) == 0 ? 0 : -1;
}

const char* HostExecutablePath() {
    return "/proc/self/exe";
}

bool HostStdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void HostRouteComPort(int com, const char* path) {
    char name[16];
    std::snprintf(name, sizeof name, "ORVANTE_COM%d", com);
    setenv(name, path, 1);
}
