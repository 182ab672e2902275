// The dialogue with the instrument. Everything runs in the program's one thread; the serial
// driver's receive step and tick step are the only other writers of what is read here.
#include "link/dialogue.h"

#include "app/settings.h"
#include "dsp/fft.h"
#include "dsp/reference.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/idle.h"
#include "ui/box_buffer.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
// By design the dialogue draws on the toolkit: the resynchronisation shows a progress box.
#include "ui/progress_box.h"

#include <cstdio>
#include <cstring>

uint8_t request_outstanding = 0;
uint8_t* sample_buffer = nullptr;

const char* const coupling_keywords[COUPLING_COUNT] = {"DC", "HFREJ", "LFREJ", "NOISEREJ"};

namespace {

// The resynchronisation's progress box: centred below the message boxes, and its area.
constexpr int16_t SYNC_X = BOX_CENTRE_X;
constexpr int16_t SYNC_Y = 340;
constexpr int SYNC_LEFT = SYNC_X - PROGRESS_HALF_WIDTH;
constexpr int SYNC_TOP = SYNC_Y - PROGRESS_HALF_HEIGHT;
constexpr int SYNC_RIGHT = SYNC_X + PROGRESS_HALF_WIDTH;
constexpr int SYNC_BOTTOM = SYNC_Y + PROGRESS_HALF_HEIGHT;
constexpr int SYNC_RECORDS = 5;

const char* const SYNC_TITLE = "Waiting for TekScope serial buffer synchronism...";

// The reference row and the coupling keyword of the settings. A settings file with a matching
// check value is trusted, so an index beyond its table reads the table's last entry.
const RefLevel& SelectedRefLevel() {
    const uint8_t i = settings.ref_level_index;
    return ref_level_table[i < REF_LEVEL_COUNT ? i : REF_LEVEL_COUNT - 1];
}

const char* SelectedCoupling() {
    const uint8_t i = settings.trigger_coupling;
    return coupling_keywords[i < COUPLING_COUNT ? i : COUPLING_COUNT - 1];
}

void SendText(const char* text) {
    SerialSend(text, static_cast<uint16_t>(strlen(text)));
}

// Reads and drops bytes until the line has been quiet for 10 ticks. A device that never falls
// quiet is given the time of one request, so a babbling line cannot hold the program for ever.
void FlushStream() {
    uint8_t scratch[80];
    serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
    while (SerialReceive(scratch, sizeof scratch) != 0 && serial_port.reply_timeout.load() != 0) {
    }
}

void SendHorizontal() {
    SendText(scope_driver.horiz_scale);
    SendText(scope_driver.spans[settings.span_index].horiz_arg);
    SendText(scope_driver.eom);
}

void SendTrigger() {
    char text[TRIGGER_TEXT_SIZE];
    FormatTriggerCommand(text);
    SendText(text);
    SendText(scope_driver.eom);
}

void SendVertical() {
    SendText(scope_driver.vert_scale);
    SendText(SelectedRefLevel().vert_scale);
    SendText(scope_driver.eom);
    // The trigger level is in volts, so it follows the vertical range.
    SendTrigger();
}

// Waits for the block of the outstanding request. False when its time ran out or the stream
// was found out of step.
bool AwaitBlock() {
    while (ReceiveBlock() != 0) {
        if (serial_port.reply_timeout.load() == 0) return false;
        Idle();
    }
    return true;
}

// Five records in a row, each requested after the previous one was taken, clear whatever the
// instrument still had queued from before a settings change; the fifth is the first one with
// the new settings.
void Resynchronise() {
    unsigned size = imagesize(SYNC_LEFT, SYNC_TOP, SYNC_RIGHT, SYNC_BOTTOM);
    void* under = BoxBufferTake(size);
    // Without a buffer for the screen under it the box could not be taken away again, so the
    // resynchronisation then runs without it.
    if (under) {
        getimage(SYNC_LEFT, SYNC_TOP, SYNC_RIGHT, SYNC_BOTTOM, under);
        progress_x = SYNC_X;
        progress_y = SYNC_Y;
        progress_max = 4;
        progress_title = SYNC_TITLE;
        ProgressBox(PROGRESS_OPEN, 0);
    }
    bool synchronised = true;
    for (int attempt = 0; attempt < SYNC_RECORDS; attempt++) {
        RequestRecord();
        if (under) ProgressBox(PROGRESS_STEP, static_cast<int16_t>(attempt));
        if (!AwaitBlock()) {
            synchronised = false;
            break;
        }
    }
    if (under) {
        MouseCall(MOUSE_HIDE);
        putimage(SYNC_LEFT, SYNC_TOP, under, COPY_PUT);
        MouseCall(MOUSE_SHOW);
        BoxBufferFree(under);
    }
    // A failure leaves the request outstanding with its time run out: the main loop's check
    // then ends the run unless a whole block has come in meanwhile.
    if (!synchronised) return;
    ConvertSamples();
    ProcessRecord(1, settings.average_type, settings.auto_average);
    RequestRecord();
}

} // namespace

char scope_id_answer[101];

int IdentifyScope(char* file_name) {
    file_name[0] = 0;
    scope_id_answer[0] = 0;
    int status = ReadDriverList();
    if (status != 0) return status;

    // Two end-of-message strings end whatever half command the instrument may hold; its answer
    // to them, if any, is dropped.
    SendText(scope_driver.eom);
    SendText(scope_driver.eom);
    char scratch[80];
    SerialReceive(scratch, sizeof scratch);

    SendText(scope_id_req);
    char answer[101];
    memset(answer, 0, sizeof answer);
    if (SerialReceive(answer, 100) == 0) {
        CloseDriverList();
        return IDENTIFY_NO_ANSWER;
    }
    memcpy(scope_id_answer, answer, sizeof scope_id_answer);
    if (!FindDriverLine(answer, file_name)) {
        CloseDriverList();
        return IDENTIFY_BAD_DRIVER;
    }
    status = LoadDriverFile(file_name);
    CloseDriverList();
    return status;
}

void SendEntrySetup() {
    SendText(scope_driver.entry_setup);
    SerialDelay(1500);
}

void RequestRecord() {
    request_outstanding = 1;
    SendText(scope_driver.data_req);
    serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
}

int ReceiveBlock() {
    if (serial_port.rx_count.load() < BLOCK_BYTES) return 1;
    SerialReceive(sample_buffer, BLOCK_HEADER_BYTES);
    if (sample_buffer[0] == '#') {
        SerialReceive(sample_buffer, RECORD_BYTES);
        uint8_t end_of_line;
        SerialReceive(&end_of_line, 1);
        request_outstanding = 0;
        return 0;
    }
    // Out of step: drop what comes until the line is quiet and count the request as run out.
    FlushStream();
    request_outstanding = 1;
    serial_port.reply_timeout.store(0);
    return 1;
}

void ConvertSamples() {
    for (int k = 0; k < RECORD_BYTES; k++)
        fft_work[k] = static_cast<float>(static_cast<int8_t>(sample_buffer[k]));
}

float TriggerVolts() {
    double v = static_cast<double>(SelectedRefLevel().volts_pp) * settings.trigger_level / 200.0;
    return static_cast<float>(v);
}

void FormatTriggerCommand(char* text) {
    // trigger_setup was checked at load to hold one floating conversion and then one string
    // conversion; snprintf keeps an over-long result inside the buffer.
    snprintf(text, TRIGGER_TEXT_SIZE, scope_driver.trigger_setup,
             static_cast<double>(TriggerVolts()), SelectedCoupling());
}

void SendScopeSettings(int item) {
    // The block of a request still outstanding is taken (and dropped) first, so that the
    // commands do not cross it on the line.
    if (request_outstanding && !AwaitBlock()) return;

    int first = item == SCOPE_ALL ? SCOPE_HORIZONTAL : item;
    int last = item == SCOPE_ALL ? SCOPE_TRIGGER : item;
    for (int i = first; i <= last; i++) {
        switch (i) {
        case SCOPE_HORIZONTAL:
            SendHorizontal();
            break;
        case SCOPE_VERTICAL:
            SendVertical();
            break;
        case SCOPE_TRIGGER:
            SendTrigger();
            break;
        default:
            break;
        }
    }
    while (serial_port.tx_busy.load() != 0)
        Idle();
    Resynchronise();
}

bool CommunicationLost() {
    return serial_port.reply_timeout.load() == 0 && request_outstanding &&
           serial_port.rx_count.load() < BLOCK_BYTES;
}

void SendResetOnExit() {
    SendText(scope_driver.reset_on_exit);
}
