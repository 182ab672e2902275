// Whatever the instrument sends reaches the dialogue through the receive ring: random byte
// streams, handed over a slice at a time while the program waits, go to IdentifyScope and to
// the acquisition steps of the main loop. Time runs on the manual tick source (one tick per
// Idle), so every wait ends by the time-outs; a run that outlives them is a hang.
//
// Input: byte 0 chooses the path (bit 0: identification first), the pacing (bit 1: the stream
// is cut into packets, each sent only after the program has sent something, as answers are;
// a packet is a two-byte little-endian length, modulo 2048, and that many bytes) and the
// slice handed over per Idle (the other bits); the remaining bytes are the instrument's stream.
#include "link/dialogue.h"
#include "dsp/fft.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/idle.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "state/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input_files.h"

namespace {

// The spectrum the inputs are driven into.
Spectrum spectrum;

const char* const DRIVER_LIST = "Scope_Id_Req = {ID?\\n}\n"
                                "EOM = {\\n}\n"
                                "Driver_Line = {TEST1} {ACME,SCOPE 1} {TEST1.DRV}\n"
                                "Driver_Line = {NOFILE} {ACME,NOFILE} {NOFILE.DRV}\n";
const char* const DRIVER_FILE = "Reset_On_Exit = {RESET\\n}\n"
                                "Entry_Setup = {DATA:SOURCE CH1\\n}\n"
                                "Horiz_Scale = {HOR:SCA }\n"
                                "Vert_Scale = {CH1:SCA }\n"
                                "Trigger_Setup = {TRIG:LEV %.3f;COUP %s}\n"
                                "Data_Req = {CURVE?\\n}\n"
                                "x_set_MAX = {2}\n"
                                "menu_x[1] = {500 Hz ,%5.1f,50E-3}\n"
                                "menu_x[2] = {1.0 KHz,%5.3f,25E-3}\n";

struct Feed {
    const uint8_t* bytes;
    size_t left;
    size_t slice;
    bool packets;
    size_t packet_left; // bytes of the current packet still to send
} feed;

void Instrument(void*) {
    uint8_t sent[256];
    bool asked = false;
    while (SerialLoopbackPull(sent, sizeof sent) > 0)
        asked = true;
    size_t n = feed.left;
    if (feed.packets) {
        if (feed.packet_left == 0 && asked && feed.left >= 2) {
            feed.packet_left = (feed.bytes[0] | feed.bytes[1] << 8) & 2047;
            feed.bytes += 2;
            feed.left -= 2;
        }
        if (feed.packet_left > feed.left) feed.packet_left = feed.left;
        n = feed.packet_left;
    }
    if (n > feed.slice) n = feed.slice;
    if (n) SerialLoopbackPush(feed.bytes, static_cast<int>(n));
    feed.bytes += n;
    feed.left -= n;
    if (feed.packets) feed.packet_left -= n;
}

void SetUpOnce() {
    fuzz_files::Set("DRIVERS.LST", DRIVER_LIST, std::strlen(DRIVER_LIST));
    fuzz_files::Set("TEST1.DRV", DRIVER_FILE, std::strlen(DRIVER_FILE));
    // The identification prints its progress lines; keep the fuzzer's output readable.
    if (!freopen("/dev/null", "w", stdout)) abort();
    SetDefaultSettings(COM1_BASE);
    TickSetManual(true, true);
    SerialDeviceSetLoopback(true);
    SetIdleHook(Instrument, nullptr);
    serial_port.tx_size = 256;
    serial_port.rx_size = 20000;
    spectrum.sample_buffer = static_cast<uint8_t*>(malloc(RECORD_BYTES));
    if (!spectrum.sample_buffer || SpectrumInit(&spectrum) != 0) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        SetUpOnce();
        ready = true;
    }
    if (size == 0) return 0;
    bool identify = data[0] & 1;
    feed = {data + 1, size - 1, static_cast<size_t>(1 + (data[0] >> 2) * 8), (data[0] & 2) != 0, 0};

    // Fresh rings and counters for every stream.
    if (SerialOpen(COM1_BASE, 6, 8, 0, 1) != 0) abort();
    request_outstanding = 0;

    bool run = true;
    if (identify) {
        char name[13];
        memset(name, 'Z', sizeof name);
        int status = IdentifyScope(name);
        if (memchr(name, 0, sizeof name) == nullptr) abort();
        switch (status) {
        case 0:
            break;
        case IDENTIFY_NO_ANSWER:
        case IDENTIFY_BAD_DRIVER:
        case IDENTIFY_NO_DRIVER:
            run = false;
            break;
        default:
            abort(); // the list is there and complete
        }
    }
    if (run) {
        // The acquisition steps of the main loop, until the link is declared lost. With the
        // stream used up that must come within the request's time-out and one flush.
        RequestRecord();
        // Every pass hands over a slice, so the stream lasts at most one pass a byte.
        size_t passes = 0, limit = size + 4 * REPLY_TIMEOUT_TICKS;
        while (!CommunicationLost()) {
            if (ReceiveBlock(spectrum.sample_buffer) == 0)
                LoadSamples(&spectrum, spectrum.sample_buffer);
            if (!request_outstanding) RequestRecord();
            Idle();
            if (++passes > limit) abort(); // a hang past the time-outs
        }
    }
    SerialClose();
    return 0;
}
