// LoadSettings on any ORVANTE.CFG: the warning or a record whose every field is in range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settings_file.h"
#include "doc/document.h"
#include "input_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* quiet = std::freopen("/dev/null", "w", stdout); // the warning's text
    (void)quiet;
    fuzz_files::Set("ORVANTE.CFG", data, size);
    LoadSettings();
    const Settings& s = settings;
    bool port = s.com_port_base == COM1_BASE || s.com_port_base == COM2_BASE ||
                s.com_port_base == COM3_BASE || s.com_port_base == COM4_BASE;
    if (!port || s.ref_level_index > 12 || s.db_per_div < 1 || s.db_per_div > 10 ||
        s.floor_level > 100 || s.document_type >= DOCUMENT_TYPE_COUNT || s.trigger_level < -100 ||
        s.trigger_level > 100 || s.trigger_coupling > 3 || s.average_type > 3 ||
        s.average_count < 2 || s.average_count > 256 || s.auto_average > 1 || s.thd_enabled > 1 ||
        s.cursor_on_peaks > 1 || s.peaks_enabled > 1 || s.peaks_by_frequency > 1 ||
        s.window_type > 7)
        std::abort();
    // What was loaded is written as the file would be and read back unchanged.
    Settings loaded = s;
    uint8_t image[SETTINGS_FILE_SIZE];
    EncodeSettings(loaded, image);
    fuzz_files::Set("ORVANTE.CFG", image, sizeof image);
    LoadSettings();
    if (std::memcmp(&loaded, &settings, sizeof loaded) != 0) std::abort();
    return 0;
}
