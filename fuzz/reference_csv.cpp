// Reference CSV documents of any content: the reader answers with one of its codes, and a trace
// it takes is one a spectrum could have been.
// Input: byte 0 selects the span the lines must fit, the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "doc/reference_csv.h"
#include "input_files.h"

namespace {

constexpr char file_name[] = "DOC/FUZZ.CSV";
const double kLineHz[] = {5000.0 / 512, 500e3 / 512, 100.0 / 512, 0.0, -1.0, 1e300};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const double line_hz = kLineHz[data[0] % (sizeof kLineHz / sizeof kLineHz[0])];
    fuzz_files::Set(file_name, data + 1, size - 1);
    ReferenceCsv out;
    const int16_t result = ReadReferenceCsv(file_name, line_hz, &out);
    if (result < REFERENCE_CSV_OK || result > REFERENCE_CSV_OTHER_SPAN) std::abort();
    if (result == REFERENCE_CSV_OK && !(out.volts_pp > 0.0f && std::isfinite(out.volts_pp)))
        std::abort();
    return 0;
}
