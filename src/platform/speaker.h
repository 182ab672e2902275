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
// Lets tones sound through the audio device (window runs): the audio comes up with a tone and
// goes after a while of silence; without a device tones only go to the log. SpeakerCloseAudio
// brings it down for good.
void SpeakerOpenAudio();
void SpeakerCloseAudio();
// Called by Idle(): brings the audio down after a while of silence (an open device keeps its
// thread busy even when paused, the audio subsystem its hot-plug watch); the next tone brings
// it up again.
void SpeakerIdle();
// True while the audio subsystem is up (a tone sounds, or sounded less than a while ago).
bool SpeakerAudioUp();
// Milliseconds until SpeakerIdle() has something to do (the silent device's close), or -1.
int SpeakerNextDeadlineMs();
