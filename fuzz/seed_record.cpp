// The working directory's seeding record of any content: every entry read has a name of at most
// 255 characters on one line, and the record formatted as the program writes it reads back the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/work_dir.h"
#include "input_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_files::Set(SEED_RECORD, data, size);
    const SeedMap read = ReadSeedRecord(SEED_RECORD);
    for (const auto& [name, crc] : read)
        if (name.empty() || name.size() > 255 || name.find('\n') != std::string::npos) std::abort();
    const std::string text = FormatSeedRecord(read);
    fuzz_files::Set(SEED_RECORD, text.data(), text.size());
    if (ReadSeedRecord(SEED_RECORD) != read) std::abort();
    return 0;
}
