// The link start-up and its error report.
#include "app/link_startup.h"

#include "dsp/fft.h"
#include "link/dialogue.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/files.h"
#include "platform/serial_device.h"
#include "screen/analyser_display.h"
#include "state/settings.h"

#include <cstdlib>
#include <cstring>

namespace {

LinkAllocator link_alloc = malloc;

constexpr size_t SAMPLE_BUFFER_BYTES = RECORD_BYTES;
constexpr size_t TRACE_Y_BYTES = SPECTRUM_BINS * sizeof(int16_t);

void ReleaseRecordBuffers(Spectrum* spectrum) {
    free(AttachTraceRows(nullptr));
    free(spectrum->sample_buffer);
    spectrum->sample_buffer = nullptr;
}

} // namespace

// The answer as printable text: a line end as \n or \r, any other byte outside printable
// ASCII as \xNN, so that what the instrument sent cannot drive the terminal.
void FormatAnswer(const char* answer, size_t len, char* out, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < len && k + 5 < n; i++) {
        unsigned char c = static_cast<unsigned char>(answer[i]);
        if (c == '\n' || c == '\r') {
            out[k++] = '\\';
            out[k++] = c == '\n' ? 'n' : 'r';
        } else if (c < 0x20 || c > 0x7E || c == '\\' || c == '"') {
            k += static_cast<size_t>(snprintf(out + k, n - k, "\\x%02X", c));
        } else {
            out[k++] = static_cast<char>(c);
        }
    }
    out[k] = 0;
}

void SetLinkAllocator(LinkAllocator allocator) {
    link_alloc = allocator ? allocator : malloc;
}

void ReleaseLinkBuffers(Spectrum* spectrum) {
    SpectrumFree(spectrum);
    ReleaseRecordBuffers(spectrum);
}

uint16_t OpenLink(Spectrum* spectrum, char* driver_name) {
    driver_name[0] = 0;
    SerialSetRingSizes(LINK_TX_SIZE, LINK_RX_SIZE);
    // 19200 baud (divisor 6), 8 data bits, no parity, 1 stop bit.
    uint16_t errors = SerialOpen(settings.com_port_base, 6, 8, 0, 1);
    if (errors == 0) errors = static_cast<uint16_t>(IdentifyScope(driver_name));
    const bool set_up = errors == 0;
    if (set_up) {
        spectrum->sample_buffer = static_cast<uint8_t*>(link_alloc(SAMPLE_BUFFER_BYTES));
        if (spectrum->sample_buffer)
            AttachTraceRows(static_cast<int16_t*>(link_alloc(TRACE_Y_BYTES)));
        if (!spectrum->sample_buffer || !TraceRows()) {
            errors |= STARTUP_NO_MEMORY;
            ReleaseRecordBuffers(spectrum);
        }
        // The instrument is set up even when the buffers are missing.
        SendEntrySetup();
    }
    if (errors == 0 && SpectrumInit(spectrum) != 0) errors |= STARTUP_NO_MEMORY;
    if (errors != 0) {
        // An instrument that took the set-up is given back its reset, as at a normal end: left
        // with headers off it would answer the next start's identification without them.
        if (set_up) SendResetOnExit();
        ReleaseLinkBuffers(spectrum);
        SerialClose();
    }
    return errors;
}

void WriteStartupReport(FILE* out, uint16_t errors, const char* driver_name) {
    unsigned port = settings.com_port_base;
    fputs("ERROR(s):\n ", out);
    if (errors & STARTUP_NO_MEMORY) fputs("Insufficient memory", out);
    if (errors & STARTUP_NO_UART) fprintf(out, "Can't find UART at address %04X\n", port);
    if (errors & STARTUP_NO_SCOPE)
        fprintf(out,
                "Can't find TekScope on com address %04X.\n Check it's serial setup, it must be:\n"
                "\tBaud Rate....... 19200\n\tFlagging........ Hard Flagging On\n"
                "\tEOL............. LF\n\tParity.......... None\n\tStop Bits....... 1\n"
                "\tDelay........... 0\n",
                port);
    if (errors & STARTUP_NO_LIST) fprintf(out, "Can't find file %s\n", "DRIVERS.LST");
    if (errors & STARTUP_NO_DRIVER) fprintf(out, "Can't find file %s\n", driver_name);
    if (errors & STARTUP_BAD_LIST) fprintf(out, "Error in file %s\n", "DRIVERS.LST");
    // No model line matched: the list lacks the instrument's line, and it is named rather than
    // an empty driver-file name.
    if (errors & STARTUP_BAD_DRIVER)
        fprintf(out, "Error in file %s\n", driver_name[0] ? driver_name : "DRIVERS.LST");
    fputs("\a\a\a", out);
    // On this host a port that cannot be opened has a reason worth telling: the device path and
    // what the system said (no such device, permission denied, in use by another program).
    if (errors & STARTUP_NO_UART) {
        const char* reason = SerialErrorText();
        if (reason && reason[0]) fprintf(out, "%s\n", reason);
    }
    // A description file that is there but could be none: not missing, too large.
    if ((errors & (STARTUP_NO_LIST | STARTUP_NO_DRIVER)) && DescriptionFileTooLarge())
        fprintf(out, "%s is too large for a description file (more than %zu bytes).\n",
                (errors & STARTUP_NO_LIST) ? "DRIVERS.LST" : driver_name, HOST_INPUT_LIMIT);
    // A silent instrument: the device that was asked, and where its settings are made.
    int com = ComPortNumber(settings.com_port_base);
    if ((errors & STARTUP_NO_SCOPE) && com != 0)
        fprintf(out,
                "No answer on %s (COM%d).\nConnect the instrument there with a null-modem cable "
                "that carries RTS and CTS and set\nits RS-232 port as above, or name the device it "
                "is on in %s,\nor start once with --port DEVICE (orvante --scan finds it).\n",
                SerialDevicePathFor(com), com, ComPortVariable(com));
    // An answer that names no model: what it was, so that a Driver_Line can be written for it.
    if ((errors & STARTUP_BAD_DRIVER) && !driver_name[0] && scope_id_answer_length > 0) {
        char shown[4 * sizeof scope_id_answer + 1];
        FormatAnswer(scope_id_answer, static_cast<size_t>(scope_id_answer_length), shown,
                     sizeof shown);
        fprintf(out,
                "The instrument answered \"%s\":\nno Driver_Line of DRIVERS.LST matches the "
                "beginning of it.\n",
                shown);
    }
    fflush(out);
}
