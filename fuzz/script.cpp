// HostLoadScript on any file contents: the script loaded, or refused with a message naming the
// line, never a read or write past a buffer. Only the reading is fuzzed; stepping a script would
// write the screenshots and reports it names wherever they point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "input_files.h"
#include "platform/script_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The refusals' messages go nowhere while the reader runs; a crash still leaves its input
    // in a crash file, to be run again with the messages.
    static const int stderr_fd = dup(2);
    static const int null_fd = open("/dev/null", O_WRONLY);
    static const char path[] = "FUZZ.TXT";
    fuzz_files::Set(path, data, size);
    dup2(null_fd, 2);
    int status = HostLoadScript(path);
    dup2(stderr_fd, 2);
    if ((status == 0) != HostScriptLoaded()) std::abort();
    HostUnloadScript();
    if (HostScriptLoaded() || !HostScriptFinished()) std::abort();
    return 0;
}
