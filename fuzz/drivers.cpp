// Random DRIVERS.LST and driver-file contents through the three loading operations.
// Input: two bytes giving the length of DRIVERS.LST (little end first), its bytes, two bytes
// giving the length of the driver file, its bytes, then the identification answer (at most
// 100 bytes are used).
#include "link/drivers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input_files.h"

namespace {

size_t TakeLength(const uint8_t*& p, size_t& left) {
    if (left < 2) {
        p += left;
        left = 0;
        return 0;
    }
    size_t n = p[0] | (size_t(p[1]) << 8);
    p += 2;
    left -= 2;
    return n < left ? n : left;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The console lines would drown the fuzzer's own output.
    if (!freopen("/dev/null", "w", stdout)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    size_t left = size;
    size_t list_len = TakeLength(p, left);
    fuzz_files::Set("DRIVERS.LST", p, list_len);
    p += list_len;
    left -= list_len;
    size_t driver_len = TakeLength(p, left);
    fuzz_files::Set("F.DRV", p, driver_len);
    p += driver_len;
    left -= driver_len;
    char answer[101] = {};
    memcpy(answer, p, left < 100 ? left : 100);

    scope_driver = {};
    int status = ReadDriverList();
    char file[13];
    bool found = FindDriverLine(answer, file);
    if (found && strnlen(file, sizeof file) == sizeof file) abort();
    if (status == 0 && strnlen(scope_id_req, sizeof scope_id_req) == sizeof scope_id_req) abort();
    // Only the file served here is read, whatever name the list gives.
    status = LoadDriverFile("F.DRV");
    if (status == 0) {
        const ScopeDriver& d = scope_driver;
        if (d.span_count < 2 || d.span_count > 20) abort();
        if (CheckTriggerFormat(d.trigger_setup)) abort();
        char text[128];
        for (int i = 0; i < d.span_count; i++) {
            if (CheckFrequencyFormat(d.spans[i].freq_format)) abort();
            snprintf(text, sizeof text, d.spans[i].freq_format, double(d.spans[i].full_scale));
        }
        snprintf(text, sizeof text, d.trigger_setup, -200.0, "NOISEREJ");
    }
    CloseDriverList();
    return 0;
}
