// The instrument dialogue over the serial loopback with an in-memory instrument and the manual
// tick source: identification, blocks, the settings commands and the resynchronisation.
#include "link/dialogue.h"

#include "common/fake_scope.h"
#include "link/drivers.h"
#include "link/serial.h"
#include "platform/framebuffer.h"
#include "state/settings.h"
#include "ui/box_buffer.h"
#include "ui/box_pointer.h"
#include "ui/button.h"
#include "ui/button_poller.h"
#include "ui/event_code.h"
#include "ui/graphics.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/progress_box.h"
#include "ui/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class DialogueTest : public fake::ScopeTest {
  protected:
    uint8_t record[RECORD_BYTES]; // where a block's samples go
    void SetUp() override {
        ScopeTest::SetUp();
        serial_port.tx_size = 256;
        serial_port.rx_size = 20000;
        ASSERT_EQ(SerialOpen(COM1_BASE, 6, 8, 0, 1), 0);
        request_outstanding = 0;
        SetBoxBufferBudget(-1);
    }
    void TearDown() override {
        request_outstanding = 0;
        SetBoxBufferBudget(-1);
        ScopeTest::TearDown();
    }
    // A settings change as the menus make it: after a resynchronisation the next record is
    // requested (the caller's part).
    void SendSettingsAndRequest(int item) {
        if (SendScopeSettings(item, record)) RequestRecord();
    }
    // Identification with its console output captured.
    int Identify(std::string* console = nullptr) {
        testing::internal::CaptureStdout();
        int status = IdentifyScope(name);
        std::string out = testing::internal::GetCapturedStdout();
        if (console) *console = out;
        return status;
    }
    void IdentifyOk() { ASSERT_EQ(Identify(), 0); }
    // Drops what the ring holds, as a flush does.
    static void FlushForTest() {
        uint8_t scratch[256];
        while (serial_port.rx_count.load() > 0)
            SerialReceive(scratch, sizeof scratch);
    }
    // Hands the instrument's bytes over until the ring holds n bytes (or it has no more).
    void FeedUntil(int n) {
        for (int i = 0; i < 100 && serial_port.rx_count.load() < n; i++)
            scope.Step();
    }
};

TEST_F(DialogueTest, IdentificationLoadsTheModelAndPrintsItsProgress) {
    std::string console;
    ASSERT_EQ(Identify(&console), 0);
    EXPECT_STREQ(name, "TEST1.DRV");
    EXPECT_STREQ(scope_driver.model, "TEST1");
    EXPECT_STREQ(scope_driver.data_req, "CURVE?\n");
    EXPECT_NE(console.find("DETECT SCOPE model: TEST1....\nScanning file: TEST1.DRV\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("Done.\n\a"), std::string::npos) << console;
    // Two bare end-of-message strings, then the query.
    EXPECT_EQ(scope.log, (Strings{"", "", "ID?"}));
}

TEST_F(DialogueTest, IdentificationFailures) {
    struct Case {
        const char* what;
        bool answers;
        const char* reply;
        const char* list; // nullptr: the test list; "": no DRIVERS.LST at all
        int status;
        const char* name;
    } cases[] = {
        {"silent instrument", false, "", nullptr, IDENTIFY_NO_ANSWER, ""},
        {"unknown model", true, "OTHER,SCOPE 9\n", nullptr, IDENTIFY_BAD_DRIVER, ""},
        {"driver file missing", true, "ACME,NOFILE 2\n", nullptr, IDENTIFY_NO_DRIVER, "NOFILE.DRV"},
        {"no DRIVERS.LST", true, fake::ID_REPLY, "", IDENTIFY_NO_LIST, ""},
        {"DRIVERS.LST without EOM", true, fake::ID_REPLY, "Scope_Id_Req = {ID?\\n}\n",
         IDENTIFY_BAD_LIST, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scope.answers_id = c.answers;
        scope.id_reply = c.reply;
        if (c.list && !c.list[0])
            std::remove("DRIVERS.LST");
        else
            fake::WriteFile("DRIVERS.LST", c.list ? c.list : fake::DRIVER_LIST);
        EXPECT_EQ(Identify(), c.status);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(DialogueTest, OverlongIdentificationPutsTheFirstBlockOutOfStep) {
    scope.id_reply = "ACME,SCOPE 1," + std::string(150, 'x') + "\n";
    IdentifyOk();
    EXPECT_GT(serial_port.rx_count.load(), 0); // the rest of the reply is still waiting
    // The main loop's acquisition steps.
    bool lost = false, taken = false;
    RequestRecord();
    for (int pass = 0; pass < 1000 && !lost; pass++) {
        lost = CommunicationLost();
        if (!lost && ReceiveBlock(record) == 0) taken = true;
        Idle();
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(taken);
}

TEST_F(DialogueTest, BlockIsTakenOnlyWhenComplete) {
    std::string block = fake::Block(3);
    request_outstanding = 1;
    SerialLoopbackPush(block.data(), BLOCK_BYTES - 1);
    EXPECT_EQ(ReceiveBlock(record), 1);
    EXPECT_EQ(serial_port.rx_count.load(), BLOCK_BYTES - 1); // nothing taken
    EXPECT_EQ(request_outstanding, 1);

    // The last byte and the start of the next block.
    SerialLoopbackPush(block.data() + BLOCK_BYTES - 1, 1);
    SerialLoopbackPush("#41", 3);
    EXPECT_EQ(ReceiveBlock(record), 0);
    EXPECT_EQ(request_outstanding, 0);
    EXPECT_EQ(memcmp(record, block.data() + BLOCK_HEADER_BYTES, RECORD_BYTES), 0);
    EXPECT_EQ(serial_port.rx_count.load(), 3); // the end-of-line byte is dropped, no more
}

TEST_F(DialogueTest, BlockOutOfStepIsFlushedAndCountsAsTimedOut) {
    IdentifyOk();
    scope.bad_header = true;
    RequestRecord();
    scope.Queue(std::string(2000, 'z')); // more follows while the flush runs
    FeedUntil(BLOCK_BYTES);
    EXPECT_EQ(ReceiveBlock(record), 1);
    EXPECT_EQ(serial_port.rx_count.load(), 0);
    EXPECT_TRUE(scope.out.empty()); // everything that came was drained
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_EQ(serial_port.reply_timeout.load(), 0);
    EXPECT_TRUE(CommunicationLost());
}

TEST_F(DialogueTest, BlockIsTakenOnlyWithTheInstrumentsEndOfLine) {
    // The end of line learnt from the identification, and what a block ends with instead: a
    // sample byte where the end should be means the block is longer (2500 points, two bytes a
    // point) or was cut, and the record is not taken.
    struct Case {
        const char* reply_end;
        std::string block_end;
        bool taken;
    } cases[] = {
        {"\n", "\n", true},     {"\n", "x", false},      {"\n", "\r", false},
        {"\r\n", "\r\n", true}, {"\r\n", "\n\r", false}, {"\r\n", "\rx", false},
        {"\r", "\r", true},     {"\r", "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.reply_end) + "/" + c.block_end));
        strcpy(reply_end, c.reply_end);
        std::string block = fake::Block(5);
        block.pop_back();
        block += c.block_end;
        ASSERT_EQ(static_cast<int>(block.size()), BlockBytes());
        request_outstanding = 1;
        serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
        SerialLoopbackPush(block.data(), static_cast<int>(block.size()));
        EXPECT_EQ(ReceiveBlock(record), c.taken ? 0 : 1);
        EXPECT_EQ(serial_port.rx_count.load(), 0);
        if (c.taken) {
            EXPECT_EQ(request_outstanding, 0);
            EXPECT_STREQ(LinkFault(), "");
        } else {
            EXPECT_EQ(request_outstanding, 1);
            EXPECT_EQ(serial_port.reply_timeout.load(), 0); // counts as timed out
            EXPECT_NE(std::string(LinkFault()).find("expected the end of a"), std::string::npos)
                << LinkFault();
        }
    }
    strcpy(reply_end, "\n");
}

TEST_F(DialogueTest, EndlessStreamDoesNotHoldTheFlushForEver) {
    // A line that never falls quiet: the flush gives up after the time of one request.
    struct Babbler {
        static void Step(void*) {
            std::string junk(40, 'q');
            SerialLoopbackPush(junk.data(), static_cast<int>(junk.size()));
        }
    };
    SetIdleHook(Babbler::Step, nullptr);
    std::string junk(BLOCK_BYTES, 'q');
    SerialLoopbackPush(junk.data(), BLOCK_BYTES);
    request_outstanding = 1;
    EXPECT_EQ(ReceiveBlock(record), 1);
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_EQ(serial_port.reply_timeout.load(), 0);
    SetIdleHook(nullptr, nullptr);
}

TEST_F(DialogueTest, CommunicationLostNeedsTimeOutRequestAndLessThanABlock) {
    struct Case {
        uint16_t timeout;
        uint8_t outstanding;
        int waiting;
        bool lost;
    } cases[] = {
        {0, 1, 0, true},
        {0, 1, BLOCK_BYTES - 1, true},
        {0, 1, BLOCK_BYTES, false}, // a whole block waits (a held cursor key)
        {1, 1, 0, false},
        {0, 0, 0, false}, // stopped, nothing requested
    };
    std::string bytes(BLOCK_BYTES, '#');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        SerialClose();
        ASSERT_EQ(SerialOpen(COM1_BASE, 6, 8, 0, 1), 0);
        SerialLoopbackPush(bytes.data(), c.waiting);
        serial_port.reply_timeout = c.timeout;
        request_outstanding = c.outstanding;
        EXPECT_EQ(CommunicationLost(), c.lost);
    }
}

TEST_F(DialogueTest, RequestEntrySetupAndResetSendTheirStringsAsLoaded) {
    IdentifyOk();
    size_t mark = scope.log.size();
    uint32_t before = TickCount();
    SendEntrySetup();
    uint32_t waited = TickCount() - before;
    EXPECT_GE(waited, 26u); // 1500 ms: 27 ticks, the first may come at once
    EXPECT_LE(waited, 28u);
    RequestRecord();
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_EQ(serial_port.reply_timeout.load(), REPLY_TIMEOUT_TICKS);
    SendResetOnExit();
    scope.blocks_left = 0;
    scope.Step();
    EXPECT_EQ(scope.LogFrom(mark), (Strings{"DATA:SOURCE CH1;ENC RIB", "CURVE?", "RESET"}));
}

TEST_F(DialogueTest, TriggerValueFollowsReferenceRowAndPercentage) {
    strcpy(scope_driver.trigger_setup, "TRIG:LEV %.3f;COUP %s");
    struct Case {
        uint8_t row;
        int8_t percent;
        uint8_t coupling;
        float volts;
        const char* text;
    } cases[] = {
        {7, 50, 0, 2.0f, "TRIG:LEV 2.000;COUP DC"},            // 8.0 V p-p
        {0, -100, 3, -0.02f, "TRIG:LEV -0.020;COUP NOISEREJ"}, // 0.04 V p-p
        {12, 100, 1, 200.0f, "TRIG:LEV 200.000;COUP HFREJ"},
        {4, 0, 2, 0.0f, "TRIG:LEV 0.000;COUP LFREJ"},
        // A settings file with a good check value may hold indexes beyond the tables: they
        // read the tables' last entries.
        {13, 100, 4, 200.0f, "TRIG:LEV 200.000;COUP NOISEREJ"},
        {255, -50, 255, -100.0f, "TRIG:LEV -100.000;COUP NOISEREJ"},
    };
    for (const Case& c : cases) {
        settings.ref_level_index = c.row;
        settings.trigger_level = c.percent;
        settings.trigger_coupling = c.coupling;
        EXPECT_EQ(TriggerVolts(), c.volts) << c.text;
        char text[TRIGGER_TEXT_SIZE];
        FormatTriggerCommand(text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(DialogueTest, SettingsCommandsThenFiveRecordsLeavingOneRequested) {
    IdentifyOk();
    settings.span_index = 1; // the 500 Hz span (the line of index 1 fills the last entry)
    settings.ref_level_index = 7;
    settings.trigger_level = 50;
    settings.trigger_coupling = 1;
    const std::string horiz = "HOR:SCA 50E-3", vert = "CH1:SCA 1E0",
                      trig = "TRIG:LEV 2.000;COUP HFREJ";
    struct Case {
        int item;
        Strings commands;
    } cases[] = {
        {SCOPE_ALL, {horiz, vert, trig}}, // the trigger once, after the vertical command
        {SCOPE_HORIZONTAL, {horiz}},
        {SCOPE_VERTICAL, {vert, trig}},
        {SCOPE_TRIGGER, {trig}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        size_t mark = scope.log.size();
        int sent_before = scope.blocks_sent;
        SendSettingsAndRequest(c.item);
        EXPECT_EQ(request_outstanding, 1);
        EXPECT_EQ(serial_port.reply_timeout.load(), REPLY_TIMEOUT_TICKS);
        // The fifth record of the resynchronisation is the one taken last.
        int fifth = scope.blocks_sent - 1;
        EXPECT_EQ(memcmp(record, fake::Block(fifth).data() + BLOCK_HEADER_BYTES, RECORD_BYTES), 0);
        scope.Step(); // the request left outstanding reaches the instrument
        Strings expected = c.commands;
        for (int i = 0; i < 6; i++)
            expected.push_back("CURVE?");
        Strings got = scope.LogFrom(mark);
        // Five records for the resynchronisation and the one now requested; a block still owed
        // from the previous round was taken before the commands (else the fifth taken above
        // would be an older one).
        EXPECT_EQ(scope.blocks_sent - sent_before, 6);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(DialogueTest, ResynchronisationRestoresTheScreenUnderItsBox) {
    IdentifyOk();
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++)
            framebuffer.pixel[y][x] = uint8_t((x / 3 + y) & 15);
    static Framebuffer before;
    before = framebuffer;
    // The box must be on screen while the records are awaited.
    struct Probe {
        fake::Scope* scope;
        bool box_seen = false;
        static void Step(void* p) {
            Probe* self = static_cast<Probe*>(p);
            // The box's light grey face left of the bar, inside the saved area.
            if (framebuffer.pixel[340][100] == LIGHTGRAY) self->box_seen = true;
            self->scope->Step();
        }
    } probe{&scope};
    SetIdleHook(Probe::Step, &probe);
    SendSettingsAndRequest(SCOPE_TRIGGER);
    SetIdleHook(fake::StepHook, &scope);
    EXPECT_TRUE(probe.box_seen);
    EXPECT_EQ(memcmp(before.pixel, framebuffer.pixel, sizeof before.pixel), 0);
}

TEST_F(DialogueTest, ResynchronisationWithoutScreenMemoryDrawsNothingAndStillRuns) {
    IdentifyOk();
    FbClear();
    SetBoxBufferBudget(0);
    SendSettingsAndRequest(SCOPE_HORIZONTAL);
    for (int y = 0; y < FB_HEIGHT; y++)
        for (int x = 0; x < FB_WIDTH; x++)
            ASSERT_EQ(framebuffer.pixel[y][x], 0) << x << "," << y;
    EXPECT_EQ(scope.blocks_sent, 5);
    EXPECT_EQ(request_outstanding, 1);
    EXPECT_FALSE(CommunicationLost());
}

TEST_F(DialogueTest, FailedResynchronisationLeavesTheLinkLost) {
    struct Case {
        const char* what;
        int blocks;
        bool bad_header;
        int requests; // data requests the instrument saw
    } cases[] = {
        {"instrument stops after two records", 2, false, 3},
        {"first record out of step", -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IdentifyOk();
        request_outstanding = 0;
        scope.blocks_left = c.blocks;
        scope.bad_header = c.bad_header;
        scope.log.clear();
        SendSettingsAndRequest(SCOPE_TRIGGER);
        scope.Step();
        EXPECT_EQ(request_outstanding, 1);
        EXPECT_EQ(serial_port.reply_timeout.load(), 0);
        EXPECT_TRUE(CommunicationLost());
        Strings got = scope.log;
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], "TRIG:LEV 0.000;COUP DC");
        EXPECT_EQ(static_cast<int>(got.size()) - 1, c.requests);
    }
}

TEST_F(DialogueTest, OutstandingRequestThatTimesOutStopsTheCommands) {
    IdentifyOk();
    scope.blocks_left = 0;
    RequestRecord();
    size_t mark = scope.log.size();
    SendSettingsAndRequest(SCOPE_ALL);
    scope.Step();
    EXPECT_EQ(scope.LogFrom(mark), (Strings{"CURVE?"}));
    EXPECT_TRUE(CommunicationLost());
}

// An instrument that lost its HEADer OFF puts the query's header before each block: the block is
// as sound as one without; another text before it is a block out of step.
TEST_F(DialogueTest, BlockWithTheQuerysHeaderIsTaken) {
    struct Case {
        const char* prefix;
        bool taken;
    } cases[] = {{":CURVE ", true}, {":CURV ", true}, {":curve ", true}, {":WFMP ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        FlushForTest();
        const std::string bytes = c.prefix + fake::Block(7);
        const int all = static_cast<int>(bytes.size());
        request_outstanding = 1;
        serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
        // All but the last byte: more than a bare block, yet not whole; lost when the time is up.
        SerialLoopbackPush(bytes.data(), all - 1);
        if (c.taken) {
            EXPECT_EQ(ReceiveBlock(record), 1);
            serial_port.reply_timeout.store(0);
            EXPECT_TRUE(CommunicationLost());
            serial_port.reply_timeout.store(REPLY_TIMEOUT_TICKS);
        }
        SerialLoopbackPush(bytes.data() + all - 1, 1);
        EXPECT_EQ(ReceiveBlock(record) == 0, c.taken);
        if (c.taken) {
            EXPECT_EQ(memcmp(record, fake::Block(7).data() + BLOCK_HEADER_BYTES, RECORD_BYTES), 0);
            EXPECT_EQ(serial_port.rx_count.load(), 0);
        } else {
            EXPECT_EQ(serial_port.reply_timeout.load(), 0);
        }
    }
}

// What the instrument took, read back in either header state: the scale in force gives the
// samples' gain (taken / asked); an answer that cannot be read leaves the scale asked in force.
TEST_F(DialogueTest, VerticalReadBackInEitherHeaderState) {
    fake::WriteFile("TEST1.DRV", std::string(fake::DRIVER_FILE) + "Vert_Query = {" +
                                     fake::VERT_QUERY + "\\n}\n");
    IdentifyOk();
    settings.ref_level_index = 0; // 5 mV/div asked
    struct Case {
        const char* reply;
        bool known;
        int probe;
        double scale;
        int bandwidth;
        float gain;
    } cases[] = {
        {"10;2.0E-2;OFF\n", true, 10, 0.02, 0, 4.0f},
        {":CH1:PROBE 100;:CH1:SCALE 2.0E-1;:CH1:BANDWIDTH ON\n", true, 100, 0.2, 1, 40.0f},
        {":CH1:PRO 1;:CH1:SCA 5.0E-3;:CH1:BAN OFF\n", true, 1, 0.005, 0, 1.0f},
        {"1;5.0E-3\n", true, 1, 0.005, -1, 1.0f},
        {"garbage\n", false, 0, 0.0, 0, 1.0f},
        {"", false, 0, 0.0, 0, 1.0f}, // no answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        scope.vert_reply = c.reply;
        size_t mark = scope.log.size();
        EXPECT_EQ(SendVerticalAndReadBack(), c.known);
        EXPECT_EQ(scope.LogFrom(mark).back(), fake::VERT_QUERY);
        const VerticalTaken& v = VerticalInForce();
        EXPECT_EQ(v.known, c.known);
        EXPECT_FLOAT_EQ(SampleGain(), c.gain);
        EXPECT_EQ(VerticalDiffers(), c.gain != 1.0f);
        if (!c.known) continue;
        EXPECT_EQ(v.probe, c.probe);
        EXPECT_DOUBLE_EQ(v.scale, c.scale);
        EXPECT_DOUBLE_EQ(v.asked, 0.005);
        EXPECT_EQ(v.bandwidth, c.bandwidth);
    }
}

// A busy instrument is asked again until it answers; a line that talks without end is sent a
// break, whose DCL is awaited, and then the instrument is identified; an answer that begins
// with NUL is kept whole for the report.
TEST_F(DialogueTest, BusyTalkingAndNulAnswers) {
    scope.id_unheard = 3;
    IdentifyOk();
    EXPECT_EQ(std::count(scope.log.begin(), scope.log.end(), "ID?"), 4);
    EXPECT_STREQ(scope_id_answer, fake::ID_REPLY);

    scope.babbling = true;
    IdentifyOk();
    EXPECT_EQ(SerialLoopbackBreaks(), 1);
    EXPECT_STREQ(scope_id_answer, fake::ID_REPLY);
    EXPECT_EQ(serial_port.rx_count.load(), 0);

    scope.id_reply = std::string("\0ACME\n", 6);
    EXPECT_EQ(Identify(), IDENTIFY_BAD_DRIVER);
    EXPECT_EQ(scope_id_answer_length, 6);
    EXPECT_EQ(memcmp(scope_id_answer, "\0ACME\n", 6), 0);
}

} // namespace
