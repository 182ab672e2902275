// Directories of the host: the per-user data directory, the installed data files, making,
// listing and entering directories, and copying a file into place.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The per-user data directory of the program: $XDG_DATA_HOME/orvante when XDG_DATA_HOME holds
// an absolute path, else ~/.local/share/orvante (HOME, or the user's entry in the password
// file). 0 on success, -1 when no home directory is known.
int HostUserDataDir(std::string* out);
// The installed data files: share/orvante beside the bin/ directory of the running
// executable, when it holds `marker`. 0 on success, -1 when there is none.
int HostInstalledDataDir(const char* marker, std::string* out);
// The directory of the running executable (a build's run directory, or the bin/ of an
// installation). 0 on success.
int HostExecutableDir(std::string* out);
// True for a file anyone may execute (a program, not a data file).
bool HostIsExecutableFile(const char* path);
// The current directory as an absolute path; empty when it cannot be found.
std::string HostCurrentDir();
// Makes the directory and every missing parent; 0 when it exists afterwards.
int HostMakeDirs(const char* path);
bool HostIsDirectory(const char* path);
// Makes the directory the current one; 0 on success.
int HostChangeDir(const char* path);
// The names of the regular files in dir (no directories, no hidden files), sorted; -1 when the
// directory cannot be read.
int HostListFiles(const char* dir, std::vector<std::string>* names);
// The time of the file's last change, in nanoseconds since the epoch; -1 when there is none.
long long HostFileChangeTime(const char* path);
// Copies the file `from` (a regular file of at most HOST_INPUT_LIMIT bytes) to `to`, replacing
// it in one step as HostWriteFileAtomically does. 0 on success.
int HostCopyFile(const char* from, const char* to);
