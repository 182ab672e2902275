// Tones of the toolkit.
#include "ui/tone.h"

#include "platform/speaker.h"
#include "platform/tick_delay.h"

void PlayTone(int hz, uint16_t ms) {
    Sound(hz);
    TickDelay(ms);
    NoSound();
}
