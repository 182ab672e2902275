// The scan for the instrument over every serial device present.
#include "app/port_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/link_startup.h"
#include "app/port_file.h"
#include "link/dialogue.h"
#include "link/serial.h"
#include "platform/files.h"
#include "platform/serial_device.h"
#include "state/instrument.h"
#include "state/settings.h"

namespace {

// Both are copies, since scope_driver.model is one global that the next device's identification
// can replace.
struct Found {
    std::string path;
    std::string model;
};

struct ScanState {
    int com;
    std::vector<Found> found;
};

// One device: opened as the COM port's, identified as at the start, closed again.
void Ask(const char* path, const char* real, void* context) {
    ScanState& scan = *static_cast<ScanState*>(context);
    // The open below names only a COM port, so the route must point it at this device first.
    HostRouteComPort(scan.com, path);
    std::printf("%s%s%s\n    ", path, std::strcmp(path, real) != 0 ? " -> " : "",
                std::strcmp(path, real) != 0 ? real : "");
    // The device's name has to be on screen before the wait for an answer.
    std::fflush(stdout);
    serial_port.tx_size = LINK_TX_SIZE;
    serial_port.rx_size = LINK_RX_SIZE;
    if (SerialOpen(settings.com_port_base, 6, 8, 0, 1) != 0) {
        const char* reason = SerialErrorText();
        // Only the part after the first colon and space is shown: "COM1: busy" prints as busy, and
        // a text without that mark as no reason given.
        const char* colon = reason ? std::strstr(reason, ": ") : nullptr;
        std::printf("not opened (%s)\n", colon ? colon + 2 : "no reason given");
        return;
    }
    char driver_name[13];
    // A status that is neither success nor silence is told apart by scope_id_answer: text there
    // means an instrument spoke but matched no driver, an empty one that a file could not be read.
    const int status = IdentifyScope(driver_name);
    if (status == 0) {
        std::printf("answered: %s (%s)\n", scope_driver.model, driver_name);
        scan.found.push_back(Found{path, scope_driver.model});
    } else if (status == IDENTIFY_NO_ANSWER) {
        std::printf("no answer\n");
    } else if (scope_id_answer[0]) {
        char shown[4 * sizeof scope_id_answer + 1];
        FormatAnswer(scope_id_answer, static_cast<size_t>(scope_id_answer_length), shown,
                     sizeof shown);
        std::printf("answered \"%s\", a model DRIVERS.LST does not know\n", shown);
    } else {
        std::printf("DRIVERS.LST or the driver file could not be read\n");
    }
    SerialClose();
}

} // namespace

int RunPortScan(const ProgramOptions& options) {
    (void)options;
    ScanState scan;
    scan.com = ComPortNumber(settings.com_port_base);
    if (scan.com == 0) scan.com = 1;
    // Ask opens through this base and RememberPortDevice takes its port from it, so zero becomes
    // COM1's before the scan.
    if (settings.com_port_base == 0) settings.com_port_base = ComPortBase(scan.com);
    std::printf("Looking for the instrument on every serial device (about a second each):\n");
    if (SerialListDevices(Ask, &scan) == 0) std::printf("  no serial device is present\n");
    if (scan.found.empty()) {
        std::printf("No instrument answered. Check the cable and the instrument's RS-232 "
                    "settings (see the README).\n");
        return 1;
    }
    std::printf("\n");
    for (size_t i = 0; i < scan.found.size(); i++)
        std::printf("%zu) %s on %s\n", i + 1, scan.found[i].model.c_str(),
                    scan.found[i].path.c_str());
    std::printf("Remember which one for COM%d? Its number, or Enter for none: ", scan.com);
    std::fflush(stdout);
    char line[32];
    // End of input leaves the cursor on the prompt line, hence the leading newline; an instrument
    // did answer, so the result is still 0.
    if (!std::fgets(line, sizeof line, stdin)) {
        std::printf("\nNothing remembered.\n");
        return 0;
    }
    char* end = nullptr;
    const long pick = std::strtol(line, &end, 10);
    // Enter alone has no digits and leaves end at line; the range test keeps the index below
    // valid, so with two found only 1 and 2 pass.
    if (end == line || pick < 1 || pick > static_cast<long>(scan.found.size())) {
        std::printf("Nothing remembered.\n");
        return 0;
    }
    RememberPortDevice(scan.found[size_t(pick) - 1].path.c_str());
    return 0;
}
