// The main loop's state and its resets, and the automatic averaging schedule.
#include "state/loop_state.h"

LoopState loop;

void ResetMainLoopState() {
    loop = LoopState{};
}

void RestartCursorStep() {
    loop.cursor_step = 1;
    loop.step_countdown = 4;
}

void ResetAverage() {
    ++loop.average_restarts;
    loop.auto_length = -1;
    loop.average_length = 1;
}

void AutoLengthStep() {
    if (loop.auto_length == -1) {
        loop.auto_length = 1;
        loop.auto_countdown = 1;
    }
    loop.average_length = loop.auto_length;
    if (loop.auto_countdown == 0) {
        if (loop.auto_length != 256) {
            loop.auto_length = static_cast<int16_t>(loop.auto_length * 2);
            loop.auto_countdown = static_cast<int16_t>(loop.auto_length / 2 + 1);
        }
    } else {
        --loop.auto_countdown;
    }
}
