// The link check: the start-up's own steps, each reported as it goes.
#include "app/link_check.h"

#include "app/link_startup.h"
#include "link/dialogue.h"
#include "link/serial.h"
#include "platform/com_ports.h"
#include "platform/idle.h"
#include "platform/serial_device.h"
#include "screen/scope_settings.h"
#include "state/settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Line ends by name, as the instrument's RS-232 menu calls them.
const char* EolName(const char* end) {
    // Whole strings are compared, so "\r" can't match "\r\n". Whatever matches none of the three
    // is reported as LF.
    if (!strcmp(end, "\r\n")) return "CRLF";
    if (!strcmp(end, "\n\r")) return "LFCR";
    return !strcmp(end, "\r") ? "CR" : "LF";
}

// Requests one record and waits for it; true when a sound block came, with its time in ms.
bool TakeOneBlock(uint8_t* record, long* ms) {
    auto start = std::chrono::steady_clock::now();
    RequestRecord();
    int taken;
    // ReceiveBlock is asked before the timeout is looked at, so a block that is ready is still
    // taken when the time has just run out. Nothing here counts reply_timeout down; the loop only
    // watches for it to reach zero.
    while ((taken = ReceiveBlock(record)) != 0 && serial_port.reply_timeout.load() != 0)
        Idle();
    *ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
    return taken == 0;
}

// The vertical command of the saved reference row, and what the instrument took.
void ReportVertical() {
    if (!scope_driver.vert_query[0]) {
        std::printf("Probe and scale: not asked (the driver file has no Vert_Query)\n");
        return;
    }
    if (!SendVerticalAndReadBack()) {
        // The query carries its own line end, so strcspn cuts the printed part before it.
        std::printf("Probe and scale: no answer to %.*s\n",
                    static_cast<int>(std::strcspn(scope_driver.vert_query, "\r\n")),
                    scope_driver.vert_query);
        return;
    }
    const VerticalTaken& v = VerticalInForce();
    char taken[40], asked[40];
    FormatVoltsPerDivision(v.scale, taken, sizeof taken);
    FormatVoltsPerDivision(v.asked, asked, sizeof asked);
    std::printf("Probe: %dX\nScale: %s V/div taken for the %s V/div asked%s\n", v.probe, taken,
                asked, VerticalDiffers() ? " (levels are corrected to the scale taken)" : "");
    // Bandwidth has three states: negative when the instrument gave none, 0 for off, anything else
    // for on.
    std::printf("Bandwidth limit: %s\n", v.bandwidth < 0 ? "not said" : v.bandwidth ? "on" : "off");
}

} // namespace

int RunLinkCheck() {
    const int com = ComPortNumber(settings.com_port_base);
    std::printf("Port: COM%d (%s), 19200 baud, 8 data bits, no parity, 1 stop bit, RTS/CTS\n", com,
                SerialDevicePathFor(com));
    char driver_name[13] = "";
    SerialSetRingSizes(LINK_TX_SIZE, LINK_RX_SIZE);
    // The 6 is the baud-rate divisor: 115200 / 6 = 19200.
    uint16_t errors = SerialOpen(settings.com_port_base, 6, 8, 0, 1);
    if (errors == 0) errors = static_cast<uint16_t>(IdentifyScope(driver_name));
    if (errors != 0) {
        SerialClose();
        WriteStartupReport(stdout, errors, driver_name);
        std::printf("\nCheck failed.\n");
        return LINK_CHECK_FAILED;
    }
    // FormatAnswer can turn one byte into four characters (\xNN), hence four times the answer's
    // size and one for the terminator.
    char shown[4 * sizeof scope_id_answer + 1];
    FormatAnswer(scope_id_answer, static_cast<size_t>(scope_id_answer_length), shown, sizeof shown);
    std::printf("Identification: \"%s\"\nModel: %s (driver file %s)\nInstrument's EOL: %s\n", shown,
                scope_driver.model, driver_name, EolName(reply_end));
    bool sound = false;
    uint8_t* record = static_cast<uint8_t*>(std::malloc(RECORD_BYTES));
    if (record) {
        // The set-up goes out before anything is asked or recorded, and SendResetOnExit below is
        // its counterpart: both are skipped when there is no buffer.
        SendEntrySetup();
        ReportVertical();
        long ms = 0;
        sound = TakeOneBlock(record, &ms);
        // The line time counts ten bits a byte (start, eight data, stop), for the request as well
        // as the block. For 1920 bytes in total that is 1920 * 10000 / 19200 = 1000 ms. A measured
        // time far above it was spent waiting, not transmitting.
        if (sound)
            std::printf("Block: %s, %d points, ended %s: %d bytes %ld ms after the request "
                        "(the line takes %d ms for both)\n",
                        BLOCK_HEADER, RECORD_BYTES, EolName(reply_end), BlockBytes(), ms,
                        static_cast<int>((BlockBytes() + std::strlen(scope_driver.data_req)) *
                                         10000 / 19200));
        else
            std::printf("Block: none: %s\n", LinkFault()[0] ? LinkFault() : "no answer");
        SendResetOnExit();
    } else {
        std::printf("Block: no memory for one\n");
    }
    SerialClose();
    std::free(record);
    std::printf("\nCheck %s.\n", sound ? "passed" : "failed");
    // Only a sound block decides the result; a missing answer to the vertical query is printed but
    // doesn't fail the check.
    return sound ? LINK_CHECK_PASSED : LINK_CHECK_FAILED;
}
