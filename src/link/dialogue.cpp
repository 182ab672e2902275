// The dialogue with the instrument. Everything runs in the program's one thread; the serial
// driver's receive step and tick step are the only other writers of what is read here.
#include "link/dialogue.h"

#include "link/drivers.h"
#include "link/serial.h"
#include "platform/end_signals.h"
#include "platform/idle.h"
#include "platform/ticks.h"
#include "ui/box_buffer.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
// By design the dialogue draws on the toolkit: the resynchronisation shows a progress box.
#include "ui/progress_box.h"

#include "state/choices.h"
#include "state/settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

uint8_t request_outstanding = 0;

namespace {

// The resynchronisation's progress box: centred below the message boxes, and its area.
constexpr int16_t SYNC_X = BOX_CENTRE_X;
constexpr int16_t SYNC_Y = 340;
constexpr int SYNC_LEFT = SYNC_X - PROGRESS_HALF_WIDTH;
constexpr int SYNC_TOP = SYNC_Y - PROGRESS_HALF_HEIGHT;
constexpr int SYNC_RIGHT = SYNC_X + PROGRESS_HALF_WIDTH;
constexpr int SYNC_BOTTOM = SYNC_Y + PROGRESS_HALF_HEIGHT;
constexpr int SYNC_RECORDS = 5;
// Ticks the instrument is given to answer a break with DCL.
constexpr uint16_t DCL_TIMEOUT_TICKS = 20;

const char* const SYNC_TITLE = "Waiting for TekScope serial buffer synchronism...";

int block_prefix = 0; // the header before the block now waiting

void SendText(const char* text) {
    SerialSend(text, static_cast<uint16_t>(strlen(text)));
}

// Reads and drops bytes until the line has been quiet for 10 ticks. A device that never falls
// quiet is given the time of one request, so a babbling line cannot hold the program for ever.
void FlushStream() {
    block_prefix = 0;
    uint8_t scratch[80];
    serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
    while (SerialReceive(scratch, sizeof scratch) != 0 && serial_port.reply_timeout.load() != 0) {
    }
}

// The line at the start may still carry a reply another program asked for: it is read and
// dropped until quiet. One that is still talking after the time of a request is sent a break,
// which makes the instrument drop what it holds and answer DCL (and its end of line). False
// when the line had to be broken.
bool QuietTheLine() {
    uint8_t scratch[80];
    serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
    int16_t n;
    while ((n = SerialReceive(scratch, sizeof scratch)) != 0 &&
           serial_port.reply_timeout.load() != 0) {
    }
    if (n == 0) return true;
    SerialBreak();
    char seen[16] = {};
    size_t k = 0;
    char c;
    serial_port.reply_timeout.store(DCL_TIMEOUT_TICKS);
    while (serial_port.reply_timeout.load() != 0 && SerialReceive(&c, 1) == 1) {
        if (k == sizeof seen - 1) memmove(seen, seen + 1, --k);
        seen[k++] = c;
        if (k >= 3 && memcmp(seen + k - 3, "DCL", 3) == 0) break;
    }
    FlushStream(); // the end of line after DCL, and anything left
    return false;
}

// The instrument's header before a block, as an instrument still in HEADer ON sends it
// (":CURVE " with VERBose on, ":CURV " with it off): its length, or 0 when the bytes waiting
// do not begin with one.
int BlockPrefixLength() {
    char head[8] = {};
    int16_t n = SerialPeek(head, sizeof head - 1);
    for (const char* prefix : {":CURVE ", ":CURV "}) {
        int len = static_cast<int>(strlen(prefix));
        if (n >= len && strncasecmp(head, prefix, static_cast<size_t>(len)) == 0) return len;
    }
    return 0;
}

void SendHorizontal() {
    SendText(scope_driver.horiz_scale);
    SendText(SelectedSpan().horiz_arg);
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
bool AwaitBlock(uint8_t* record) {
    while (ReceiveBlock(record) != 0) {
        if (serial_port.reply_timeout.load() == 0) return false;
        Idle();
    }
    return true;
}

// Five records in a row, each requested after the previous one was taken, clear whatever the
// instrument still had queued from before a settings change; the fifth is the first one with
// the new settings, left in record. False when one did not come.
bool Resynchronise(uint8_t* record) {
    unsigned size = imagesize(SYNC_LEFT, SYNC_TOP, SYNC_RIGHT, SYNC_BOTTOM);
    void* under = BoxBufferTake(size);
    ProgressBoxState progress;
    progress.x = SYNC_X;
    progress.y = SYNC_Y;
    progress.max = 4;
    progress.title = SYNC_TITLE;
    // Without a buffer for the screen under it the box could not be taken away again, so the
    // resynchronisation then runs without it.
    if (under) {
        getimage(SYNC_LEFT, SYNC_TOP, SYNC_RIGHT, SYNC_BOTTOM, under);
        ProgressBox(&progress, PROGRESS_OPEN, 0);
    }
    bool synchronised = true;
    for (int attempt = 0; attempt < SYNC_RECORDS; attempt++) {
        RequestRecord();
        if (under) ProgressBox(&progress, PROGRESS_STEP, static_cast<int16_t>(attempt));
        if (!AwaitBlock(record)) {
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
    return synchronised;
}

char link_fault[200];

// The bytes as a reader would name them: printable text in quotes, CR and LF by name, other
// bytes as 0xNN, separated by blanks.
void NameBytes(const uint8_t* bytes, int count, char* out, size_t n) {
    size_t k = 0;
    bool quoted = false;
    out[0] = 0;
    for (int i = 0; i < count && k + 8 < n; i++) {
        uint8_t c = bytes[i];
        bool text = c >= 0x20 && c <= 0x7E;
        int w;
        if (text) {
            w = snprintf(out + k, n - k, "%s%c", quoted ? "" : (i ? " \"" : "\""), c);
        } else {
            const char* sep = quoted ? "\" " : (i ? " " : "");
            if (c == '\r' || c == '\n')
                w = snprintf(out + k, n - k, "%s%s", sep, c == '\r' ? "CR" : "LF");
            else
                w = snprintf(out + k, n - k, "%s0x%02X", sep, c);
        }
        quoted = text;
        k += static_cast<size_t>(w);
    }
    if (quoted && k + 1 < n) snprintf(out + k, n - k, "\"");
}

// Out of step: drop what comes until the line is quiet and count the request as run out.
void LoseStep() {
    FlushStream();
    request_outstanding = 1;
    serial_port.reply_timeout.store(0);
}

// The end of line of a reply ending at answer[len]: its last one or two bytes when they are
// line ends (two only when they differ: CR LF or LF CR).
void LearnReplyEnd(const char* answer, size_t len) {
    auto is_end = [](char c) { return c == '\r' || c == '\n'; };
    reply_end[0] = '\n';
    reply_end[1] = 0;
    if (len == 0 || !is_end(answer[len - 1])) return;
    size_t n = len >= 2 && is_end(answer[len - 2]) && answer[len - 2] != answer[len - 1] ? 2 : 1;
    memcpy(reply_end, answer + len - n, n);
    reply_end[n] = 0;
}

// The answer up to its first end of line (with the second byte of a CR LF or LF CR pair): an
// instrument asked more than once answers more than once.
int CutAtFirstReply(const char* answer, int len) {
    for (int i = 0; i < len; i++) {
        if (answer[i] != '\r' && answer[i] != '\n') continue;
        bool pair = i + 1 < len && (answer[i + 1] == '\r' || answer[i + 1] == '\n') &&
                    answer[i + 1] != answer[i];
        return i + (pair ? 2 : 1);
    }
    return len;
}

// Asks the identification query until an answer comes, for about IDENTIFY_TICKS; the answer
// (NUL-terminated, 101 bytes) and its length, 0 when none came. *asked counts the queries.
int AskIdentification(char* answer, int* asked) {
    const uint32_t start = TickCount();
    *asked = 0;
    int n;
    do {
        SendText(scope_id_req);
        ++*asked;
        memset(answer, 0, 101);
        n = SerialReceive(answer, 100);
    } while (n == 0 && TickCount() - start < IDENTIFY_TICKS && !HostEndRequested());
    return n;
}

// An answer without the header a HEADer ON instrument puts before it ("ID ").
const char* WithoutIdHeader(const char* answer) {
    return strncmp(answer, "ID ", 3) == 0 ? answer + 3 : answer;
}

} // namespace

char scope_id_answer[101];
int scope_id_answer_length = 0;
char reply_end[3] = "\n";

int BlockBytes() {
    return BLOCK_BYTES - 1 + static_cast<int>(strlen(reply_end));
}

int BlockNeeded() {
    return BlockBytes() + block_prefix;
}

const char* LinkFault() {
    return link_fault;
}

int IdentifyScope(char* file_name) {
    file_name[0] = 0;
    scope_id_answer[0] = 0;
    scope_id_answer_length = 0;
    link_fault[0] = 0;
    int status = ReadDriverList();
    if (status != 0) return status;

    // Two end-of-message strings end whatever half command the instrument may hold; its answer
    // to them, and whatever another program's question still brings, is dropped.
    SendText(scope_driver.eom);
    SendText(scope_driver.eom);
    const bool quiet = QuietTheLine();

    // An answer that names no model may have been the tail of another program's reply that
    // came after the line fell quiet: the line is quieted and the query asked once more.
    bool matched = false;
    // (A line that had to be broken is no such one: it gets one round.)
    for (int round = 0; round < (quiet ? 2 : 1) && !matched; round++) {
        if (round) QuietTheLine();
        char answer[101];
        int asked = 0;
        int len = AskIdentification(answer, &asked);
        if (len == 0) {
            CloseDriverList();
            return IDENTIFY_NO_ANSWER;
        }
        // Asked again while busy, the instrument answers each query: the first answer counts,
        // the others are dropped.
        if (asked > 1 || round) {
            len = CutAtFirstReply(answer, len);
            answer[len] = 0;
            FlushStream();
        }
        memcpy(scope_id_answer, answer, sizeof scope_id_answer);
        scope_id_answer_length = len;
        LearnReplyEnd(answer, static_cast<size_t>(len));
        matched = FindDriverLine(answer, file_name);
    }
    if (!matched) {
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

// A block is taken only whole and in step: its header says 1024 points (a set-up command the
// instrument lost would leave it sending 2500 points, or two bytes a point, or a header) and
// its end is the instrument's end of line. Anything else is out of step, and what was found
// where is kept for the console.
int ReceiveBlock(uint8_t* record) {
    const int end_bytes = static_cast<int>(strlen(reply_end));
    if (serial_port.rx_count.load() < BlockBytes()) return 1;
    // A block with its header (HEADer OFF lost on the way) is as sound as one without.
    block_prefix = BlockPrefixLength();
    if (serial_port.rx_count.load() < BlockNeeded()) return 1;
    if (block_prefix) SerialReceive(record, static_cast<int16_t>(block_prefix));
    block_prefix = 0;
    char found[64], wanted[16];
    SerialReceive(record, BLOCK_HEADER_BYTES);
    if (memcmp(record, BLOCK_HEADER, BLOCK_HEADER_BYTES) != 0) {
        NameBytes(record, BLOCK_HEADER_BYTES, found, sizeof found);
        snprintf(link_fault, sizeof link_fault,
                 "expected a block of %d points beginning %s, got %s: the instrument did not "
                 "take its set-up",
                 RECORD_BYTES, BLOCK_HEADER, found);
        LoseStep();
        return 1;
    }
    SerialReceive(record, RECORD_BYTES);
    uint8_t end[2];
    SerialReceive(end, static_cast<int16_t>(end_bytes));
    if (memcmp(end, reply_end, static_cast<size_t>(end_bytes)) != 0) {
        NameBytes(end, end_bytes, found, sizeof found);
        NameBytes(reinterpret_cast<const uint8_t*>(reply_end), end_bytes, wanted, sizeof wanted);
        snprintf(link_fault, sizeof link_fault,
                 "expected the end of a %d-byte block, %s, got %s: set the instrument's EOL to "
                 "LF",
                 BlockBytes(), wanted, found);
        LoseStep();
        return 1;
    }
    request_outstanding = 0;
    link_fault[0] = 0; // the link goes on: what was wrong before is past
    return 0;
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

bool SendScopeSettings(int item, uint8_t* record) {
    // The block of a request still outstanding is taken (and dropped) first, so that the
    // commands do not cross it on the line.
    if (request_outstanding && !AwaitBlock(record)) return false;

    // The vertical command carries the trigger command with it, so all three items send it
    // once, after the vertical one.
    int first = item == SCOPE_ALL ? SCOPE_HORIZONTAL : item;
    int last = item == SCOPE_ALL ? SCOPE_VERTICAL : item;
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
    if (item == SCOPE_VERTICAL || item == SCOPE_ALL) ReadVerticalTaken();
    return Resynchronise(record);
}

bool CommunicationLost() {
    int waiting = serial_port.rx_count.load();
    bool lost =
        serial_port.reply_timeout.load() == 0 && request_outstanding && waiting < BlockNeeded();
    if (lost && !link_fault[0])
        snprintf(link_fault, sizeof link_fault,
                 "no whole block came within %d ticks of the request: %d of its %d bytes",
                 REPLY_TIMEOUT_TICKS, waiting, BlockNeeded());
    return lost;
}

void SendResetOnExit() {
    SendText(scope_driver.reset_on_exit);
}

namespace {

VerticalTaken vertical = {false, 1, 0.0, 0.0, -1};
int reconnects = 0;

// One reply line: bytes until the instrument's end of line, a quiet line or n - 1 bytes;
// NUL-terminated, without its end of line. Returns its length.
int ReceiveReply(char* out, int n) {
    const size_t end_len = strlen(reply_end);
    int k = 0;
    while (k < n - 1 && SerialReceive(out + k, 1) == 1) {
        k++;
        if (static_cast<size_t>(k) >= end_len &&
            memcmp(out + k - static_cast<int>(end_len), reply_end, end_len) == 0) {
            k -= static_cast<int>(end_len);
            break;
        }
    }
    out[k] = 0;
    return k;
}

// The value of one answer of a compound reply: after the answer's header (":CH1:SCALE ") when
// it has one.
const char* AnswerValue(const char* item) {
    while (*item == ' ')
        item++;
    if (*item != ':') return item;
    const char* space = strchr(item, ' ');
    return space ? space + 1 : item + strlen(item);
}

// "probe;scale;bandwidth", each perhaps with its header.
bool ParseVertical(char* reply, VerticalTaken* v) {
    char* items[3] = {};
    int count = 0;
    for (char* p = reply; count < 3;) {
        items[count++] = p;
        char* semi = strchr(p, ';');
        if (!semi) break;
        *semi = 0;
        p = semi + 1;
    }
    if (count < 2) return false;
    char* end;
    double probe = strtod(AnswerValue(items[0]), &end);
    if (end == AnswerValue(items[0]) || !(probe >= 0.5 && probe <= 10000.0)) return false;
    double scale = strtod(AnswerValue(items[1]), &end);
    if (end == AnswerValue(items[1]) || !(scale > 0.0 && scale < 1e6)) return false;
    v->probe = static_cast<int>(std::lround(probe));
    v->scale = scale;
    v->bandwidth = -1;
    if (count == 3) {
        const char* b = AnswerValue(items[2]);
        if (!strncasecmp(b, "ON", 2) || !strcmp(b, "1")) v->bandwidth = 1;
        if (!strncasecmp(b, "OFF", 3) || !strcmp(b, "0")) v->bandwidth = 0;
    }
    return true;
}

} // namespace

const VerticalTaken& VerticalInForce() {
    return vertical;
}

bool VerticalDiffers() {
    return vertical.known && std::fabs(vertical.scale / vertical.asked - 1.0) > 1e-3;
}

float SampleGain() {
    return VerticalDiffers() ? static_cast<float>(vertical.scale / vertical.asked) : 1.0f;
}

bool ReadVerticalTaken() {
    vertical.known = false;
    vertical.asked = strtod(SelectedRefLevel().vert_scale, nullptr);
    if (!scope_driver.vert_query[0] || !(vertical.asked > 0.0)) return false;
    SendText(scope_driver.vert_query);
    char reply[120];
    ReceiveReply(reply, sizeof reply);
    vertical.known = ParseVertical(reply, &vertical);
    return vertical.known;
}

bool SendVerticalAndReadBack() {
    SendVertical();
    return ReadVerticalTaken();
}

bool Reconnect(uint8_t* record) {
    FlushStream();
    SendText(scope_driver.eom);
    SendText(scope_driver.eom);
    QuietTheLine();
    char answer[101];
    int asked = 0;
    int len = AskIdentification(answer, &asked);
    if (len == 0) return false;
    len = CutAtFirstReply(answer, len);
    answer[len] = 0;
    FlushStream(); // the answers to the other queries of a busy instrument
    // The same instrument, whatever its header state now: the answer past the header, up to its
    // end of line, as at the start.
    const char* now = WithoutIdHeader(answer);
    const char* then = WithoutIdHeader(scope_id_answer);
    size_t then_len = strcspn(then, "\r\n");
    if (strlen(now) < then_len || strncmp(now, then, then_len) != 0) return false;
    LearnReplyEnd(answer, static_cast<size_t>(len));
    request_outstanding = 0;
    SendEntrySetup();
    if (!SendScopeSettings(SCOPE_ALL, record)) return false;
    reconnects++;
    return true;
}

int LinkReconnects() {
    return reconnects;
}
