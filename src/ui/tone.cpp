// Tones of the toolkit.
#include "ui/tone.h"

#include "link/serial.h"
#include "platform/speaker.h"

void PlayTone(int hz, uint16_t ms) {
    Sound(hz);
    SerialDelay(ms);
    NoSound();
}
