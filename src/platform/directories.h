// Directories of the host: the per-user data directory, the installed data files, making,
// listing and entering directories, and copying a file into place.
//
// Results: the steps return a HOST_DIR_ code, 0 for success.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum : int {
    HOST_DIR_OK = 0,
    HOST_DIR_NONE = 1,   // there is no such directory (no home, no installation)
    HOST_DIR_FAILED = 2, // the system refused (errno tells why)
};
// HostFileChangeTime's answer for a file that is not there.
constexpr long long HOST_NO_TIME = -1;

// The per-user data directory of the program: $XDG_DATA_HOME/orvante when XDG_DATA_HOME holds
// an absolute path, else ~/.local/share/orvante (HOME, or the user's entry in the password
// file). Returns HOST_DIR_OK, or HOST_DIR_NONE when no home directory is known.
int HostUserDataDir(std::string* out);
// The installed data files: share/orvante beside the bin/ directory of the running
// executable, when it holds `marker`. Returns HOST_DIR_OK, or HOST_DIR_NONE when there is none.
int HostInstalledDataDir(const char* marker, std::string* out);
// The directory of the running executable (a build's run directory, or the bin/ of an
// installation). Returns HOST_DIR_OK, or HOST_DIR_FAILED.
int HostExecutableDir(std::string* out);
// True for a file anyone may execute (a program, not a data file).
bool HostIsExecutableFile(const char* path);
// The current directory as an absolute path; empty when it cannot be found.
std::string HostCurrentDir();
// Makes the directory and every missing parent. Returns HOST_DIR_OK when it exists afterwards,
// else HOST_DIR_FAILED.
int HostMakeDirs(const char* path);
bool HostIsDirectory(const char* path);
// Makes the directory the current one. Returns HOST_DIR_OK or HOST_DIR_FAILED.
int HostChangeDir(const char* path);
// The names of the regular files in dir (no directories, no hidden files), sorted. Returns
// HOST_DIR_OK, or HOST_DIR_FAILED when the directory cannot be read.
int HostListFiles(const char* dir, std::vector<std::string>* names);
// The time of the file's last change, in nanoseconds since the epoch; HOST_NO_TIME when there is
// none.
long long HostFileChangeTime(const char* path);
// Copies the file `from` (a regular file of at most HOST_INPUT_LIMIT bytes) to `to`, replacing
// it in one step as HostWriteFileAtomically does. Returns HOST_DIR_OK or HOST_DIR_FAILED.
int HostCopyFile(const char* from, const char* to);
