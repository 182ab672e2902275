// A file that holds a secret (the broker's user name and password): read only when no one but
// its owner can read it.
#pragma once

#include <string>

enum PrivateFileStatus : int {
    PRIVATE_FILE_OK = 0,
    PRIVATE_FILE_MISSING,     // it cannot be opened or read (errno in *error)
    PRIVATE_FILE_NOT_REGULAR, // a directory, FIFO, device or socket
    PRIVATE_FILE_NOT_OWNED,   // someone else owns it
    PRIVATE_FILE_LOOSE,       // its group or others may read or write it (the mode in *mode)
    PRIVATE_FILE_TOO_LARGE,   // longer than any credentials are
};

// Reads the whole file into *text. The checks are made on the opened file itself, so a file
// swapped between the check and the read is not taken. *mode receives the permission bits and
// *error the errno of a failed open or read (each may be nullptr).
int HostReadPrivateFile(const char* path, std::string* text, unsigned* mode, int* error);
