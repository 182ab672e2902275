// Tones of the toolkit.
#pragma once
#include <cstdint>

// Sounds hz for ms milliseconds, then stops: the click of a pressed button and the tones of the
// boxes.
void PlayTone(int hz, uint16_t ms);
