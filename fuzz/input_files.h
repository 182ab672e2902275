// The files a fuzz target hands to the program's readers, served from memory through the host
// layer's input source: no working files at all, so jobs running side by side share nothing
// and nothing is left behind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/files.h"

namespace fuzz_files {

struct File {
    const char* name;
    const uint8_t* data;
    size_t size;
};

constexpr int MAX_FILES = 4;
inline File files[MAX_FILES];

inline bool Serve(const char* path, const uint8_t** data, size_t* size) {
    for (const File& f : files)
        if (f.name && std::strcmp(f.name, path) == 0) {
            *data = f.data;
            *size = f.size;
            return true;
        }
    return false;
}

// Serves the bytes under the name (replacing what it served under that name before) from now on.
inline void Set(const char* name, const void* data, size_t size) {
    HostSetInputSource(Serve);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (File& f : files)
        if (f.name && std::strcmp(f.name, name) == 0) {
            f = {name, bytes, size};
            return;
        }
    for (File& f : files)
        if (!f.name) {
            f = {name, bytes, size};
            return;
        }
}

} // namespace fuzz_files
