// File and console helpers of the host: what DOS answered through its file services.
//
// Results: each kind of step has its codes here, 0 for success: HOST_FILE_ for writing, listing
// and removing, HOST_INPUT_ for reading outside input, HOST_LOCK_ for the lock file, HOST_DOC_
// for documents (their negative values are those the callers have always compared with).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum : int {
    HOST_FILE_OK = 0,
    HOST_FILE_FAILED = 1, // errno tells why
};

// True when the file exists.
bool HostFileExists(const char* path);
// True when the file exists and may be written: the system grants write access and the file
// carries a write permission at all (a file made read-only stays so, whoever runs the program).
bool HostFileWritable(const char* path);

// Every file the program reads from outside (ORVANTE.CFG, DRIVERS.LST, the driver files, the
// normalisation file, the pictures, header.hgl) is opened through HostOpenInputFile. Such a
// file is hostile: a FIFO or a device such as /dev/zero would block the program or never end,
// so only a regular file is opened, without blocking, and only when it holds at most max_bytes.
// The stream holds a copy of the file taken at the open (binary; on this host text mode is the
// same), so the file changing or growing afterwards cannot reach the reader; fclose releases
// it. nullptr when the file cannot be used, with the reason in *status when status is given.
enum : int {
    HOST_INPUT_OK = 0,
    HOST_INPUT_MISSING = -1,     // no such file, or it cannot be opened or read
    HOST_INPUT_NOT_REGULAR = -2, // a directory, FIFO, device or socket
    HOST_INPUT_TOO_LARGE = -3,   // more than max_bytes
};
constexpr size_t HOST_INPUT_LIMIT = 1u << 20; // far more than any file the program reads
std::FILE* HostOpenInputFile(const char* path, size_t max_bytes = HOST_INPUT_LIMIT,
                             int* status = nullptr);

// A seam for tests and fuzz targets: while set, HostOpenInputFile takes each file's bytes from
// the source instead of the file system (false: no such file). nullptr restores the files.
using HostInputSource = bool (*)(const char* path, const uint8_t** data, size_t* size);
void HostSetInputSource(HostInputSource source);

// Reads at most n bytes from the start of the file at path into buf (*got of them), however long
// the file is; the same rules as HostOpenInputFile otherwise (a regular file only, opened
// without blocking, the input source when one is set). Without follow_links a symbolic link at
// path is not read (HOST_INPUT_NOT_REGULAR). A HOST_INPUT_ status.
int HostReadFileStart(const char* path, void* buf, size_t n, size_t* got, bool follow_links);

// Writes data as the whole new contents of the file at path, in one step: a new file is created
// beside it (exclusively, never through a link; without a name until it is complete where the
// file system allows that, else under a unique name), written whole and flushed to the disk,
// then renamed over the old one, so a reader sees the old file or the new one and never a part.
// On any failure the new file is removed and the old one is left as it was. When path is a
// symbolic link, the file it points to is the one replaced (beside itself), unless follow_links
// is false: then the link itself is replaced and what it points to is never touched. A file
// made read-only is not replaced. Returns HOST_FILE_OK or HOST_FILE_FAILED.
int HostWriteFileAtomically(const char* path, const void* data, size_t n, bool follow_links = true);

// Removes what HostWriteFileAtomically leaves of a write to path when the program is killed
// before the rename, where the file system has no unnamed files: files named path plus a dot
// and six letters or digits. A link is never followed: neither one of those names nor the
// directory itself. Only safe while no other process writes path (the working
// directory's lock held). The number removed.
int HostRemoveStaleTemporaries(const char* path);
// The same in the directory dir for every name own accepts: files named such a name plus a dot
// and six letters or digits (what a document's writer leaves there when killed).
int HostRemoveStaleTemporariesIn(const char* dir, bool (*own)(const char* name));

// Why a link in the directory must not be trusted, or nullptr: a directory that others may
// write (without the sticky bit, which keeps them from replacing the user's files) or that
// another user owns can hold links planted by someone else.
const char* HostDirectoryUntrusted(const char* dir);

// Takes the lock file at path for the rest of the run, so that one process at a time works in
// its directory; the kernel releases it when the process ends, however it ends. The file is
// created when missing and never followed through a link. HOST_LOCK_ status; for
// HOST_LOCK_FAILED errno says why.
enum : int {
    HOST_LOCK_TAKEN = 0,
    HOST_LOCK_BUSY = 1,      // another process holds it
    HOST_LOCK_FAILED = -1,   // the file cannot be made or opened (a read-only directory)
    HOST_LOCK_NOT_FILE = -2, // a link (dangling or not), a FIFO, a directory ... stands there
};
int HostLockFile(const char* path);

// The system calls the writer uses, replaceable so that a test can make a write or a flush
// fail as a full disk would. nullptr restores the system's.
struct HostFileCalls {
    long (*write)(int fd, const void* data, size_t n);
    int (*fsync)(int fd);
};
void HostSetFileCalls(const HostFileCalls* calls);

// The path under which the program's own executable file can be read.
const char* HostExecutablePath();
// True when the standard output is a terminal (not a pipe or a file).
bool HostStdoutIsTerminal();
// Routes COM port com (1..4) to the device at path for the rest of the run (the simulated
// instrument's pseudo-terminal), as ORVANTE_COM1..ORVANTE_COM4 would.
void HostRouteComPort(int com, const char* path);

// Documents written into DOC (plots, images, data) are complete or absent: a document is
// written into a new file of its directory that has no name yet (where the file system allows
// that, else a unique temporary name beside it), flushed to the disk, and only then given its
// name, by a link or rename that never replaces anything. A program killed while writing leaves
// no document and no file. Writes go through HostFileCalls, so that a test can make a write fail
// midway as a full disk would.
struct HostDocFile {
    int fd = -1;      // -1 when not open
    std::string temp; // the temporary name; empty while the file has none
};
enum : int {
    HOST_DOC_OK = 0,
    HOST_DOC_EXISTS = 1, // a file (or anything else) of that name is there already
    HOST_DOC_FAILED = -1,
};
// Creates the new file in the directory of path (which names the document to be); never
// follows a link at its name, nor, after HostDocFollowLinks(false), the directory through a link
// (HostDocError() ELOOP). HOST_DOC_OK or HOST_DOC_FAILED.
int HostDocCreate(const char* path, HostDocFile* file);
// Whether a document's directory may be a link (it may at start); false where others could plant
// one (HostDirectoryUntrusted).
void HostDocFollowLinks(bool follow);
// Writes all n bytes; false when fewer reached the file.
bool HostDocWrite(HostDocFile* file, const void* data, size_t n);
// Flushes the file and gives it the name path, unless something has that name already:
// HOST_DOC_OK (the file is closed), HOST_DOC_EXISTS (the file stays open, to be published
// under another name or discarded) or HOST_DOC_FAILED (the file is discarded).
int HostDocPublish(HostDocFile* file, const char* path);
// Closes a file that was not published and removes it.
void HostDocDiscard(HostDocFile* file);
// Why the document last created failed: the errno of its first failed create, write, flush or
// naming (ENOSPC for a full disk, ENOTDIR when DOC is no directory); 0 when none failed.
int HostDocError();
// True when anything (a file, a directory, a link, even a dangling one) has that name.
bool HostNameTaken(const char* path);
// Calls each(name, context) for every name in the directory, as HostNameTaken would find it
// taken ("." and ".." left out), reading the directory once. Returns HOST_FILE_OK, or
// HOST_FILE_FAILED when it cannot be read.
int HostListNames(const char* directory, void (*each)(const char* name, void* context),
                  void* context);
// Removes a file. Returns HOST_FILE_OK or HOST_FILE_FAILED.
int HostRemoveFile(const char* path);
// True when path names a directory, creating it first when nothing of that name exists.
bool HostMakeDirectory(const char* path);
