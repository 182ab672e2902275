// A small in-memory instrument for tests of the dialogue over the serial loopback. It runs from
// the Idle hook on the test's own thread: every Idle() it takes what the driver sent, splits it
// into LF-ended commands, logs them and queues its answers, which it hands to the receive step
// a slice at a time. With the manual tick source (one tick per Idle) time passes only while the
// program waits, so the tests need no real time.
#pragma once

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "link/serial.h"
#include "platform/idle.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "state/settings.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace fake {

// Description files of a two-span test model. Trigger_Setup prints three decimals so that the
// tests can read the trigger value back from the command.
inline const char* const DRIVER_LIST = "A list of the test models.\n"
                                       "Scope_Id_Req = {ID?\\n}\n"
                                       "EOM = {\\n}\n"
                                       "Driver_Line = {TEST1} {ACME,SCOPE 1} {TEST1.DRV}\n"
                                       "Driver_Line = {NOFILE} {ACME,NOFILE} {NOFILE.DRV}\n";

inline const char* const DRIVER_FILE = "Norm_File = {TEST1.NRM}\n"
                                       "Reset_On_Exit = {RESET\\n}\n"
                                       "Entry_Setup = {DATA:SOURCE CH1;ENC RIB\\n}\n"
                                       "Horiz_Scale = {HOR:SCA }\n"
                                       "Vert_Scale = {CH1:SCA }\n"
                                       "Trigger_Setup = {TRIG:LEV %.3f;COUP %s}\n"
                                       "Data_Req = {CURVE?\\n}\n"
                                       "x_set_MAX = {2}\n"
                                       "menu_x[1] = {500 Hz ,%5.1f,50E-3}\n"
                                       "menu_x[2] = {1.0 KHz,%5.3f,25E-3}\n";

inline const char* const ID_REPLY = "ACME,SCOPE 1,FW 1.0\n";

inline void WriteFile(const std::string& name, const std::string& text) {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The test model's files in the current directory.
inline void WriteModelFiles() {
    WriteFile("DRIVERS.LST", DRIVER_LIST);
    WriteFile("TEST1.DRV", DRIVER_FILE);
}

// A waveform block: header, 1024 samples, LF.
inline std::string Block(int seed, char first = '#') {
    std::string b = "#41024";
    b[0] = first;
    for (int k = 0; k < 1024; k++)
        b.push_back(static_cast<char>((k * 37 + seed * 11) & 0xFF));
    b.push_back('\n');
    return b;
}

// The question of what the instrument took after a vertical command, when the driver file has it.
inline const char* const VERT_QUERY = "CH1:PRO?;SCA?;BAN?";

struct Scope {
    std::string id_reply = ID_REPLY;
    bool answers_id = true;
    int id_unheard = 0;     // identification queries still unanswered (a busy instrument)
    std::string vert_reply; // the answer to VERT_QUERY; none when empty
    std::string prefix;     // put before each block (a header HEADer OFF did not remove)
    bool babbling = false;  // talks without end until a break, which it answers DCL
    int breaks_seen = 0;
    int blocks_left = -1;         // data requests still answered; -1 without limit
    bool bad_header = false;      // answers data requests with a block not beginning with '#'
    int slice = 300;              // bytes handed over per Idle()
    std::vector<std::string> log; // every LF-ended command, in order (without the LF)
    std::string partial;
    std::deque<char> out;
    int blocks_sent = 0;

    void Step() {
        if (SerialLoopbackBreaks() > breaks_seen) {
            breaks_seen = SerialLoopbackBreaks();
            babbling = false;
            out.clear();
            Queue("DCL\n");
        }
        if (babbling) Queue(std::string(40, 'q'));
        char buf[512];
        int n;
        while ((n = SerialLoopbackPull(buf, sizeof buf)) > 0) {
            for (int i = 0; i < n; i++) {
                if (buf[i] != '\n') {
                    partial.push_back(buf[i]);
                    continue;
                }
                Command(partial);
                log.push_back(partial);
                partial.clear();
            }
        }
        std::string chunk;
        while (!out.empty() && static_cast<int>(chunk.size()) < slice) {
            chunk.push_back(out.front());
            out.pop_front();
        }
        if (!chunk.empty()) SerialLoopbackPush(chunk.data(), static_cast<int>(chunk.size()));
    }
    void Command(const std::string& c) {
        if (c == "ID?") {
            if (id_unheard > 0) {
                id_unheard--;
                return;
            }
            if (answers_id) Queue(id_reply);
        } else if (c == VERT_QUERY) {
            Queue(vert_reply);
        } else if (c == "CURVE?") {
            if (blocks_left == 0) return;
            if (blocks_left > 0) blocks_left--;
            Queue(prefix + Block(blocks_sent++, bad_header ? 'X' : '#'));
        }
    }
    void Queue(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    // The commands logged from index `from` on.
    std::vector<std::string> LogFrom(size_t from) const {
        return std::vector<std::string>(log.begin() + static_cast<long>(from), log.end());
    }
};

inline void StepHook(void* context) {
    static_cast<Scope*>(context)->Step();
}

// Manual ticks (one per Idle), the loopback device and the fake instrument on the Idle hook.
inline void Attach(Scope* scope) {
    TickSetManual(true, true);
    SerialDeviceSetLoopback(true);
    SetIdleHook(StepHook, scope);
    settings.com_port_base = COM1_BASE;
}

inline void Detach() {
    SerialClose();
    SetIdleHook(nullptr, nullptr);
    SerialDeviceSetLoopback(false);
    TickCountersRun(false);
}

// A test of the link against the fake instrument: a directory of its own as the current
// directory with the test model's files in it, the default settings with COM1, the instrument
// attached.
class ScopeTest : public ::testing::Test {
  protected:
    test_dir::TempDir tmp{"orvante_dialogue"};
    Scope scope;
    char name[13] = "unset";

    void SetUp() override {
        tmp.Enter();
        WriteModelFiles();
        SetDefaultSettings(COM1_BASE);
        Attach(&scope);
    }
    void TearDown() override {
        Detach();
        tmp.Leave();
    }
};

} // namespace fake
