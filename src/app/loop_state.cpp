// The main loop's state and its resets, and the automatic averaging schedule.
#include "app/loop_state.h"

// Holds the state that the main loop's passes share, and runs an averaging length that doubles
// from 1 up to 256 until a reset sends it back to 1.
bool acquisition_stopped = false;
bool skip_processing = false;
int16_t average_length = 1;
int16_t auto_length = -1;
int16_t auto_countdown = 1;
bool active_cursor = false;
int16_t cursor1_line = 0;
int16_t cursor2_line = 0;
uint8_t cursor1_peak = 0;
uint8_t cursor2_peak = 0;
uint8_t cursor_step = 1;
int16_t step_countdown = 4;

void ResetMainLoopState() {
    acquisition_stopped = false;
    skip_processing = false;
    average_length = 1;
    auto_length = -1;
    auto_countdown = 1;
    active_cursor = false;
    cursor1_line = 0;
    cursor2_line = 0;
    cursor1_peak = 0;
    cursor2_peak = 0;
    RestartCursorStep();
}

void RestartCursorStep() {
    cursor_step = 1;
    step_countdown = 4;
}

void ResetAverage() {
    auto_length = -1;
    average_length = 1;
}

// The doubling happens on the call that finds the countdown at 0, so a countdown of n covers n + 1
// records: the lengths run 1, 1, 2, 2, 2, then four records at 4.
void AutoLengthStep() {
    if (auto_length == -1) {
        auto_length = 1;
        auto_countdown = 1;
    }
    average_length = auto_length;
    if (auto_countdown == 0) {
        if (auto_length != 256) {
            auto_length = static_cast<int16_t>(auto_length * 2);
            auto_countdown = static_cast<int16_t>(auto_length / 2 + 1);
        }
    } else {
        --auto_countdown;
    }
}
