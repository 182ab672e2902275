// The dialogue with the instrument: identification, set-up, settings commands, waveform
// requests and blocks, resynchronisation, loss of the link and the reset at the end.
#pragma once
#include <cstdint>

// 1 from the moment a data request is sent until its block has been taken.
extern uint8_t request_outstanding;
// The raw bytes of the last record (1024 bytes, taken by the link start-up).
extern uint8_t* sample_buffer;

// SendScopeSettings item codes.
enum : int {
    SCOPE_HORIZONTAL = 0,
    SCOPE_VERTICAL = 1,
    SCOPE_TRIGGER = 2,
    SCOPE_ALL = 3,
};

int IdentifyScope(char* file_name);
void SendEntrySetup();
void RequestRecord();
int ReceiveBlock();
void ConvertSamples();
void SendScopeSettings(int item);
bool CommunicationLost();
void SendResetOnExit();
