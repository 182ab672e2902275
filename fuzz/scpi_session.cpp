// libFuzzer target: bytes a client sends, through a server session against a program that
// accepts everything, in pieces of the sizes the input's first byte chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "remote/session.h"

namespace {

// Not reset between inputs, so a stored value outlives its input; the mask of 63 keeps even a
// negative index inside the array.
int values[64];
uint32_t records;

// Entries bind to the members of RemoteActions by position, so their order must follow its
// declaration.
const RemoteActions actions = {
    [] { return std::string("ORVANTE,TDS 210,0,1"); },
    [] {},
    [] { return records++; },
    [] { return true; },
    [](bool) {},
    [] {},
    [] { return false; },
    [] { return std::string("{}"); },
    [](int, float* db) {
        for (int i = 0; i < REMOTE_TRACE_POINTS; i++)
            db[i] = float(i);
        return 0;
    },
    [](float* hz) {
        for (int i = 0; i < REMOTE_TRACE_POINTS; i++)
            hz[i] = float(i);
    },
    [](int, double* hz, double* db) {
        *hz = *db = 1.0;
        return 0;
    },
    [](int) { return 0; },
    [](int, std::string* name) {
        *name = "DOC/FFT_0000.CSV";
        return 0;
    },
    [](int which) { return values[which & 63]; },
    [](int which, int value) {
        values[which & 63] = value;
        return 0;
    },
    [] { return 3; },
    [](int i) { return 500.0 * (i + 1); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // From 1 to 64 bytes, never 0, which would stall the loop below: a first byte of 200 gives 1 +
    // 8 = 9.
    const size_t piece = 1 + data[0] % 64;
    RemoteSession s;
    RemoteSessionReset(&s, 1);
    std::string out;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        // A piece that comes up while the session wants no input is skipped, since the loop
        // advances regardless.
        if (RemoteWantsInput(&s)) RemoteFeed(&s, reinterpret_cast<const char*>(data) + at, n);
        RemoteRun(&s, &actions, &out);
        // Replies pile up unread, so emptying them past 1 MiB bounds the memory.
        if (out.size() > (1u << 20)) out.clear();
    }
    RemoteEndInput(&s);
    RemoteRun(&s, &actions, &out);
    return 0;
}
