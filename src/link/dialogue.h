// The dialogue with the instrument: identification, set-up, settings commands, waveform
// requests and blocks, resynchronisation, loss of the link and the reset at the end.
#pragma once
#include <cstdint>

#include "link/drivers.h"

// 1 from the moment a data request is sent until its block has been taken.
extern uint8_t request_outstanding;

// A waveform block: '#', five more header bytes, the record, the instrument's end of line (one
// byte with LF, as the design has it: 1031 bytes; LF CR and CR LF make it 1032).
constexpr int BLOCK_HEADER_BYTES = 6;
constexpr int RECORD_BYTES = 1024;
constexpr int BLOCK_BYTES = 1031;
// The header every block must carry: 4 length digits, 1024 points.
constexpr const char* BLOCK_HEADER = "#41024";

// Ticks allowed for the block of one data request.
constexpr uint16_t REPLY_TIMEOUT_TICKS = 90;
// Ticks the identification query is asked again for while nothing answers (a busy instrument
// answers after an autoset or a set-up recall): about 5 s.
constexpr uint32_t IDENTIFY_TICKS = 91;

// The trigger command text has room for 79 characters and the terminator.
constexpr int TRIGGER_TEXT_SIZE = 80;

// SendScopeSettings item codes.
enum : int {
    SCOPE_HORIZONTAL = 0,
    SCOPE_VERTICAL = 1,
    SCOPE_TRIGGER = 2,
    SCOPE_ALL = 3,
};

// Identification status codes (the start-up error bits they become): the description-file
// reader's bits and the silent instrument.
enum : int {
    IDENTIFY_NO_ANSWER = 0x02,
    IDENTIFY_NO_LIST = DRIVERS_NO_LIST,
    IDENTIFY_BAD_LIST = DRIVERS_BAD_LIST,
    IDENTIFY_BAD_DRIVER = DRIVERS_BAD_DRIVER,
    IDENTIFY_NO_DRIVER = DRIVERS_NO_DRIVER,
};

// Identifies the instrument and loads its description; file_name (13 bytes) receives the driver
// file's name, empty when no model line matched. 0 or one of the IDENTIFY_ codes.
int IdentifyScope(char* file_name);
// The instrument's answer to the identification query of the last IdentifyScope, as received
// (at most 100 bytes, up to its first end of line; NUL-terminated, though a NUL may stand in
// it) and its length (0 when nothing came). For the start-up report.
extern char scope_id_answer[101];
extern int scope_id_answer_length;
// The instrument's end of line, as its identification reply ended (LF, CR, CR LF or LF CR; LF
// when the reply showed none), and the length of its blocks with it.
extern char reply_end[3];
int BlockBytes();
// What was wrong with the stream when the link was last lost (a block out of step, its time run
// out), for the console line of the fatal error; "" when nothing was.
const char* LinkFault();
// Sends the model's one-time set-up and gives the instrument 1500 ms to carry it out.
void SendEntrySetup();
// Sends a data request and starts its time-out.
void RequestRecord();
// 0 when a block was taken, its RECORD_BYTES samples into record (the header passes through it
// too), 1 when none was (not complete yet, or the stream was out of step: then it is flushed
// and the request counts as timed out).
int ReceiveBlock(uint8_t* record);
// The bytes the outstanding block needs in the receive ring to be whole: BlockBytes(), and the
// header (":CURVE " or ":CURV ") an instrument that lost its HEADer OFF puts before it.
int BlockNeeded();
// Sends the commands of one item (or all three), then resynchronises the stream of records: true
// when the fifth record of the resynchronisation is in record (RECORD_BYTES) and no request is
// outstanding (the caller processes it and requests the next); false when a record did not
// come, with the request outstanding and its time run out, so that the main loop's check ends
// the run unless a whole block comes in meanwhile.
bool SendScopeSettings(int item, uint8_t* record);
// True when the outstanding request has run out of time without a whole block waiting.
bool CommunicationLost();

// What the instrument took at the last vertical command, as it answered the driver file's
// Vert_Query (in either header state): CH1's probe setting, its scale at the probe tip and the
// bandwidth limit. known is false when nothing was asked or the answer could not be read; the
// scale asked is then taken as in force.
struct VerticalTaken {
    bool known;
    int probe;     // 1, 10, 100 or 1000
    double scale;  // V/div at the tip, as taken
    double asked;  // V/div of the reference row sent
    int bandwidth; // the 20 MHz limit: 1 on, 0 off, -1 not said
};
const VerticalTaken& VerticalInForce();
// True when the instrument took another scale than the row asked for.
bool VerticalDiffers();
// The factor that turns counts at the scale taken into counts at the scale asked (taken /
// asked), so that levels stay right at the tip; 1 when they are the same or unknown.
float SampleGain();
// Asks Vert_Query and keeps the answer (no request may be outstanding); false when the driver
// file has none or no answer could be read.
bool ReadVerticalTaken();
// Sends the vertical command of the current row and reads back what was taken (for the link
// check, which takes no records in between).
bool SendVerticalAndReadBack();

// After a lost link: drops what the line still holds, identifies the instrument again (in either
// header state; the same model must answer), sends the entry set-up and every setting and
// resynchronises. True when the fifth record is in record and no request is outstanding.
bool Reconnect(uint8_t* record);
// The links restored by Reconnect since the start.
int LinkReconnects();
// Sends the model's reset command (the port's close waits until it has left).
void SendResetOnExit();

// The trigger level in volts for the current reference row and trigger_level, as sent.
float TriggerVolts();
// The trigger command (without eom) into text (TRIGGER_TEXT_SIZE bytes); cut at 79 characters.
void FormatTriggerCommand(char* text);
