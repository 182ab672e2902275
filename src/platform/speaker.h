// The PC speaker: a square wave through the audio device, silent without one. Every tone is
// also kept in a log (for headless runs and tests).
#pragma once
#include <cstdint>

void Sound(int hz);
void NoSound();

struct ToneRecord {
    int hz;         // frequency
    uint32_t ticks; // tick count (TickCount) when the tone started
    uint32_t ended; // tick count when it stopped, or 0 while it sounds
};

// The tone log: the last TONE_LOG_SIZE tones, oldest first.
constexpr int TONE_LOG_SIZE = 256;
int ToneLogCount();
const ToneRecord& ToneLogEntry(int i);
void ToneLogClear();
// Opens the audio device when there is one (window runs); without it tones only go to the log.
void SpeakerOpenAudio();
void SpeakerCloseAudio();
// Called by Idle(): closes the audio device after a while of silence (an open device keeps its
// thread busy even when paused); the next tone opens it again.
void SpeakerIdle();
// Milliseconds until SpeakerIdle() has something to do (the silent device's close), or -1.
int SpeakerNextDeadlineMs();
